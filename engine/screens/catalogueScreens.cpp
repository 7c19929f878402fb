/*
 * Binds each machine number to a screen built on its own definition, and gives two of the machines
 * a nudge step between landing and payout. After reel 3 stops, checkNudge rewrites the remembered
 * stops, starts the reel movements and sets a timer; its expiry calls nudgeOver, which hands those
 * stops to checkPayout.
 */
#include "engine/screens/catalogueScreens.h"

#include <string>

#include "machines/Machines.h"
#include "platform/Runtime.h"

gameTwo::gameTwo(MachineHost& host) : MachineScreen(host, vel::machineTwo) {}
gameSix::gameSix(MachineHost& host) : MachineScreen(host, vel::machineSix) {}
gameSeven::gameSeven(MachineHost& host) : MachineScreen(host, vel::machineSeven) {}
gameEight::gameEight(MachineHost& host) : MachineScreen(host, vel::machineEight) {}
gameNine::gameNine(MachineHost& host) : MachineScreen(host, vel::machineNine) {}
gameTen::gameTen(MachineHost& host) : MachineScreen(host, vel::machineTen) {}
gameThree::gameThree(MachineHost& host) : nudgeScreen(host, vel::machineThree) {}
gameFour::gameFour(MachineHost& host) : nudgeScreen(host, vel::machineFour) {}

// ---- nudges ----------------------------------------------------------------------------------------

nudgeScreen::nudgeScreen(MachineHost& host, const vel::MachineDefinition& def) : MachineScreen(host, def) {
    for (size_t i = 0; i < arrowAnim.size(); ++i) arrowAnim[i] = &find("arrowAnim" + std::to_string(i + 1));
}

void nudgeScreen::onAddedToStage() {
    MachineScreen::onAddedToStage();
    hideArrows();
    // A spin started while a nudge movement still runs drops the rest of that movement, so the
    // reel's scroll alone moves it (the scroll and the movement would fight over the reel's y).
    for (vel::DisplayObject* b : {ui_.buttonCont.spinBtn, ui_.buttonCont.betMaxBtn}) {
        vel::PointerHandler start = b->onClick;
        b->onClick = guard([this, start](vel::PointerEvent& e) {
            // moveReel ignores a press while the controls are locked, so such a press leaves the
            // movement to finish.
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
    // Evaluation doesn't wait for a reel 3 movement, so one can still be running when the controls
    // come back; emptied handles keep a later call from touching an old tween.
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
        vel::DisplayObject* reel = ui_.reels[step.reel - 1];
        // A settle tween left from finishSpin would pull against the nudge, so it ends here and
        // the reel is set exactly on its landing stop.
        reel->killTweens();
        reel->y = def.baseOffset - 200.0 * step.from;
        vel::TweenProps move;
        // One stop is 200 px: from 1.5 to 2 the reel goes from baseOffset - 300 to baseOffset -
        // 400.
        move.y = def.baseOffset - 200.0 * step.to;
        moves_[size_t(step.reel - 1)] = reel->tween(kNudgeMove, move, {.delay = step.startDelay});
        // Moving both reels 1 and 2 gives a 1000 ms timer; reel 3 adds nothing, and an empty plan
        // evaluates through a timer of 0 ms.
        if (step.reel != 3) nudgeDelay += 0.5;
    }
    nudgeTimer_ = std::make_unique<vel::Timer>(runtime(), nudgeDelay * 1000.0, 1);
    nudgeTimer_->onTimer = [this] { nudgeOver(); };
    nudgeTimer_->start();
}

void nudgeScreen::nudgeOver() {
    // The payout uses the stops checkNudge already rewrote, so it doesn't depend on where the
    // reels are drawn.
    checkPayout(num1, num2, num3);
    nudgeDelay = 0;
    hideArrows();
}

// ---- the factory -----------------------------------------------------------------------------------

std::unique_ptr<MachineScreen> makeCatalogueScreen(MachineHost& host, int machineNumber) {
    switch (machineNumber) {
    case 2: return std::make_unique<gameTwo>(host);
    case 3: return std::make_unique<gameThree>(host);
    case 4: return std::make_unique<gameFour>(host);
    case 6: return std::make_unique<gameSix>(host);
    case 7: return std::make_unique<gameSeven>(host);
    case 8: return std::make_unique<gameEight>(host);
    case 9: return std::make_unique<gameNine>(host);
    case 10: return std::make_unique<gameTen>(host);
    default: return nullptr;
    }
}
