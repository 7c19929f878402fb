// The bonus wheel in the spotlight: while it turns, the wheel's bay (the face, its rim, light, hub,
// pointer, win mark and name plate: the screen's elements that stand in the right bay) moves to the
// middle of the stage and grows, and once the wheel rests it goes back to its bay. Decoration only:
// it moves the elements' places and sizes, never the wheel's turn, its timing or its prize.
#pragma once
#include <initializer_list>
#include <vector>

#include "platform/DisplayObject.h"

class WheelSpotlight {
public:
    static constexpr double kBayX = 1508, kBayY = 300;  // the wheel's centre in its bay
    static constexpr double kX = 854, kY = 420;         // ... in the spotlight
    static constexpr double kScale = 1.55;
    static constexpr double kMoveS = 0.5;

    // Moves the screen's bay out after `delaySeconds` (the wheel's pulse plays in its bay first),
    // drawn above the reels; the open overlays in `above` (any may be null) stay above it.
    void out(vel::DisplayObject& screen, double delaySeconds, std::initializer_list<vel::DisplayObject*> above);
    // Moves what went out back to its place and size in the bay; nothing when nothing went out.
    void back();
    bool isOut() const { return !moved_.empty(); }

private:
    struct Moved {
        vel::DisplayObject* element;  // a child of the screen, so it lives as long as the screen
        double x, y, scaleX, scaleY;
    };
    std::vector<Moved> moved_;
};
