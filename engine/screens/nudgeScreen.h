// The machine screen with the nudge step (the definition's hasNudges, Machines Three and Four): the
// shared screen of engine/MachineScreen.h, plus the arrows and the half-stop moves before evaluation.
#pragma once
#include <array>
#include <memory>

#include "engine/MachineScreen.h"

// A machine with nudges: 0.2 s after reel 3 stops, reels resting on one of six half stops move
// half a stop onto a bar (100 px in 0.5 s) with the arrows arrowAnim1..4 showing the direction;
// the evaluation follows after the running delay nudgeDelay (0, 0.5 or 1 s).
class nudgeScreen : public MachineScreen {
public:
    static constexpr double kNudgeMove = 0.5;  // seconds per movement
    static constexpr double kNudgePx = 100;

    nudgeScreen(MachineHost& host, const vel::MachineDefinition& def);

    void onAddedToStage() override;
    void checkNudge() override;
    // The evaluation timer's expiry: evaluate the nudged stops, reset the delay, arrows off.
    void nudgeOver();

    double nudgeDelay() const { return nudgeDelay_; }  // seconds before the evaluation, as it runs
    vel::DisplayObject& arrow(int k) const { return *arrowAnim_[size_t(k - 1)]; }  // arrowAnim1..4
    const vel::NudgePlan& lastNudges() const { return plan_; }

private:
    double nudgeDelay_ = 0;
    std::array<vel::DisplayObject*, 4> arrowAnim_{};
    void hideArrows();
    void dropNudgeMoves();  // a new spin takes the reels over from a movement still running
    vel::NudgePlan plan_{};
    std::array<vel::TweenHandle, 3> moves_{};
    std::unique_ptr<vel::Timer> nudgeTimer_;
};
