#include "engine/AutoSpin.h"

#include "engine/BigWinCelebration.h"
#include "engine/MachineScreen.h"
#include "platform/Runtime.h"

AutoSpin::AutoSpin(MachineScreen& screen)
    : s_(screen), hold_(screen.runtime(), kHoldMs, 1), poll_(screen.runtime(), kPollMs) {
    hold_.onTimer = [this] { start(); };
    poll_.onTimer = [this] { tick(); };
}

void AutoSpin::wire() {
    auto* spin = s_.ui().buttonCont.spinBtn;
    spin->onPress = s_.guard([this](vel::PointerEvent&) {
        hold_.reset();
        hold_.start();
    });
    spin->onRelease = s_.guard([this](vel::PointerEvent&) { hold_.reset(); });
}

bool AutoSpin::start() {
    hold_.reset();
    if (running_ || !s_.controlsEnabled() || s_.reelsTurning()) return false;
    running_ = true;
    s_.ui().buttonCont.spinBtn->visible = false;
    s_.ui().buttonCont.spinStopBtn->visible = true;
    readySince_ = -1;
    poll_.start();
    // The first spin of the run goes at once: the player has held SPIN long enough.
    if (!mustStop()) s_.moveReel();
    return true;
}

void AutoSpin::stop() { s_.disableAutoSpin(); }

void AutoSpin::halt() {
    running_ = false;
    poll_.reset();
    hold_.reset();
    readySince_ = -1;
}

bool AutoSpin::stopButtonReachable() const {
    auto* b = s_.ui().buttonCont.spinStopBtn;
    if (!b->onStage() || !b->visible) return false;
    double x = 0, y = 0;
    b->stageCentre(x, y);
    for (auto* hit = s_.runtime().hitTest(x, y); hit; hit = hit->parent())
        if (hit == b) return true;
    return false;
}

bool AutoSpin::mustStop() const {
    if (!s_.onStage()) return true;
    if (s_.levelUpMessage() || s_.miniGameOverlay() || s_.congratsOverlay() || s_.payChart() || s_.donGame() ||
        s_.wheelPrizePopUp() || s_.wheelTurning())
        return true;
    // A celebration waits; any other overlay over the controls ends the run.
    if (s_.celebration()) return false;
    return !stopButtonReachable();
}

void AutoSpin::tick() {
    if (!running_) return;
    if (mustStop()) {
        stop();
        return;
    }
    if (s_.celebration() || !s_.controlsEnabled() || s_.reelsTurning()) {
        readySince_ = -1;
        return;
    }
    const double now = s_.runtime().now();
    if (readySince_ < 0) readySince_ = now;
    if (now - readySince_ < kPauseMs) return;
    // Never a spin the balance cannot cover (a tap would lower the bet; a run ends instead).
    if (PlayerCredits(s_.host().record(), nullptr).balance() < s_.bet()) {
        stop();
        return;
    }
    readySince_ = -1;
    s_.moveReel();
}
