// The burst: each time it comes on display it releases 300 yellow sparks from its origin, which
// fly out to random points of a 650 x 500 box centred on it, shrinking to nothing within 3 s.
#pragma once
#include <cstdint>

#include "platform/DisplayObject.h"

// One spark: flies, fades and shrinks to nothing over a random 0 to 3 s, then removes itself.
class yellowGlow : public vel::DisplayObject {
public:
    explicit yellowGlow(vel::Runtime& rt);
    void onAddedToStage() override;
};

class iconburst : public vel::DisplayObject {
public:
    static constexpr int kSparks = 300;

    iconburst(vel::Runtime& rt, const std::string& name);
    void onAddedToStage() override;

private:
    bool shown_ = false;  // on display when last looked at
    void watch();
    void release();
};
