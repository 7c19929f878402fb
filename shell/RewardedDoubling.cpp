// The rewarded doubling: a machine's video button asks for a rewarded video; a video watched to its
// reward doubles the pay of every spin, on any machine, for the next 60 one-second ticks, with the
// countdown on the machine that asked. Also the toast shown when no video is ready.
#include "shell/RewardedDoubling.h"

#include <memory>

#include "engine/MachineScreen.h"
#include "platform/NumberFormat.h"
#include "platform/Runtime.h"
#include "shell/Main.h"

namespace {

constexpr double kDoublingValue = 4999;  // what the machines pass for a video watched to its reward
constexpr double kDoublingTicks = 60;
constexpr double kTickMs = 1000;
constexpr double kToastX = 1708.0 / 2, kToastY = 700;
constexpr double kToastMs = 2500;

// Shows or hides the doubling display of a machine, and the video button the other way round.
void showCountdown(MachineScreen* machine, bool on) {
    if (!machine) return;  // the machine that asked was closed: the ticks go on without a display
    auto& ui = machine->ui();
    if (ui.timerDisp) ui.timerDisp->visible = on;
    if (ui.buttonCont.videoBtn) ui.buttonCont.videoBtn->visible = !on;
}

void writeCountdown(MachineScreen* machine, double secondsLeft) {
    if (machine && machine->ui().doubleTimeLeftText)
        machine->ui().doubleTimeLeftText->setText(vel::formatNumber(secondsLeft) + " Sec");
}

}  // namespace

RewardedDoubling::RewardedDoubling(vel::Runtime& rt) : timer_(rt, kTickMs, 0) {
    // The timer is this object's own member: it never fires once this is gone.
    timer_.onTimer = [this] { tick(); };
}

void RewardedDoubling::videoFinished(double value) {
    if (value != kDoublingValue) return;  // closed before its reward
    active_ = true;
    secondsLeft_ = kDoublingTicks;
    showCountdown(machine_, true);
    writeCountdown(machine_, secondsLeft_);
    // A running ticker keeps its rhythm; only the time left starts again.
    if (!timer_.running()) timer_.start();
}

void RewardedDoubling::tick() {
    secondsLeft_ -= 1;
    active_ = true;
    writeCountdown(machine_, secondsLeft_);
    if (secondsLeft_ > 0) return;
    showCountdown(machine_, false);
    active_ = false;
    timer_.reset();
}

void Main::displayIncentivizedAd(double before, double after, MachineScreen* machine) {
    doubling_.askedBy(machine);
    ads_.showVideo(before, after, machine);
}

void Main::onVideoAdFinished(double value) { doubling_.videoFinished(value); }

void Main::showToast() {
    auto toast = runtime().loadLayout("noVideoToast");
    toast->x = kToastX;
    toast->y = kToastY;
    toast->input = false;
    vel::DisplayObject* shown = add(std::move(toast));
    if (auto* audio = runtime().services().audio) audio->play("noticeSnd");
    // Each toast has its own life; the shell owns the timer, the toast's guard keeps it from
    // touching a toast that is already gone.
    runtime().after(kToastMs, *this, shown->guard([shown] { shown->removeFromParent(); }));
}
