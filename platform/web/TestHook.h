// The read-only state that the browser tests read through window.velmoraTest: an element by path
// and a stored record, as JSON.
#pragma once
#include <string>

namespace vel {

class DisplayObject;

// {"name", "path", "visible" (it and every ancestor), "x", "y", "alpha", "text", "frame", ...,
// "left", "top", "right", "bottom", "centerX", "centerY" (stage bounds)} or "null" when missing.
std::string describeElement(const DisplayObject& root, const std::string& path);
// Every control under path (an element with a click or press handler, shown and taking input with
// all its ancestors) as a JSON array of {"path", "left", "top", "right", "bottom"} (stage bounds).
std::string describeControls(const DisplayObject& root, const std::string& path);
// The values of a stored record as a JSON object (dates as ISO text), "null" when never saved.
std::string describeRecord(const std::string& name);

}  // namespace vel
