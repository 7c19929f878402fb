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

} // namespace vel
