// The machine screens of the catalogue beyond One and Five. Each is the shared machine screen bound
// to its layout (assets/layouts/<screen>.json) and its definition (machines/); what sets a machine
// apart — spin sound and its cut, logs text, jackpot animation and its cut, screen ratio — is read
// from the definition by the shared screen. Machines Three and Four add the nudge step.
#pragma once
#include <array>
#include <memory>

#include "engine/MachineScreen.h"

class gameTwo : public MachineScreen {
public:
    explicit gameTwo(MachineHost& host);
};
class gameSix : public MachineScreen {
public:
    explicit gameSix(MachineHost& host);
};
class gameSeven : public MachineScreen {
public:
    explicit gameSeven(MachineHost& host);
};
class gameEight : public MachineScreen {
public:
    explicit gameEight(MachineHost& host);
};
class gameNine : public MachineScreen {
public:
    explicit gameNine(MachineHost& host);
};
class gameTen : public MachineScreen {
public:
    explicit gameTen(MachineHost& host);
};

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

    double nudgeDelay = 0;
    std::array<vel::DisplayObject*, 4> arrowAnim{};
    const vel::NudgePlan& lastNudges() const { return plan_; }

private:
    void hideArrows();
    void dropNudgeMoves();  // a new spin takes the reels over from a movement still running
    vel::NudgePlan plan_{};
    std::array<vel::TweenHandle, 3> moves_{};
    std::unique_ptr<vel::Timer> nudgeTimer_;
};

class gameThree : public nudgeScreen {
public:
    explicit gameThree(MachineHost& host);
};
class gameFour : public nudgeScreen {
public:
    explicit gameFour(MachineHost& host);
};

// The screen of machines 2, 3, 4, 6, 7, 8, 9 and 10; nullptr for any other number.
std::unique_ptr<MachineScreen> makeCatalogueScreen(MachineHost& host, int machineNumber);
