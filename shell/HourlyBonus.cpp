// The hourly bonus of the lobby: the countdown and collect states of hourlyBonusMc with its bounce,
// the collect with its ten flying coins, the next bonus moment (stored in lastPlayed), the reminder
// notification, and the per-frame count-up of the credits with its looping sound.
//
// A collect is credited exactly once: the amount not yet counted is stored with the record
// ("bonusPending") in the same save as each step, and a run that ends before the count-up is over
// credits the rest at its next start (creditPendingBonus).
#include "shell/HourlyBonus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/PlayerCredits.h"
#include "platform/Ledger.h"
#include "platform/Runtime.h"
#include "shell/Lobby.h"
#include "shell/Main.h"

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
// clang-format off
constexpr StepRow kSteps[] = {
    {100000000, 10000000}, {10000000, 5000000}, {1000000, 100000}, {100000, 50000}, {50000, 10000}, {10000, 5000},
    {5000, 2500},          {2500, 1000},        {1000, 500},       {500, 250},      {100, 100},     {1, 50},
};
// clang-format on

std::string twoDigits(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02.0f", v);
    return buf;
}

}  // namespace

HourlyBonus::HourlyBonus(Main& shell) : shell_(shell), ticker_(shell.runtime(), 1000, 0) {}

HourlyBonus::~HourlyBonus() = default;

PlayerCredits HourlyBonus::credits() const { return shell_.player().credits(); }

void HourlyBonus::log(const std::string& line) const {
    if (auto* l = shell_.runtime().services().log) l->line(line);
}

void HourlyBonus::countIn(double amount) {
    uncounted_ += amount;
    coinAnimationFinished();
}

double HourlyBonus::countStep(double remaining) {
    for (const StepRow& row : kSteps)
        if (remaining >= row.from) return row.step;
    return 0;
}

// ------------------------------------------------------------------------------------------------
// Lobby entry and the countdown

void HourlyBonus::checkHourlyBonus() {
    if (!shell_.lobbyPage()) return;
    vel::DisplayObject& mc = *shell_.lobbyPage()->hourlyBonusMc;
    if (!shell_.player().nextBonusAt()) {
        showCollectState();  // the first bonus is due at once
        return;
    }
    mc.visible = false;
    calculateTimeLeft();
}

void HourlyBonus::calculateTimeLeft() {
    if (auto t = shell_.player().nextBonusAt()) targetDate_ = *t;
    if (!ticker_.onTimer) ticker_.onTimer = shell_.guard([this] { hourlyTick(); });
    ticker_.start();  // one ticker for the run: starting it while it runs changes nothing
}

void HourlyBonus::hourlyTick() {
    if (!shell_.lobbyPage()) return;  // a machine is open: the next lobby brings the element up to date
    vel::DisplayObject& mc = *shell_.lobbyPage()->hourlyBonusMc;
    const double secondsLeft = double(targetDate_.ms - shell_.runtime().dateTime().ms) / 1000.0;
    if (secondsLeft > 0) {
        mc.gotoAndStop(1);
        mc.visible = true;
        if (auto* text = mc.tryFind("bonusTimeLeft"))
            text->setText(twoDigits(std::floor(secondsLeft / 60)) + " : " +
                          twoDigits(std::floor(std::fmod(secondsLeft, 60))));
        return;
    }
    ticker_.stop();
    showCollectState();
}

void HourlyBonus::showCollectState() {
    vel::DisplayObject& mc = *shell_.lobbyPage()->hourlyBonusMc;
    mc.gotoAndStop(2);
    mc.visible = true;
    mc.input = true;
    if (auto* btn = mc.tryFind("collectBtn"))
        btn->onClick = shell_.lobbyPage()->guard([this](vel::PointerEvent&) { collectHourlyBonus(); });
    bounceHourlyBonusMc();
}

void HourlyBonus::bounceHourlyBonusMc() {
    if (!shell_.lobbyPage()) return;
    vel::DisplayObject& mc = *shell_.lobbyPage()->hourlyBonusMc;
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

void HourlyBonus::collectHourlyBonus() {
    if (!shell_.lobbyPage()) return;
    vel::DisplayObject& mc = *shell_.lobbyPage()->hourlyBonusMc;
    if (!mc.input || mc.currentState() != 2) return;  // one collect per due bonus
    mc.input = false;
    uncounted_ += kBonus;
    mc.gotoAndStop(1);
    createCoinAnimation(mc.x, mc.y);
    // The pending amount is saved together with the next bonus moment.
    shell_.record().set(kPendingKey, uncounted_);
    setTimeLeftForBonus();
    mc.visible = false;
    calculateTimeLeft();
    if (shell_.player().notificationsOn()) scheduleHoulyNotification();
}

void HourlyBonus::setTimeLeftForBonus() {
    int64_t t = shell_.runtime().dateTime().ms + kHourMs;
    t -= ((t % kMinuteMs) + kMinuteMs) % kMinuteMs;  // seconds and milliseconds to 0
    targetDate_ = vel::DateTime{t};
    shell_.player().setNextBonusAt(targetDate_);
    shell_.record().save();
}

void HourlyBonus::scheduleHoulyNotification() {
    if (!shell_.notificationsAvailable()) return;
    shell_.runtime().services().notifications->scheduleRepeating(
        Main::DAILY_NOTIFICATION_ID, vel::DateTime{shell_.runtime().dateTime().ms + kHourMs}, kDayMs, "Velmora",
        "Hourly Bonus ready! Collect Now", "Play Now", "{\"coins\":2}");
}

// ------------------------------------------------------------------------------------------------
// The coin flight (coins lie on the shell, above the lobby or a machine opened meanwhile)

void HourlyBonus::createCoinAnimation(double startX, double startY) {
    double toX = 0, toY = 0;
    if (shell_.lobbyPage()) {
        toX = shell_.lobbyPage()->totalCredits->x;
        toY = shell_.lobbyPage()->totalCredits->y;
    }
    if (auto* audio = shell_.runtime().services().audio) audio->play("coinFlightSnd");
    coinTimer_ = std::make_unique<vel::Timer>(shell_.runtime(), 100, kCoins);
    coinTimer_->onTimer = [this, startX, startY, toX, toY] {
        const int n = coinTimer_->currentCount() - 1;
        std::unique_ptr<vel::DisplayObject> made;
        try {
            made = shell_.runtime().loadLayout("coinNew");
        } catch (const std::exception& e) {
            log(std::string("coin: ") + e.what());
            made = std::make_unique<vel::DisplayObject>(shell_.runtime(), "coinNew");
        }
        vel::DisplayObject* coin = shell_.add(std::move(made));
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

void HourlyBonus::removeCoin(int index) {
    if (index == kCoins - 1) coinAnimationFinished();
}

void HourlyBonus::coinAnimationFinished() {
    if (!countChannel_ || !countChannel_->playing()) loopWin();
    if (countFrame_ == 0) {
        countStartFrame_ = shell_.runtime().frameCount();
        countFrame_ = shell_.runtime().addFrameCallback(shell_, [this] { onEnterFrame(); });
    }
}

// ------------------------------------------------------------------------------------------------
// The count-up

void HourlyBonus::loopWin() {
    auto* audio = shell_.runtime().services().audio;
    countChannel_ = audio ? audio->play("winCountSnd") : nullptr;
    if (countChannel_) countChannel_->onComplete = shell_.guard([this] { loopWin(); });
}

void HourlyBonus::onEnterFrame() {
    if (shell_.runtime().frameCount() == countStartFrame_) return;  // steps start at the next frame
    if (uncounted_ >= 1) {
        // Never more than what remains.
        const double step = std::min(countStep(uncounted_), uncounted_);
        uncounted_ -= step;
        credits().add("hourlyBonus", step);
        saveBonusProgress();
        if (shell_.lobbyPage()) shell_.lobbyPage()->totalCredits->setText(Main::formatNumber(credits().balance()));
        return;
    }
    shell_.runtime().removeFrameCallback(countFrame_);
    countFrame_ = 0;
    stopWinSound();
}

void HourlyBonus::saveBonusProgress() {
    if (uncounted_ >= 1)
        shell_.record().set(kPendingKey, uncounted_);
    else
        shell_.record().erase(kPendingKey);
    shell_.record().save();
}

void HourlyBonus::stopWinSound() {
    if (!countChannel_) return;
    auto channel = std::move(countChannel_);
    channel->onComplete = nullptr;
    const bool wasPlaying = channel->playing();
    channel->stop();
    if (wasPlaying)
        if (auto* audio = shell_.runtime().services().audio) audio->play("winEndSnd");
}

void HourlyBonus::creditPendingBonus() {
    if (!shell_.record().has(kPendingKey)) return;
    const double pending = shell_.record().number(kPendingKey).value_or(0);
    // Whole credits only; a damaged value is dropped.
    if (std::isfinite(pending) && pending >= 1 && pending <= 1e9) {
        credits().add("hourlyBonusPending", std::floor(pending));
        log("hourly bonus: " + Main::formatNumber(std::floor(pending)) + " credits of the last run counted in");
    }
    shell_.record().erase(kPendingKey);
    shell_.record().save();
}
