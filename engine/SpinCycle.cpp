// The spin cycle: the spin start, the endless scroll of each reel, the stop timers, the landing and
// settle of each reel, the fast spin, and the evaluation once reel 3 has stopped. Every time and
// distance comes from the spin timeline (machines/SpinTimeline.h).
#include "engine/MachineScreen.h"

#include "engine/BigWinBurst.h"
#include "machines/SpinTimeline.h"
#include "platform/Runtime.h"

namespace {
const vel::SpinTimeline& T = vel::kSpinTimeline;
}  // namespace

void MachineScreen::setAnimationsEmpty() {
    for (auto* a : ui_.animation) {
        a->killTweens();
        a->visible = false;
        a->gotoAndStop("empty");
    }
}

void MachineScreen::moveReel() {
    if (!controlsEnabled() || spinning_) return;
    // Lower the bet to what the balance covers; the bet rung stays. A balance below the lowest bet
    // cannot pay a spin: the host offers the gift instead of a negative balance.
    double bal = balance();
    if (bal < kBetArray.front()) {
        host_.openMessageBox();
        return;
    }
    if (bal < betMoney) {
        betMoney = lowerBetFor(bal);
        ui_.betText->setText(formatBet(betMoney));
    }
    // The last win is cleared and its celebration ends.
    winMoney = 0;
    winMoneyAnim = 0;
    endWinCelebration(*this);
    ui_.winText->setText("0");
    // The whole outcome is drawn now, pay and wheel prize included, and saved with the bet: a spin
    // cut off anywhere is completed at the next start as it would have ended (engine/PendingPlay.h).
    // A streak multiplier is used up by this spin now; the doubling is checked again when the
    // reels have stopped.
    const double multiplier = singleMultiplier ? singleMultiplierVal : 1;
    singleMultiplier = false;
    decided_ =
        decideSpin(def_, betMoney, multiplier, host_.doublingActive(), [this] { return runtime().rules().next(); });
    keepSpin(host_.record(), runtime().services().ledger, def_.number, betMoney, decided_);
    credits().add("bet", -betMoney);
    saveRecord();
    spinning_ = true;
    fastSpinActive_ = false;
    // Lights.
    for (auto* l : ui_.jackpotLight) l->visible = false;
    ui_.fastSpinLight->killTweens();
    ui_.fastSpinLight->stop();
    ui_.fastSpinLight->visible = false;
    // The credits shown, every reel scrolling.
    ui_.creditText->setText(formatNumber(balance()));
    for (int r = 1; r <= 3; ++r) spinReel(r);
    // Stop timers.
    auto makeStop = [this](int reel, double ms) {
        auto t = std::make_unique<vel::Timer>(runtime(), ms, 1);
        t->onTimer = [this, reel] { finishSpin(reel); };
        t->start();
        return t;
    };
    reel1SpinTime = makeStop(1, T.reelStopMs[0]);
    reel2SpinTime = makeStop(2, T.reelStopMs[1]);
    reel3SpinTime = makeStop(3, T.reelStopMs[2]);
    // The controls lock, the gamble and the highlights go.
    disableButton();
    ui_.DONbtn->visible = false;
    setAnimationsEmpty();
    // Spin sound, held where reel 3 cuts it.
    spinChannel.reset();
    if (auto* a = runtime().services().audio) {
        auto ch = a->play(std::string(def_.spinSound));
        if (def_.cutSpinSoundAtReel3) spinChannel = ch;
    }
    // The spin randoms (drawn with the outcome above).
    spinRandoms_ = decided_.randoms;
    oddRandom = spinRandoms_.oddRandom;
    oddWinRandom = spinRandoms_.oddWinRandom;
    // The win box hides.
    ui_.winBoxAnim->visible = false;
}

void MachineScreen::spinReel(int reel) {
    if (def_.cutsJackpotAnimationOnSpin) stopJackpotAnimation();
    vel::TweenProps p;
    p.y = vel::by(T.scrollPx);
    ui_.reels[reel - 1]->tween(T.scrollS, p,
                               {.ease = vel::Ease::Linear, .onComplete = guard([this, reel] { spinReel(reel); })});
}

vel::Timer* MachineScreen::stopTimer(int reel) {
    return reel == 1 ? reel1SpinTime.get() : reel == 2 ? reel2SpinTime.get() : reel3SpinTime.get();
}

void MachineScreen::showLanding(int reel, double stop) {
    if (vel::landingLight(def_, reel, stop)) {
        auto* light = ui_.jackpotLight[reel - 1];
        light->visible = true;
        runtime().after(T.landingLightMs, *this, [light] { light->visible = false; });
        play("bigWinStop");
    } else {
        play("reelStopSnd");
    }
}

void MachineScreen::finishSpin(int reel) {
    vel::DisplayObject* r = ui_.reels[reel - 1];
    // Stop scrolling at the stop drawn when the spin started.
    r->killTweens();
    double stop = decided_.stops[size_t(reel - 1)];
    // Diagnostic text.
    if (def_.logsAtReelStops) ui_.logs->setText(vel::reelStopLogText(def_, spinRandoms_, reel, stop));
    // Overshoot in the direction of travel, then settle back.
    double endPos = def_.baseOffset - 200.0 * stop;
    r->y = endPos + T.overshootPx;
    vel::TweenProps settle;
    settle.y = endPos;
    r->tween(T.settleS, settle);
    // Where each reel landed is kept; its landing light or stop sound follows.
    if (reel == 1) {
        stops_[0] = stop;
        showLanding(1, stop);
    } else if (reel == 2) {
        stops_[1] = stop;
        showLanding(2, stop);
        if (vel::startsFastSpin(def_, stops_[0], stops_[1])) startFastSpin();
    } else {
        stops_[2] = stop;
        if (def_.cutSpinSoundAtReel3 && spinChannel) {
            spinChannel->stop();
            spinChannel.reset();
        }
        showLanding(3, stop);
        // evaluationDelayMs later: evaluation (after the nudge step on machines that have one).
        runtime().after(T.evaluationDelayMs, *this, [this] { checkNudge(); });  // machines with nudges step first
    }
}

void MachineScreen::startFastSpin() {
    fastSpinActive_ = true;
    // Reel 3 races, then scrolls on as usual.
    vel::DisplayObject* r = ui_.reels[2];
    r->killTweens();
    vel::TweenProps p;
    p.y = vel::by(T.fastSpinPx);
    r->tween(T.fastSpinS, p, {.ease = vel::Ease::Linear, .onComplete = guard([this] { spinReel(3); })});
    // Reel 3 now stops fastSpinStopMs after reel 2. This runs inside reel 2's timer, never reel 3's.
    reel3SpinTime = std::make_unique<vel::Timer>(runtime(), T.fastSpinStopMs, 1);
    reel3SpinTime->onTimer = [this] { finishSpin(3); };
    reel3SpinTime->start();
    // The fast-spin light.
    ui_.fastSpinLight->play();
    ui_.fastSpinLight->visible = true;
    ui_.fastSpinLight->alpha = 1;
    vel::TweenProps a;
    a.alpha = 0.99;
    auto* light = ui_.fastSpinLight;
    fastSpinLightTween_ = light->tween(T.fastSpinLightBlinkS, a,
                                       {.repeat = T.fastSpinLightBlinks, .yoyo = true, .onComplete = guard([light] {
                                                                                           light->stop();
                                                                                           light->visible = false;
                                                                                       })});
    // The fast-spin sound.
    play("fastSpinSnd");
}

void MachineScreen::checkPayout(double stop1, double stop2, double stop3) {
    spinning_ = false;
    lastEvaluation_ = vel::evaluate(def_, {stop1, stop2, stop3});
    const vel::Evaluation& e = lastEvaluation_;
    if (def_.logsAtEvaluation) ui_.logs->setText(vel::evaluationLogText(e));
    if (e.jackpotAnimation) animateJackpot();
    // The pay decided at the spin's start (the same rules on the same stops), doubled while the
    // rewarded doubling runs now; a doubling that began or ended meanwhile revises what is owed.
    const double pay = host_.doublingActive() ? 2 * decided_.rulesPay : decided_.rulesPay;
    if (pay != decided_.pay) {
        reviseSpin(host_.record(), runtime().services().ledger, decided_, pay);
        saveRecord();
    }
    // The win tail.
    if (pay > 0) {
        ui_.winBoxAnim->visible = true;
        if (ui_.winBoxAnim->numStates() >= 2) {
            ui_.winBoxAnim->gotoAndStop(2);
            ui_.winBoxAnim->play();
        }
        for (int i = 0; i < 3; ++i) ui_.animation[i]->visible = e.highlight[size_t(i)];
        beepSymbol();
        ui_.DONbtn->visible = true;
    }
    celebrateWin(*this, pay, betMoney);
    celebrate(pay);
    countOutcome(pay, PendingItem::Spin);
    if (pay > 0) replayWin();
}
