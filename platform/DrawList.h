// The flat list of draw commands one frame of the display tree turns into. Built by platform-neutral
// code, so native tests can check what a screen draws; the web backend only executes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "DisplayObject.h"

namespace vel {

// 2D affine transform: stage = (a*x + c*y + tx, b*x + d*y + ty).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
};
// outer * inner: first inner, then outer.
Matrix operator*(const Matrix& outer, const Matrix& inner);
Matrix invert(const Matrix& m);  // the identity for a singular matrix
// The box round a rectangle after a transform (turned or scaled: the box of its four corners).
Rect transformRect(const Matrix& m, const Rect& r);
// The element's own transform (translate, rotate, scale about its pivot): local to parent.
Matrix localMatrix(const DisplayObject& d);
// Composes colour transforms: inner applied first, then outer.
ColorTransform compose(const ColorTransform& outer, const ColorTransform& inner);
// The rectangle an element's own content occupies in local units (picture, shape, text box; a text
// without a box is measured with a fixed per-character estimate); nothing for a plain group.
std::optional<Rect> contentRect(const DisplayObject& d);

struct DrawCommand {
    enum Kind : uint8_t { Picture, Shape, Text, PushClip, PopClip } kind = Picture;
    Matrix m;                      // local to stage
    double alpha = 1;              // accumulated
    ColorTransform tint;           // accumulated
    double width = 0, height = 0;  // content size in local units (clip: the clip rectangle size)
    double x = 0, y = 0;           // content origin in local units (clip: the rectangle's corner)
    const DisplayObject* source = nullptr;
    // Picture: image path. Text: the text. Shape: unused.
    std::string ref;
    const ShapeContent* shapeContent = nullptr;
    const TextContent* textContent = nullptr;
    // PushClip of a cached clipping window: the backend may keep the subtree's drawing as a picture
    // until version (the element's repaint count) changes.
    bool cached = false;
    uint64_t version = 0;
};

struct DrawList {
    std::vector<DrawCommand> commands;
    void clear() { commands.clear(); }
};

// Walks the tree under root (skipping invisible and fully transparent subtrees) into list. The list's
// commands are overwritten in place, so a steady frame allocates nothing. A text wider than its box
// is drawn smaller to fit it (its command's matrix scales it about its anchor), measured with
// `metrics` (the backend's; nullptr: the per-character estimate).
void buildDrawList(const DisplayObject& root, DrawList& list, TextMetrics* metrics = nullptr);
// The scale (at most 1) at which the text's longest line fits its box's width; 1 without a box.
double textFitScale(const TextContent& t, TextMetrics* metrics);

}  // namespace vel
