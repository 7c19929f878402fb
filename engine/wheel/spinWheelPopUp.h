// The bonus wheel's prize pop-up: counts the prize up in `wheelBonus` (ten 100 ms ticks) and
// hands it to its machine screen when `collectBtn` is pressed, also during the count-up.
#pragma once
#include <memory>

#include "platform/DisplayObject.h"
#include "platform/Timer.h"

class MachineScreen;

class spinWheelPopUp : public vel::DisplayObject {
public:
    static constexpr double kTickMs = 100;
    static constexpr int kTicks = 10;

    // Loads assets/layouts/spinWheelPopUp.json and starts counting `prize` credits up.
    spinWheelPopUp(MachineScreen& screen, double prize);
    ~spinWheelPopUp() override;

    double prize() const { return prize_; }
    double shown() const { return running_; }
    bool counting() const { return countTimer_ && countTimer_->running(); }
    // collectBtn: counts the whole prize into the balance, removes the pop-up, shows the interstitial.
    void collect();
    // Says how the prize is made, "40X × 3": the segment's multiple and the bet it pays at
    // (`prizeSum`; a layout without it shows nothing).
    void showSum(double multiple, double bet);

    vel::DisplayObject* wheelBonus = nullptr;
    vel::DisplayObject* collectBtn = nullptr;

private:
    MachineScreen* screen_;
    double prize_;
    double running_ = 0;
    bool collected_ = false;
    std::unique_ptr<vel::Timer> countTimer_;
};
