// The machine screen's keys (see Keys.h).
#include "engine/Keys.h"

#include "engine/AutoSpin.h"
#include "engine/MachineScreen.h"
#include "platform/Runtime.h"

namespace {

vel::DisplayObject* buttonFor(MachineScreen& screen, const std::string& key) {
    const auto& buttons = screen.ui().buttonCont;
    if (key == " " || key == "Enter") return buttons.spinBtn;
    if (key == "ArrowUp") return buttons.betOneBtn;
    if (key == "ArrowDown") return buttons.betOneMinusBtn;
    return nullptr;
}

bool inside(const vel::DisplayObject* hit, const vel::DisplayObject* button) {
    for (; hit; hit = hit->parent())
        if (hit == button) return true;
    return false;
}

// The same hit test a finger's tap at the button's centre goes through.
bool reachable(MachineScreen& screen, const vel::DisplayObject* button) {
    if (!button->onStage()) return false;
    double sx = 0, sy = 0;
    button->stageCentre(sx, sy);
    return inside(screen.runtime().hitTest(sx, sy), button);
}

}  // namespace

bool pressMachineKey(MachineScreen& screen, const std::string& key) {
    // The autospin key starts a run where SPIN could be pressed, and ends one as the stop button does.
    if (key == "s" || key == "S") {
        AutoSpin& autoSpin = screen.autoSpin();
        vel::DisplayObject* shown =
            autoSpin.running() ? screen.ui().buttonCont.spinStopBtn : screen.ui().buttonCont.spinBtn;
        if (!reachable(screen, shown)) return false;
        if (autoSpin.running())
            screen.disableAutoSpin();
        else
            autoSpin.start();
        return true;
    }
    vel::DisplayObject* button = buttonFor(screen, key);
    if (!button || !button->onClick || !reachable(screen, button)) return false;
    double sx = 0, sy = 0;
    button->stageCentre(sx, sy);
    vel::PointerEvent ev{sx, sy, screen.runtime().hitTest(sx, sy), button};
    auto handler = button->onClick;  // the handler may replace itself
    handler(ev);
    return true;
}
