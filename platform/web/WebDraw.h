// Hands a frame's draw list to the page's canvas executor: packs every command into a flat buffer
// of doubles (kDrawStride per command) and names pictures and texts by small ids, defined once on
// the page so that it can keep their rasters.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DrawList.h"

namespace vel {

class WebDraw {
public:
    // Packs list and has the page draw it.
    void draw(const DrawList& list);
    // Hands the page what a screen not shown yet will draw (Runtime::prepareDrawing), so that it
    // makes the rasters its first frame needs in frames with time to spare; draws nothing.
    void prepare(const DrawList& list);
    // The packed buffer of the last frame (for tests of the packing itself).
    const std::vector<double>& buffer() const { return buf_; }
    size_t liveTexts() const { return texts_.size(); }

private:
    // Packs list into buf_; ahead: for prepare (a text defined ahead is not taken for a change of
    // its element's text).
    void pack(const DrawList& list, bool ahead);
    int imageId(const std::string& path);
    int textId(const DrawCommand& c, bool ahead);
    int clipId(const DisplayObject* source);
    void dropUnusedTexts();

    std::vector<double> buf_;
    std::unordered_map<std::string, int> images_;
    struct TextEntry {
        int id;
        uint64_t lastUsed;
        const DisplayObject* source;
    };
    std::unordered_map<std::string, TextEntry> texts_;
    // The text id each element was last given: an element that gets a new one has changing text
    // (a count, a timer), which the page draws straight onto the canvas instead of a raster per value.
    std::unordered_map<const DisplayObject*, int> textOf_;
    // Cached clipping windows by element; an entry whose element died is never reused.
    struct ClipEntry {
        int id;
        std::weak_ptr<void> alive;
    };
    std::unordered_map<const DisplayObject*, ClipEntry> clips_;
    int nextClip_ = 1;
    std::string key_;
    int nextImage_ = 1, nextText_ = 1;
    uint64_t frame_ = 0;
};

}  // namespace vel
