// Screens for the web benchmark. BenchScreen (page address ?bench=N&motion=M): N elements on a grid,
// half pictures (our SVGs from assets/images) and half texts. Motion M:
//   none    nothing moves;
//   move    every picture slides a few units each frame (its drawn size stays);
//   rotate  every picture turns about its centre, a full turn every 4 s;
//   scale   every picture grows and shrinks about its centre (0.6 to 1.4, every 2 s);
//   mix     the mix the game draws: a quarter of the pictures turning, a quarter pulsing in scale,
//           a quarter translucent and sliding, a quarter still at other sizes; every tenth text
//           changes each frame (a count-up).
// TweenBenchScreen (?bench=tweens&n=N): N elements, never drawn, each with a forever tween on y and
// every tenth a forever yoyo tween on alpha, for the cost of updating tweens alone.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/DisplayObject.h"
#include "platform/Timer.h"

namespace vel {

class BenchScreen final : public DisplayObject {
public:
    enum class Motion { None, Move, Rotate, Scale, Mix };
    BenchScreen(Runtime& rt, int count, Motion motion);

private:
    void step();

    Motion motion_;
    uint64_t frames_ = 0;
    std::vector<double> homeX_;
};

class TweenBenchScreen final : public DisplayObject {
public:
    TweenBenchScreen(Runtime& rt, int count);
};

}  // namespace vel
