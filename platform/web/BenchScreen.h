// Screens for the web benchmark. BenchScreen (page address ?bench=N&motion=M): N elements on a grid, half
// pictures (our SVGs from assets/images) and half texts. The pictures stay still (M = none), slide
// a few units every frame (move, the default) or sway in rotation (rotate).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/DisplayObject.h"
#include "platform/Timer.h"

namespace vel {

class BenchScreen final : public DisplayObject {
public:
    enum class Motion { None, Move, Rotate };
    BenchScreen(Runtime& rt, int count, Motion motion);
    ~BenchScreen() override;

private:
    uint64_t frameCallback_ = 0;
    uint64_t frames_ = 0;
    std::vector<double> homeX_;
};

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

} // namespace vel
