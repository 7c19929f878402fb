/*
 * Carries a wheel prize from its count-up to its payout. The constructor starts a timer that only
 * raises the displayed figure, while collect(), wired to the button, hands the full prize_ to the
 * machine screen, so a press during the count-up loses nothing.
 */
#include "engine/wheel/spinWheelPopUp.h"

#include <cmath>

#include "engine/MachineScreen.h"
#include "platform/Runtime.h"

spinWheelPopUp::spinWheelPopUp(MachineScreen& screen, double prize)
    : vel::DisplayObject(screen.runtime(), "spinWheelPopUp"), screen_(&screen), prize_(prize) {
    runtime().loadLayoutInto(*this, "spinWheelPopUp");
    wheelBonus = &find("wheelBonus");
    collectBtn = &find("collectBtn");
    wheelBonus->setText(MachineScreen::formatNumber(0));
    // The count-up: ten ticks of prize / 10, then the prize itself.
    countTimer_ = std::make_unique<vel::Timer>(runtime(), kTickMs, kTicks);
    countTimer_->onTimer = [this] {
        // Rounding down applies to the text alone: a prize of 25 adds 2.5 per tick and shows 2, 5,
        // 7, 10 and so on.
        running_ += prize_ / kTicks;
        wheelBonus->setText(MachineScreen::formatNumber(std::floor(running_)));
    };
    countTimer_->onComplete = [this] {
        running_ = prize_;
        wheelBonus->setText(MachineScreen::formatNumber(prize_));
    };
    countTimer_->start();
    collectBtn->onClick = guard([this](vel::PointerEvent&) { collect(); });
}

spinWheelPopUp::~spinWheelPopUp() = default;

void spinWheelPopUp::showSum(double multiple, double bet) {
    if (auto* sum = tryFind("prizeSum"))
        sum->setText(vel::formatNumber(multiple) + "X \u00D7 BET " + MachineScreen::formatBet(bet));
}

void spinWheelPopUp::collect() {
    // One prize per pop-up, however fast the button is pressed.
    if (collected_) return;
    collected_ = true;
    collectBtn->onClick = nullptr;
    countTimer_->stop();
    // Keeps the screen in a local, so the call after removeFromParent() reads no member of this
    // pop-up.
    MachineScreen& s = *screen_;
    s.countOutcome(prize_, PendingItem::Wheel);
    s.replayWin();
    if (s.spinPopUpPage == this) s.spinPopUpPage = nullptr;
    removeFromParent();
    s.host().showInterAds();
}
