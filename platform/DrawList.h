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
};

struct DrawCommand {
    enum Kind : uint8_t { Picture, Shape, Text, PushClip, PopClip } kind = Picture;
    Matrix m;                // local to stage
    double alpha = 1;        // accumulated
    ColorTransform tint;     // accumulated
    double width = 0, height = 0;  // content size in local units (clip: the clip rectangle size)
    double x = 0, y = 0;     // content origin in local units (clip: the rectangle's corner)
    const DisplayObject* source = nullptr;
    // Picture: image path. Text: the text. Shape: unused.
    std::string ref;
    const ShapeContent* shapeContent = nullptr;
    const TextContent* textContent = nullptr;
};

struct DrawList {
    std::vector<DrawCommand> commands;
    void clear() { commands.clear(); }
};

// Walks the tree under root (skipping invisible and fully transparent subtrees) into list.
void buildDrawList(const DisplayObject& root, DrawList& list);

} // namespace vel
