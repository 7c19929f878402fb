// The web benchmark's screen for the decorative effects (page address ?bench=burst or ?bench=glow).
// It lives with the entry points because it names both the platform and the effects layer.
#pragma once
#include "platform/DisplayObject.h"
#include "platform/Timer.h"

namespace vel {

// A screen for the web benchmark of the decorative effects: Machine One's screen with a new burst
// of 300 sparks every 3 s (?bench=burst), or the effects' demo screen (?bench=glow): the glow and
// coin source and two sheens over the lobby's background.
class EffectsBenchScreen final : public DisplayObject {
public:
    enum class Effect { Burst, Glow };
    EffectsBenchScreen(Runtime& rt, Effect effect);

private:
    DisplayObject* screen_ = nullptr;
    DisplayObject* burst_ = nullptr;
    Timer burstTimer_;
    void newBurst();
};

}  // namespace vel
