/*
 * Packs a draw list into a flat buffer of doubles and hands it to the page, once per drawn frame
 * or ahead of time for a coming screen. Pictures, texts and cached windows go as small integer
 * ids; a picture or text is defined on the page when its id is first made, which happens during
 * packing and so before the frame that uses it. Drawn frames also drive the clean-up of texts and
 * windows.
 */
#include "WebDraw.h"

#include <cstring>
#include <iterator>

#include "DrawLayout.h"
#include "Host.h"

namespace vel {

namespace slot = draw_layout::slot;
// The page reads kinds and shape kinds by the layout's numbers, which must be the runtime's enums.
namespace kind = draw_layout::kind;
namespace shape = draw_layout::shape;
static_assert(kind::Picture == int(DrawCommand::Picture) && kind::Shape == int(DrawCommand::Shape) &&
              kind::Text == int(DrawCommand::Text) && kind::PushClip == int(DrawCommand::PushClip) &&
              kind::PopClip == int(DrawCommand::PopClip) && kind::Count == 5);
static_assert(shape::Rect == int(ShapeContent::Rect) && shape::RoundRect == int(ShapeContent::RoundRect) &&
              shape::Ellipse == int(ShapeContent::Ellipse) && shape::Count == 3);

// Texts not drawn for this many frames lose their id (and their rasters on the page).
constexpr uint64_t kTextKeepFrames = 120;

void WebDraw::draw(const DrawList& list) {
    ++frame_;
    pack(list, false);
    host::drawFrame(buf_.data(), int(list.commands.size()));
    if (frame_ % 60 == 0) dropUnusedTexts();
    if (frame_ % 600 == 0) std::erase_if(clips_, [](const auto& kv) { return kv.second.alive.expired(); });
}

void WebDraw::prepare(const DrawList& list) {
    // Leaves frame_ alone, so preparing does not age texts. The buffer is shared with draw, and
    // each call overwrites the last list.
    pack(list, true);
    host::prepareFrame(buf_.data(), int(list.commands.size()));
}

void WebDraw::pack(const DrawList& list, bool ahead) {
    const size_t n = list.commands.size();
    // Zeroing every slot matters because a command fills only the fields of its kind; otherwise a
    // clip could keep an old CacheFlag.
    buf_.assign(n * host::kDrawStride, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const DrawCommand& c = list.commands[i];
        double* o = buf_.data() + i * host::kDrawStride;
        o[slot::Kind] = c.kind;
        o[slot::A] = c.m.a;
        o[slot::B] = c.m.b;
        o[slot::C] = c.m.c;
        o[slot::D] = c.m.d;
        o[slot::Tx] = c.m.tx;
        o[slot::Ty] = c.m.ty;
        o[slot::Alpha] = c.alpha;
        o[slot::RMul] = c.tint.rMul;
        o[slot::GMul] = c.tint.gMul;
        o[slot::BMul] = c.tint.bMul;
        o[slot::ROff] = c.tint.rOff;
        o[slot::GOff] = c.tint.gOff;
        o[slot::BOff] = c.tint.bOff;
        o[slot::Width] = c.width;
        o[slot::Height] = c.height;
        o[slot::X] = c.x;
        o[slot::Y] = c.y;
        switch (c.kind) {
        case DrawCommand::Picture: o[slot::Resource] = imageId(c.ref); break;
        case DrawCommand::Text: o[slot::Resource] = c.textContent ? textId(c, ahead) : 0; break;
        case DrawCommand::Shape:
            if (const ShapeContent* s = c.shapeContent) {
                o[slot::ShapeKind] = s->kind;
                o[slot::Fill] = s->fill;
                o[slot::Stroke] = s->stroke;
                o[slot::StrokeWidth] = s->strokeWidth;
                o[slot::Radius] = s->radius;
            } else {
                o[slot::Fill] = 0;  // nothing to draw
            }
            break;
        case DrawCommand::PushClip:
            // A cached window: the page keeps its subtree's drawing until the version changes.
            if (c.cached && c.source) {
                o[slot::Resource] = clipId(c.source);
                o[slot::CacheFlag] = draw_layout::kCachedWindow;
                o[slot::CacheVersion] = double(c.version);
            }
            break;
        default: break;
        }
    }
}

// The address alone does not identify a window, since a new object may be given a dead one's
// address. The lifetime token tells them apart: once it has expired, the address gets a new id and
// the page cannot reuse the old raster.
int WebDraw::clipId(const DisplayObject* source) {
    auto it = clips_.find(source);
    if (it != clips_.end() && !it->second.alive.expired()) return it->second.id;
    int id = nextClip_++;
    clips_[source] = ClipEntry{id, source->lifetime()};
    return id;
}

// One id per path, so the page is told of each picture once, however many elements draw it.
int WebDraw::imageId(const std::string& path) {
    auto it = images_.find(path);
    if (it != images_.end()) return it->second;
    int id = nextImage_++;
    images_.emplace(path, id);
    host::defineImage(id, path);
    return id;
}

int WebDraw::textId(const DrawCommand& c, bool ahead) {
    const TextContent& t = *c.textContent;
    // The key is the text and every style field; a text that changes gets a new entry.
    key_.clear();
    // The separator keeps neighbouring fields apart: without it, text ab in font c and text a in
    // font bc would give the same key.
    key_.append(c.ref).push_back('\x1f');
    key_.append(t.font).push_back('\x1f');
    double nums[] = {t.size, double(t.bold), double(t.color), double(t.align), t.width, t.height};
    key_.append(reinterpret_cast<const char*>(nums), sizeof nums);
    auto it = texts_.find(key_);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        // A text defined ahead becomes its element's text when it is first drawn.
        if (c.source && !ahead) textOf_.try_emplace(c.source, it->second.id);
        return it->second.id;
    }
    int id = nextText_++;
    texts_.emplace(key_, TextEntry{id, frame_, c.source});
    bool changing = false;
    // An element's first drawn text is not changing; when a count goes from 1 to 2, the second
    // text finds the element already listed and is. Texts packed ahead stay out of this, as they
    // have not been shown.
    if (c.source && !ahead) {
        auto [at, fresh] = textOf_.try_emplace(c.source, id);
        changing = !fresh;
        at->second = id;
    }
    host::defineText(id, c.ref, t.font, t.size, t.bold, t.color, int(t.align), t.width, t.height, changing);
    return id;
}

void WebDraw::dropUnusedTexts() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        // Runs every 60 frames, so a text goes at the first sweep past the limit: last used at
        // frame 100, it stays at 180 (80 frames) and 220 is not checked, but at 240 (140 frames)
        // it is dropped.
        if (frame_ - it->second.lastUsed > kTextKeepFrames) {
            host::dropText(it->second.id);
            // The element may have moved on to a newer text; its entry is removed only if it still
            // names the id being dropped.
            if (auto s = textOf_.find(it->second.source); s != textOf_.end() && s->second == it->second.id)
                textOf_.erase(s);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vel
