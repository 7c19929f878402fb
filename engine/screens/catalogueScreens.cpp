#include "engine/screens/catalogueScreens.h"

#include <string>

#include "machines/Machines.h"
#include "platform/Runtime.h"

gameTwo::gameTwo(Main& shell) : MachineScreen(shell, vel::machineTwo) {}
gameSix::gameSix(Main& shell) : MachineScreen(shell, vel::machineSix) {}
gameSeven::gameSeven(Main& shell) : MachineScreen(shell, vel::machineSeven) {}
gameEight::gameEight(Main& shell) : MachineScreen(shell, vel::machineEight) {}
gameNine::gameNine(Main& shell) : MachineScreen(shell, vel::machineNine) {}
gameTen::gameTen(Main& shell) : MachineScreen(shell, vel::machineTen) {}
gameThree::gameThree(Main& shell) : nudgeScreen(shell, vel::machineThree) {}
gameFour::gameFour(Main& shell) : nudgeScreen(shell, vel::machineFour) {}

// ---- nudges ----------------------------------------------------------------------------------------

nudgeScreen::nudgeScreen(Main& shell, const vel::MachineDefinition& def) : MachineScreen(shell, def) {
    for (size_t i = 0; i < arrowAnim.size(); ++i) arrowAnim[i] = &find("arrowAnim" + std::to_string(i + 1));
}

void nudgeScreen::onAddedToStage() {
    MachineScreen::onAddedToStage();
    hideArrows();
    // A spin started while a nudge movement still runs drops the rest of that movement, so the
    // reel's scroll alone moves it (the scroll and the movement would fight over the reel's y).
    for (vel::DisplayObject* b : {buttonCont.spinBtn, buttonCont.betMaxBtn}) {
        vel::PointerHandler start = b->onClick;
        b->onClick = guard([this, start](vel::PointerEvent& e) {
            if (controlsEnabled()) dropNudgeMoves();
            if (start) start(e);
        });
    }
}

void nudgeScreen::hideArrows() {
    for (vel::DisplayObject* a : arrowAnim) {
        a->stop();
        a->visible = false;
    }
}

void nudgeScreen::dropNudgeMoves() {
    for (vel::TweenHandle& h : moves_) {
        if (runtime().tweenRunning(h)) runtime().killTween(h);
        h = {};
    }
}

void nudgeScreen::checkNudge() {
    const vel::MachineDefinition& def = definition();
    nudgeDelay = 0;
    plan_ = vel::planNudges(def, {num1, num2, num3});
    double* nums[3] = {&num1, &num2, &num3};
    for (const vel::NudgeStep& step : plan_.list()) {
        for (int n : step.arrows) {
            vel::DisplayObject* a = arrowAnim[size_t(n - 1)];
            a->rotation = step.arrowsTurned ? 180 : 0;
            a->play();
            a->visible = true;
        }
        // The remembered stop takes the new value at once; the reel follows after the delay.
        *nums[step.reel - 1] = step.to;
        vel::DisplayObject* reel = reels[step.reel - 1];
        reel->killTweens();
        reel->y = def.baseOffset - 200.0 * step.from;
        vel::TweenProps move;
        move.y = def.baseOffset - 200.0 * step.to;
        moves_[size_t(step.reel - 1)] = reel->tween(kNudgeMove, move, {.delay = step.startDelay});
        if (step.reel != 3) nudgeDelay += 0.5;
    }
    nudgeTimer_ = std::make_unique<vel::Timer>(runtime(), nudgeDelay * 1000.0, 1);
    nudgeTimer_->onTimer = [this] { nudgeOver(); };
    nudgeTimer_->start();
}

void nudgeScreen::nudgeOver() {
    checkPayout(num1, num2, num3);
    nudgeDelay = 0;
    hideArrows();
}

// ---- the factory -----------------------------------------------------------------------------------

std::unique_ptr<MachineScreen> makeCatalogueScreen(Main& shell, int machineNumber) {
    switch (machineNumber) {
    case 2: return std::make_unique<gameTwo>(shell);
    case 3: return std::make_unique<gameThree>(shell);
    case 4: return std::make_unique<gameFour>(shell);
    case 6: return std::make_unique<gameSix>(shell);
    case 7: return std::make_unique<gameSeven>(shell);
    case 8: return std::make_unique<gameEight>(shell);
    case 9: return std::make_unique<gameNine>(shell);
    case 10: return std::make_unique<gameTen>(shell);
    default: return nullptr;
    }
}
