// The machine screen's keys (see Keys.h).
#include "engine/Keys.h"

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

} // namespace

bool pressMachineKey(MachineScreen& screen, const std::string& key) {
    vel::DisplayObject* button = buttonFor(screen, key);
    if (!button || !button->onClick || !button->onStage()) return false;
    // The same hit test a finger's tap at the button's centre goes through.
    double sx = 0, sy = 0;
    button->stageCentre(sx, sy);
    vel::DisplayObject* hit = screen.runtime().hitTest(sx, sy);
    if (!inside(hit, button)) return false;
    vel::PointerEvent ev{sx, sy, hit, button};
    auto handler = button->onClick;  // the handler may replace itself
    handler(ev);
    return true;
}
