// The sheen that sweeps across a picture: its child glazeInside moves from where the layout put it
// to x = 1760 over 7 s at an even speed, then starts again from there, for as long as it exists.
// The layout gives the sheen picture and usually a clipping window round the picture it shines on.
#pragma once
#include "platform/DisplayObject.h"

class glaze : public vel::DisplayObject {
public:
    static constexpr double kEndX = 1760;
    static constexpr double kSweepSeconds = 7;

    glaze(vel::Runtime& rt, const std::string& name);
    // Starts the sweep once the layout has placed glazeInside (a missing one is a LayoutError).
    void onLayoutBuilt() override;
};
