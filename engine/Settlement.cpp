// Win presentation and settlement: the highlight blinks, the jackpot lights, the count-up in ticks,
// the count-over that credits the balance and hands the controls back, and the hooks the bonus
// wheel and double or nothing fill.
#include "engine/MachineScreen.h"

#include <cmath>
#include <utility>

#include "engine/wheel/spinWheel.h"
#include "machines/SpinTimeline.h"
#include "platform/Runtime.h"

namespace {
const vel::SpinTimeline& T = vel::kSpinTimeline;
bool wholeNumber(double v) { return std::isfinite(v) && std::floor(v) == v; }
}  // namespace

void MachineScreen::beepSymbol() {
    for (int i = 0; i < 3; ++i) {
        auto* a = ui_.animation[i];
        a->alpha = 0;
        double state = lastEvaluation_.highlightState[size_t(i)];
        if (wholeNumber(state) && state >= 1 && state <= double(a->numStates())) a->gotoAndStop(int(state));
        vel::TweenProps p;
        p.alpha = 1;
        vel::TweenOptions o{.delay = T.highlightBlinkS * i, .repeat = 1, .yoyo = true};
        if (i == 2) o.onComplete = guard([this] { animateFull(); });
        a->tween(T.highlightBlinkS, p, std::move(o));
    }
}

void MachineScreen::animateFull() {
    for (auto* a : ui_.animation) {
        vel::TweenProps p;
        p.alpha = 1;
        a->tween(T.highlightBlinkS, p, {.repeat = T.highlightFullBlinks, .yoyo = true});
    }
}

void MachineScreen::animateJackpot() {
    for (auto* l : ui_.jackpotWinLight) {
        l->play();
        l->visible = true;
    }
    // One timer per screen, started again by each jackpot: a timer left from an earlier spin must
    // not hide a later jackpot's lights early.
    if (!jackpotTimer_) {
        jackpotTimer_ = std::make_unique<vel::Timer>(runtime(), T.jackpotAnimationMs, 1);
        jackpotTimer_->onTimer = [this] { stopJackpotAnimation(); };
    }
    jackpotTimer_->reset();
    jackpotTimer_->start();
}

void MachineScreen::stopJackpotAnimation() {
    if (jackpotTimer_) jackpotTimer_->reset();
    for (auto* l : ui_.jackpotWinLight) {
        l->stop();
        l->visible = false;
    }
}

void MachineScreen::countWin(double amount) { countTicks(amount, PendingItem::None); }

void MachineScreen::countOutcome(double amount, PendingItem item) { countTicks(amount, item); }

void MachineScreen::countTicks(double amount, PendingItem item) {
    // Credits are whole, non-negative amounts; anything else counts as nothing.
    if (!std::isfinite(amount) || amount < 0) amount = 0;
    winMoney = amount;
    runtime().after(T.countTickMs, *this, [this, amount, item] {
        winMoneyAnim += std::ceil(amount / T.countTicks);
        ui_.winText->setText(formatNumber(winMoneyAnim));
        ui_.creditText->setText(formatNumber(balance() + winMoneyAnim));
        if (winMoneyAnim < amount) {
            countTicks(amount, item);
        } else {
            paying_ = item;
            countOver(amount);
        }
    });
}

void MachineScreen::countOver(double amount) {
    // The multiplier shown is cleared; the streak moves.
    ui_.singleMulVal->setText("");
    if (auto* label = tryFind("singleMulLabel")) label->visible = false;
    checkSpinStreak();
    // The counted amount is shown and credited.
    winMoneyAnim = amount;
    ui_.winText->setText(formatNumber(amount));
    // The item this count pays leaves the record in the same save as its credits.
    clearPaid(host_.record(), runtime().services().ledger, std::exchange(paying_, PendingItem::None), amount);
    credits().add("countOver", amount);
    saveRecord();
    ui_.creditText->setText(formatNumber(balance()));
    // Reel 3 on the wheel's trigger stop starts the wheel (its stop is used up).
    if (stops_[2] == def_.wheelTriggerStop) {
        stops_[2] = kNoStop;
        activateSpinWheel();
    } else {
        enableButton();
    }
    // The count sound ends with the count.
    if (amount > 0) {
        if (winCountChannel) {
            winCountChannel->onComplete = nullptr;
            winCountChannel->stop();
            winCountChannel.reset();
        }
        play("winEndSnd");
    }
    // A balance of 3 or less brings the gift; the first count-over of the screen asks for the rate prompt.
    if (balance() <= 3) host_.openMessageBox();
    totalSpin += 1;
    if (totalSpin == 1) host_.openRatePage();
}

void MachineScreen::replayWin() {
    // One count loop at a time: a loop that nobody holds any more could never be stopped.
    if (winCountChannel) {
        winCountChannel->onComplete = nullptr;
        winCountChannel->stop();
    }
    winCountChannel.reset();
    auto* a = runtime().services().audio;
    if (!a) return;
    winCountChannel = a->play("winCountSnd");
    if (winCountChannel) winCountChannel->onComplete = guard([this] { replayWin(); });
}

void MachineScreen::activateSpinWheel() { spinWheelStart(*this); }

void MachineScreen::spinOver() { spinWheelOver(*this); }

void MachineScreen::removeSpinWheel(double multiple) { spinWheelPrize(*this, multiple); }
