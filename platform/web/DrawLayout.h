// The layout of the draw-command buffer the module hands the page: kStride doubles per command, one
// slot per entry of VEL_DRAW_SLOTS in that order. This file is the only definition: the web build
// writes the page's js/draw-layout.js from it (DrawLayout.cmake reads the lists below, so keep each
// entry as NAME(Ident) or NAME(Ident, Ident)), and a native test checks that the two agree.
#pragma once

// One command: its kind, the local-to-stage matrix, the accumulated alpha and colour transform, the
// content's size and origin in local units, and the kind's own fields (a picture's or text's id; a
// shape's kind, colours, stroke width and corner radius).
// clang-format off
#define VEL_DRAW_SLOTS(SLOT) \
    SLOT(Kind) \
    SLOT(A) SLOT(B) SLOT(C) SLOT(D) SLOT(Tx) SLOT(Ty) \
    SLOT(Alpha) SLOT(RMul) SLOT(GMul) SLOT(BMul) SLOT(ROff) SLOT(GOff) SLOT(BOff) \
    SLOT(Width) SLOT(Height) SLOT(X) SLOT(Y) \
    SLOT(Resource) SLOT(ShapeKind) SLOT(Fill) SLOT(Stroke) SLOT(StrokeWidth) SLOT(Radius)
// clang-format on

// A push-clip command of a cached clipping window reuses two slots: CacheFlag holds
// VEL_DRAW_CACHED_WINDOW and CacheVersion the window's repaint count (the page keeps the subtree's
// raster until it changes); Resource names the window.
#define VEL_DRAW_ALIASES(ALIAS) ALIAS(CacheFlag, ShapeKind) ALIAS(CacheVersion, Fill)
#define VEL_DRAW_CACHED_WINDOW 1

// Values of the Kind slot, in the order of DrawCommand::Kind.
#define VEL_DRAW_KINDS(KIND) KIND(Picture) KIND(Shape) KIND(Text) KIND(PushClip) KIND(PopClip)

// Values of a shape's ShapeKind slot, in the order of ShapeContent::Kind.
#define VEL_DRAW_SHAPES(SHAPE) SHAPE(Rect) SHAPE(RoundRect) SHAPE(Ellipse)

namespace vel::draw_layout {

#define VEL_DRAW_ENTRY(name) name,
#define VEL_DRAW_ALIAS(name, of) name = of,
namespace slot {
enum : int { VEL_DRAW_SLOTS(VEL_DRAW_ENTRY) Count, VEL_DRAW_ALIASES(VEL_DRAW_ALIAS) };
}
namespace kind {
enum : int { VEL_DRAW_KINDS(VEL_DRAW_ENTRY) Count };
}
namespace shape {
enum : int { VEL_DRAW_SHAPES(VEL_DRAW_ENTRY) Count };
}
#undef VEL_DRAW_ALIAS
#undef VEL_DRAW_ENTRY

constexpr int kStride = slot::Count;
constexpr int kCachedWindow = VEL_DRAW_CACHED_WINDOW;

}  // namespace vel::draw_layout
