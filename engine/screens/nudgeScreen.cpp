#include "engine/screens/nudgeScreen.h"

#include <string>

#include "platform/Runtime.h"

// ---- nudges ----------------------------------------------------------------------------------------

nudgeScreen::nudgeScreen(MachineHost& host, const vel::MachineDefinition& def) : MachineScreen(host, def) {
    for (size_t i = 0; i < arrowAnim_.size(); ++i) arrowAnim_[i] = &find("arrowAnim" + std::to_string(i + 1));
}

void nudgeScreen::onAddedToStage() {
    MachineScreen::onAddedToStage();
    hideArrows();
    // A spin started while a nudge movement still runs drops the rest of that movement, so the
    // reel's scroll alone moves it (the scroll and the movement would fight over the reel's y).
    for (vel::DisplayObject* b : {ui_.buttonCont.spinBtn, ui_.buttonCont.betMaxBtn}) {
        vel::PointerHandler start = b->onClick;
        b->onClick = guard([this, start](vel::PointerEvent& e) {
            if (controlsEnabled()) dropNudgeMoves();
            if (start) start(e);
        });
    }
}

void nudgeScreen::hideArrows() {
    for (vel::DisplayObject* a : arrowAnim_) {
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
    nudgeDelay_ = 0;
    plan_ = vel::planNudges(def, stops_);
    for (const vel::NudgeStep& step : plan_.list()) {
        for (int n : step.arrows) {
            vel::DisplayObject* a = arrowAnim_[size_t(n - 1)];
            a->rotation = step.arrowsTurned ? 180 : 0;
            a->play();
            a->visible = true;
        }
        // The remembered stop takes the new value at once; the reel follows after the delay.
        stops_[size_t(step.reel - 1)] = step.to;
        vel::DisplayObject* reel = ui_.reels[step.reel - 1];
        reel->killTweens();
        reel->y = def.baseOffset - 200.0 * step.from;
        vel::TweenProps move;
        move.y = def.baseOffset - 200.0 * step.to;
        moves_[size_t(step.reel - 1)] = reel->tween(kNudgeMove, move, {.delay = step.startDelay});
        if (step.reel != 3) nudgeDelay_ += 0.5;
    }
    nudgeTimer_ = std::make_unique<vel::Timer>(runtime(), nudgeDelay_ * 1000.0, 1);
    nudgeTimer_->onTimer = [this] { nudgeOver(); };
    nudgeTimer_->start();
}

void nudgeScreen::nudgeOver() {
    checkPayout(stops_[0], stops_[1], stops_[2]);
    nudgeDelay_ = 0;
    hideArrows();
}
