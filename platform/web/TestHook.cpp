/*
 * Turns live display objects and stored records into JSON text for the browser tests, changing
 * neither. The two element queries find their object through the same path lookup and then combine
 * its own state with that of its ancestors, because a parent can hide, fade or disable it. A
 * missing element or record gives the text null, not an error.
 */
#include "TestHook.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/DisplayObject.h"
#include "Host.h"
#include "WebServices.h"

namespace vel {

using nlohmann::json;

namespace {
// Tries the path as given before reading its first part as the root's own name, so a literal match
// below the root wins. An empty path means the root.
const DisplayObject* resolve(const DisplayObject& root, const std::string& path) {
    if (path.empty() || path == root.name()) return &root;
    if (const DisplayObject* d = root.tryFind(path)) return d;
    // A path may start with the root's own name ("testScreen.button").
    const std::string prefix = root.name() + ".";
    if (!root.name().empty() && path.compare(0, prefix.size(), prefix) == 0)
        return root.tryFind(path.substr(prefix.size()));
    return nullptr;
}
// JSON has no NaN or infinity, and the library would write null for them; 0 keeps these fields
// numeric.
double finite(double v) { return std::isfinite(v) ? v : 0; }

// Returning early drops the whole subtree: a child of a hidden or disabled element cannot be used,
// whatever its own flags say.
void collectControls(const DisplayObject& d, json& out) {
    if (!d.visible || !d.input) return;
    if (d.onClick || d.onPress) {
        const Rect b = d.stageBounds();
        out.push_back({{"path", d.path()},
                       {"left", finite(b.x)},
                       {"top", finite(b.y)},
                       {"right", finite(b.x + b.width)},
                       {"bottom", finite(b.y + b.height)}});
    }
    for (const auto& c : d.children()) collectControls(*c, out);
}
}  // namespace

std::string describeControls(const DisplayObject& root, const std::string& path) {
    const DisplayObject* d = resolve(root, path);
    if (!d) return "null";
    // collectControls looks only downwards from d, so the ancestors are checked here. The empty
    // array says that the element exists but offers no control now.
    for (const DisplayObject* p = d->parent(); p; p = p->parent())
        if (!p->visible || !p->input) return "[]";
    json out = json::array();
    collectControls(*d, out);
    // By default dump throws on text that is not valid UTF-8; with replace, a bad name still gives
    // readable output.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string describeElement(const DisplayObject& root, const std::string& path) {
    const DisplayObject* d = resolve(root, path);
    if (!d) return "null";
    bool visible = true;
    double alpha = 1;
    // Starts at the element itself, so both results include its own values: alpha 0.5 under a
    // parent of 0.5 is reported as 0.25, beside an ownAlpha of 0.5.
    for (const DisplayObject* p = d; p; p = p->parent()) {
        visible = visible && p->visible;
        alpha *= p->alpha;
    }
    const Rect box = d->stageBounds();
    double left = box.x, right = box.x + box.width, top = box.y, bottom = box.y + box.height;
    double sx = 0, sy = 0;
    d->localToStage(0, 0, sx, sy);
    json j = {
        {"name", d->name()},
        {"path", d->path()},
        {"visible", visible},
        {"ownVisible", d->visible},
        {"alpha", finite(alpha)},
        {"ownAlpha", finite(d->alpha)},
        {"x", finite(d->x)},
        {"y", finite(d->y)},
        {"stageX", finite(sx)},
        {"stageY", finite(sy)},
        {"scaleX", finite(d->scaleX)},
        {"scaleY", finite(d->scaleY)},
        {"rotation", finite(d->rotation)},
        {"width", finite(d->width())},
        {"height", finite(d->height())},
        {"text", d->text()},
        {"frame", d->currentState()},
        {"label", d->currentLabel()},
        {"states", d->numStates()},
        {"playing", d->playing()},
        {"input", d->input},
        {"tweening", d->hasTweens()},
        {"children", d->numChildren()},
        {"left", finite(left)},
        {"top", finite(top)},
        {"right", finite(right)},
        {"bottom", finite(bottom)},
        {"centerX", finite((left + right) / 2)},
        {"centerY", finite((top + bottom) / 2)},
    };
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string describeRecord(const std::string& name) {
    std::string text;
    if (!host::storeGet(WebStore::keyFor(name), text)) return "null";
    Record r;
    std::vector<std::string> dropped;
    if (!decodeRecord(text, r, dropped)) return "null";
    json out = json::object();
    for (const auto& [k, v] : r.values()) {
        // Unlike the element fields, a number that is not finite is kept here as text, so a test
        // can see what was stored.
        if (auto* d = std::get_if<double>(&v))
            out[k] = std::isfinite(*d) ? json(*d) : json(formatNumber(*d));
        else if (auto* b = std::get_if<bool>(&v))
            out[k] = *b;
        else if (auto* s = std::get_if<std::string>(&v))
            out[k] = *s;
        else if (auto* t = std::get_if<DateTime>(&v))
            out[k] = formatIso(*t);
    }
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vel
