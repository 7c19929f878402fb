/*
 * Shows a win as an overlay that moves through counting, finished and closed. A ticker drives step
 * until the time is up, finish then writes the exact amount and starts the hold, and the hold or a
 * tap leads to close. The ended_ and closed_ flags let these paths meet without running a stage
 * twice. The screen holds a plain pointer to the overlay, which onClosed clears.
 */
#include "engine/BigWinCelebration.h"

#include <algorithm>
#include <cmath>

#include "engine/MachineScreen.h"
#include "platform/NumberFormat.h"
#include "platform/Runtime.h"

// A pay of 300 at a bet of 10 passes 100 and 250 but not 500, so the tier is 1. The negated test
// also turns away a NaN bet.
int winTierFor(double pay, double bet) {
    if (!(bet > 0) || !std::isfinite(pay)) return -1;
    int tier = -1;
    for (size_t i = 0; i < kWinTiers.size(); ++i)
        if (pay >= kWinTiers[i].minBets * bet) tier = int(i);
    return tier;
}

bigWinCelebration::bigWinCelebration(vel::Runtime& rt, int tier, double amount)
    : vel::DisplayObject(rt, "bigWinCelebration"),
      tier_(std::clamp(tier, 0, int(kWinTiers.size()) - 1)),
      amount_(std::isfinite(amount) && amount > 0 ? amount : 0),
      ticker_(rt, kFrameMs),
      hold_(rt, kHoldMs, 1) {
    rt.loadLayoutInto(*this, "bigWinCelebration");
    amountText_ = &find("amount");
    hint_ = &find("hint");
    find("title").gotoAndStop(kWinTiers[size_t(tier_)].label);
    amountText_->setText("0");
    find("veil").onClick = guard([this](vel::PointerEvent&) { tap(); });
    ticker_.onTimer = [this] { step(); };
    hold_.onTimer = [this] { close(); };
}

bigWinCelebration::~bigWinCelebration() {
    // The callback is registered with the runtime and captures this, so it must not outlive the
    // object; 0 means it was never added.
    if (frameCallback_) runtime().removeFrameCallback(frameCallback_);
}

void bigWinCelebration::onAddedToStage() {
    startedAt_ = runtime().now();
    ticker_.start();
    // Over the whole stage: an overlay the screen opens meanwhile (a level-up message, the streak
    // boxes) waits beneath it until it closes.
    frameCallback_ = runtime().addFrameCallback(guard([this] {
        auto* p = parent();
        if (p && p->numChildren() && p->childAt(p->numChildren() - 1) != this) p->bringToFront(this);
    }));
    // The title springs in; the rays turn slowly for as long as it is up.
    auto& title = find("title");
    title.scaleX = title.scaleY = 0.3;
    title.tween(0.6, vel::TweenProps{.scaleX = 1, .scaleY = 1}, {.ease = vel::Ease::BackOut});
    find("rays").tween(12, vel::TweenProps{.rotation = 360}, {.ease = vel::Ease::Linear, .repeat = -1});
    if (auto* a = runtime().services().audio) a->play(kWinTiers[size_t(tier_)].fanfare);
}

void bigWinCelebration::step() {
    const double seconds = kWinTiers[size_t(tier_)].countSeconds;
    const double p = std::min(1.0, (runtime().now() - startedAt_) / (seconds * 1000));
    // Quick at first, slowing towards the end, as a counter that is running out of coins.
    const double eased = 1 - (1 - p) * (1 - p);
    shown_ = std::floor(amount_ * eased);
    amountText_->setText(vel::formatEnUs(shown_));
    if (p >= 1) finish();
}

void bigWinCelebration::finish() {
    if (ended_) return;
    ended_ = true;
    ticker_.stop();
    shown_ = amount_;
    amountText_->setText(vel::formatEnUs(amount_));
    hint_->setText("TAP TO CONTINUE");
    auto& title = find("title");
    title.tween(0.3, vel::TweenProps{.scaleX = 1.12, .scaleY = 1.12}, {.repeat = 1, .yoyo = true});
    hold_.start();
}

void bigWinCelebration::tap() {
    if (!ended_)
        finish();
    else
        close();
}

void bigWinCelebration::close() {
    if (closed_) return;
    closed_ = true;
    ticker_.stop();
    hold_.stop();
    // Taken into a local first, so nothing of this object is used once it has left its parent.
    auto done = std::move(onClosed);
    removeFromParent();
    if (done) done();
}

// ---- the machine screen's side ---------------------------------------------------------------------

void MachineScreen::celebrate(double pay) {
    const int tier = winTierFor(pay, betMoney);
    if (tier < 0) return;
    // The old overlay closes before the new one is stored, because its onClosed sets celebration_
    // to null and would otherwise wipe the new pointer.
    if (celebration_) celebration_->close();
    auto c = std::make_unique<bigWinCelebration>(runtime(), tier, pay);
    c->onClosed = guard([this] { celebration_ = nullptr; });
    celebration_ = add(std::move(c));
    // Tier 0 leaves an autospin run going, and it waits for the overlay to close; from 25 bets up
    // the run ends.
    if (tier >= kAutoSpinStopTier) disableAutoSpin();
}
