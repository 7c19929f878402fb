// The hourly bonus of the lobby: the countdown and collect states of hourlyBonusMc with its bounce,
// the collect with its ten flying coins, the next bonus moment (stored in lastPlayed), the reminder
// notification, and the per-frame count-up of the credits with its looping sound.
//
// A collect is credited exactly once: the amount not yet counted is stored with the record
// ("bonusPending") in the same save as each step, and a run that ends before the count-up is over
// credits the rest at its next start (creditPendingBonus).
#include "shell/Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Ledger.h"
#include "shell/Lobby.h"

namespace {

constexpr double kBonus = 500;
constexpr int64_t kHourMs = 60 * 60 * 1000;
constexpr int64_t kMinuteMs = 60 * 1000;
constexpr int64_t kDayMs = 24 * kHourMs;
constexpr int kCoins = 10;
constexpr const char* kPendingKey = "bonusPending";

// Remaining amount at least .. step (the table ends with an unbounded row).
struct StepRow {
    double from, step;
};
constexpr StepRow kSteps[] = {
    {100000000, 10000000}, {10000000, 5000000}, {1000000, 100000}, {100000, 50000}, {50000, 10000}, {10000, 5000},
    {5000, 2500},          {2500, 1000},        {1000, 500},       {500, 250},      {100, 100},     {1, 50},
};

std::string twoDigits(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02.0f", v);
    return buf;
}

} // namespace

double Main::countStep(double remaining) {
    for (const StepRow& row : kSteps)
        if (remaining >= row.from) return row.step;
    return 0;
}

// ------------------------------------------------------------------------------------------------
// Lobby entry and the countdown

void Main::checkHourlyBonus() {
    if (!lobbyPage) return;
    vel::DisplayObject& mc = *lobbyPage->hourlyBonusMc;
    if (!record_.dateTime("lastPlayed")) {
        showCollectState();  // the first bonus is due at once
        return;
    }
    mc.visible = false;
    calculateTimeLeft();
}

void Main::calculateTimeLeft() {
    if (auto t = record_.dateTime("lastPlayed")) targetDate = *t;
    if (!timerLeft.onTimer) timerLeft.onTimer = guard([this] { hourlyTick(); });
    timerLeft.start();  // one ticker for the run: starting it while it runs changes nothing
}

void Main::hourlyTick() {
    if (!lobbyPage) return;  // a machine is open: the next lobby brings the element up to date
    vel::DisplayObject& mc = *lobbyPage->hourlyBonusMc;
    const double secondsLeft = double(targetDate.ms - runtime().dateTime().ms) / 1000.0;
    if (secondsLeft > 0) {
        mc.gotoAndStop(1);
        mc.visible = true;
        if (auto* text = mc.tryFind("bonusTimeLeft"))
            text->setText(twoDigits(std::floor(secondsLeft / 60)) + " : " + twoDigits(std::floor(std::fmod(secondsLeft, 60))));
        return;
    }
    timerLeft.stop();
    showCollectState();
}

void Main::showCollectState() {
    vel::DisplayObject& mc = *lobbyPage->hourlyBonusMc;
    mc.gotoAndStop(2);
    mc.visible = true;
    mc.input = true;
    if (auto* btn = mc.tryFind("collectBtn"))
        btn->onClick = lobbyPage->guard([this](vel::PointerEvent&) { collectHourlyBonus(); });
    bounceHourlyBonusMc();
}

void Main::bounceHourlyBonusMc() {
    if (!lobbyPage) return;
    vel::DisplayObject& mc = *lobbyPage->hourlyBonusMc;
    if (mc.currentState() != 2) return;
    vel::TweenOptions grow;
    grow.ease = vel::Ease::BackOut;
    mc.tween(0.5, {.scaleX = 1.1, .scaleY = 1.1}, grow);
    // The tween belongs to the lobby's element and dies with it.
    mc.tween(0.5, {.scaleX = 1, .scaleY = 1},
             {.ease = vel::Ease::BounceOut, .delay = 1.0, .onComplete = [this] { bounceHourlyBonusMc(); }});
}

// ------------------------------------------------------------------------------------------------
// The collect

void Main::collectHourlyBonus() {
    if (!lobbyPage) return;
    vel::DisplayObject& mc = *lobbyPage->hourlyBonusMc;
    if (!mc.input || mc.currentState() != 2) return;  // one collect per due bonus
    mc.input = false;
    bonusAmountWon += kBonus;
    mc.gotoAndStop(1);
    createCoinAnimation(mc.x, mc.y);
    // The pending amount is saved together with the next bonus moment.
    record_.set(kPendingKey, bonusAmountWon);
    setTimeLeftForBonus();
    mc.visible = false;
    calculateTimeLeft();
    const auto status = record_.boolean("notificationStatus");
    if (!status || *status) scheduleHoulyNotification();
}

void Main::setTimeLeftForBonus() {
    int64_t t = runtime().dateTime().ms + kHourMs;
    t -= ((t % kMinuteMs) + kMinuteMs) % kMinuteMs;  // seconds and milliseconds to 0
    targetDate = vel::DateTime{t};
    record_.set("lastPlayed", targetDate);
    saveRecord();
}

void Main::scheduleHoulyNotification() {
    if (!notificationsAvailable_) return;
    runtime().services().notifications->scheduleRepeating(
        DAILY_NOTIFICATION_ID, vel::DateTime{runtime().dateTime().ms + kHourMs}, kDayMs, "Velmora",
        "Hourly Bonus ready! Collect Now", "Play Now", "{\"coins\":2}");
}

// ------------------------------------------------------------------------------------------------
// The coin flight (coins lie on the shell, above the lobby or a machine opened meanwhile)

void Main::createCoinAnimation(double startX, double startY) {
    double toX = 0, toY = 0;
    if (lobbyPage) {
        toX = lobbyPage->totalCredits->x;
        toY = lobbyPage->totalCredits->y;
    }
    if (auto* audio = runtime().services().audio) audio->play("coinFlightSnd");
    coinTimer_ = std::make_unique<vel::Timer>(runtime(), 100, kCoins);
    coinTimer_->onTimer = [this, startX, startY, toX, toY] {
        const int n = coinTimer_->currentCount() - 1;
        std::unique_ptr<vel::DisplayObject> made;
        try {
            made = runtime().loadLayout("coinNew");
        } catch (const std::exception& e) {
            log(std::string("coin: ") + e.what());
            made = std::make_unique<vel::DisplayObject>(runtime(), "coinNew");
        }
        vel::DisplayObject* coin = add(std::move(made));
        coin->x = startX;
        coin->y = startY;
        coin->input = false;
        coin->tween(1.0, {.y = toY, .scaleX = 0.6, .scaleY = 0.6});
        coin->tween(0.5, {.x = toX / 2});
        coin->tween(0.5, {.x = toX}, {.delay = 0.55, .onComplete = [this, coin, n] {
                                          coin->removeFromParent();
                                          removeCoin(n);
                                      }});
    };
    coinTimer_->start();
}

void Main::removeCoin(int index) {
    if (index == kCoins - 1) coinAnimationFinished();
}

void Main::coinAnimationFinished() {
    if (!countChannel_ || !countChannel_->playing()) loopWin();
    if (countFrame_ == 0) {
        countStartFrame_ = runtime().frameCount();
        countFrame_ = runtime().addFrameCallback(*this, [this] { onEnterFrame(); });
    }
}

// ------------------------------------------------------------------------------------------------
// The count-up

void Main::loopWin() {
    auto* audio = runtime().services().audio;
    countChannel_ = audio ? audio->play("winCountSnd") : nullptr;
    if (countChannel_) countChannel_->onComplete = guard([this] { loopWin(); });
}

void Main::onEnterFrame() {
    if (runtime().frameCount() == countStartFrame_) return;  // steps start at the next frame
    if (bonusAmountWon >= 1) {
        // Never more than what remains.
        const double step = std::min(countStep(bonusAmountWon), bonusAmountWon);
        bonusAmountWon -= step;
        credits().add("hourlyBonus", step);
        saveBonusProgress();
        if (lobbyPage) lobbyPage->totalCredits->setText(formatNumber(credits().balance()));
        return;
    }
    runtime().removeFrameCallback(countFrame_);
    countFrame_ = 0;
    stopWinSound();
}

void Main::saveBonusProgress() {
    if (bonusAmountWon >= 1)
        record_.set(kPendingKey, bonusAmountWon);
    else
        record_.erase(kPendingKey);
    saveRecord();
}

void Main::stopWinSound() {
    if (!countChannel_) return;
    auto channel = std::move(countChannel_);
    channel->onComplete = nullptr;
    const bool wasPlaying = channel->playing();
    channel->stop();
    if (wasPlaying)
        if (auto* audio = runtime().services().audio) audio->play("winEndSnd");
}

void Main::creditPendingBonus() {
    if (!record_.has(kPendingKey)) return;
    const double pending = record_.number(kPendingKey).value_or(0);
    // Whole credits only; a damaged value is dropped.
    if (std::isfinite(pending) && pending >= 1 && pending <= 1e9) {
        credits().add("hourlyBonusPending", std::floor(pending));
        log("hourly bonus: " + formatNumber(std::floor(pending)) + " credits of the last run counted in");
    }
    record_.erase(kPendingKey);
    saveRecord();
}
