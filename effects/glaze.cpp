#include "effects/glaze.h"

glaze::glaze(vel::Runtime& rt, const std::string& name) : DisplayObject(rt, name) { input = false; }

void glaze::onLayoutBuilt() {
    vel::TweenOptions forever;
    forever.ease = vel::Ease::Linear;
    forever.repeat = -1;  // each cycle starts again from the start value read now
    find("glazeInside").tween(kSweepSeconds, vel::TweenProps{.x = kEndX}, forever);
}
