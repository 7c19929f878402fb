// The streak mini-game's overlays and the machine screen's side of it: the streak count, the pick,
// and the congratulations page. Applying the multiplier is part of the evaluation (SpinCycle.cpp).
#include "engine/miniGame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/MachineScreen.h"
#include "platform/NumberFormat.h"
#include "platform/Runtime.h"

double drawStreakMultiplier(double r) { return 2.0 * std::clamp(std::ceil(10 * r), 1.0, 10.0); }

miniGame::miniGame(MachineScreen& screen) : vel::DisplayObject(screen.runtime(), "miniGame") {
    runtime().loadLayoutInto(*this, "miniGame");
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i] = &find("box" + std::to_string(i + 1));
        // All six behave alike: the value is drawn at the press.
        boxes[i]->onClick = screen.guard([this, &screen, i](vel::PointerEvent&) {
            if (picked < 0) picked = int(i);
            screen.openMultiplier();
        });
    }
}

congratsPageMc::congratsPageMc(MachineScreen& screen, double multiplier)
    : vel::DisplayObject(screen.runtime(), "congratsPageMc") {
    runtime().loadLayoutInto(*this, "congratsPageMc");
    multiVal = &find("multiVal");
    thankYou = &find("thankYou");
    multiVal->setText(vel::formatNumber(multiplier) + "x");
    thankYou->onClick = screen.guard([&screen](vel::PointerEvent&) { screen.removeCongo(); });
    revealBoxes(-1, multiplier);
}

namespace {
constexpr vel::ColorTransform kDimmed{0.45, 0.45, 0.45, 0, 0, 0};
}  // namespace

void congratsPageMc::revealBoxes(int picked, double multiplier) {
    auto* row = tryFind("reveal");
    if (!row) return;
    row->visible = picked >= 0 && picked < 6;
    if (!row->visible) return;
    auto& decorative = runtime().decorative();
    for (int i = 0; i < 6; ++i) {
        auto* box = row->tryFind("box" + std::to_string(i + 1));
        if (!box) continue;
        const bool mine = i == picked;
        const double shown = mine ? multiplier : drawStreakMultiplier(decorative.next());
        // Every box stands open on its multiplier (a closed one would show its "?" under the value);
        // the others are darkened, solid, so the reels do not show through them.
        box->find("closed").visible = false;
        box->find("open").visible = true;
        box->find("value").setText(vel::formatNumber(shown) + "x");
        if (!mine) box->tint = kDimmed;
        if (mine) {
            // The opened box springs up a little.
            box->pivotX = 70;
            box->pivotY = 70;
            box->x += 70;
            box->y += 70;
            box->scaleX = box->scaleY = 0.8;
            box->tween(0.4, vel::TweenProps{.scaleX = 1.15, .scaleY = 1.15}, {.ease = vel::Ease::BackOut});
        }
    }
}

// ---- the machine screen's side -----------------------------------------------------------------

void MachineScreen::checkSpinStreak() {
    if (host_.addCountOver() % 25 != 0) {
        updateDiamond();
        return;
    }
    // Every 25th count-over of the run opens the pick-a-box overlay instead of adding diamonds;
    // one is enough when a box is still waiting on this screen.
    if (miniGamePage) return;
    host_.adForMini(false);
    miniGamePage = add(std::make_unique<miniGame>(*this));
}

void MachineScreen::openMultiplier() {
    if (!miniGamePage) return;  // one pick per overlay, however fast the boxes are pressed
    const int picked = static_cast<miniGame*>(miniGamePage)->picked;
    // The boxes go.
    miniGamePage->removeFromParent();
    miniGamePage = nullptr;
    // The multiplier is drawn and armed for the next spin.
    armSingleMultiplier(drawStreakMultiplier(runtime().rules().next()));
    play("boxPickSnd");
    // The congratulations show it.
    if (congoPage) congoPage->removeFromParent();
    auto congrats = std::make_unique<congratsPageMc>(*this, singleMultiplierVal);
    congrats->revealBoxes(picked, singleMultiplierVal);
    congoPage = add(std::move(congrats));
    play("boxRevealSnd");
}

void MachineScreen::removeCongo() {
    if (!congoPage) return;
    congoPage->removeFromParent();
    congoPage = nullptr;
    host_.adForMini(true);
    ui_.singleMulVal->setText("x" + vel::formatNumber(singleMultiplierVal));
    if (auto* label = tryFind("singleMulLabel")) label->visible = true;
    if (controlsEnabled()) host_.controlsLive();
}
