// Levels on a machine: diamonds for each count-over, the level bar and its ui_.animation, the level-up
// message and its reward.
#include "engine/MachineScreen.h"

#include <cmath>
#include <memory>

#include "engine/LevelUpMsg.h"
#include "machines/Levels.h"
#include "machines/SpinTimeline.h"
#include "platform/NumberFormat.h"
#include "platform/Runtime.h"

namespace {
const vel::SpinTimeline& T = vel::kSpinTimeline;
constexpr vel::Rgb kWhite = 0xFFFFFF;
constexpr vel::Rgb kLevelCyan = 1048575;  // 0x0FFFFF

// The level bar flashes in `tint`, then the tint is removed.
void flashLevelBar(vel::DisplayObject& bar, vel::Rgb tint) {
    vel::TweenProps on;
    on.tint = tint;
    bar.tween(T.levelFlashS, on);
    vel::TweenProps off;
    off.removeTint = true;
    bar.tween(T.levelUntintS, off, {.delay = T.levelFlashS});
}
}  // namespace

double MachineScreen::diamondsForBet(double bet) {
    static constexpr double bounds[] = {50, 100, 500, 1000, 5000, 10000, 25000, 50000, 100000, 150000, 250000};
    for (size_t i = 0; i < std::size(bounds); ++i)
        if (bet < bounds[i]) return double(i + 1);
    return 12;
}

void MachineScreen::updateDiamond() {
    double d = progress().diamonds() + diamondsForBet(betMoney);
    progress().setDiamonds(d);
    saveRecord();
    updateLevel(true);
}

namespace {
// The level's figures over the bar, "diamonds / needed", where the layout has room for them.
void showLevelFigures(vel::DisplayObject& screen, double diamond, double needed) {
    if (auto* t = screen.tryFind("levelBarText"))
        t->setText(vel::formatEnUs(diamond) + " / " + vel::formatEnUs(needed));
}
}  // namespace

void MachineScreen::updateLevel(bool animate) {
    auto& rec = host_.record();
    double diamond = PlayerProgress(rec).diamonds();
    double level = PlayerProgress(rec).level();
    bool levelUp = false;
    // At most one level per call.
    if (diamond >= diamondRequired) {
        diamond -= diamondRequired;
        level += 1;
        PlayerProgress(rec).setDiamonds(diamond);
        PlayerProgress(rec).setLevel(level);
        shouldOpenLevelUpPage = true;
        levelUp = true;
    }
    // The diamonds are stored at once.
    saveRecord();
    auto moveBar = [this](double ratio, bool anim) {
        if (anim) {
            vel::TweenProps p;
            p.scaleX = ratio;
            ui_.levelMask->tween(T.levelBarS, p, {.ease = vel::Ease::StrongOut});
        } else {
            ui_.levelMask->killTweens();
            ui_.levelMask->scaleX = ratio;
        }
    };
    if (levelUp) {
        // Full bar, a white flash, then cyan blinks; the bar moves on after levelShowMs. The
        // number is the record's level from now on (the layout's own text until then would be wrong).
        ui_.levelNumberDisplay->setText(formatBet(level));
        ui_.levelMask->killTweens();
        ui_.levelMask->scaleX = 1;
        showLevelFigures(*this, diamondRequired, diamondRequired);  // the full bar of the level just made
        flashLevelBar(*ui_.levelBar, kWhite);
        vel::TweenProps cyan;
        cyan.tint = kLevelCyan;
        ui_.levelBar->tween(T.levelBlinkS, cyan,
                            {.delay = T.levelFlashS + T.levelUntintS, .repeat = T.levelBlinks, .yoyo = true});
        runtime().after(T.levelShowMs, *this, [this, animate, moveBar] {
            vel::TweenProps clear;
            clear.removeTint = true;
            ui_.levelBar->tween(T.levelUntintS, clear);
            double lvl = progress().level();
            ui_.levelNumberDisplay->setText(formatBet(lvl));
            diamondRequired = vel::levelRequirement(lvl);
            moveBar(progress().diamonds() / diamondRequired, animate);
            showLevelFigures(*this, progress().diamonds(), diamondRequired);
        });
        openLevelUpMsg();
        return;
    }
    // The level shown, the bar moved to the new share (flashing when animated).
    ui_.levelNumberDisplay->setText(formatBet(level));
    moveBar(diamond / diamondRequired, animate);
    showLevelFigures(*this, diamond, vel::levelRequirement(level));
    if (animate) flashLevelBar(*ui_.levelBar, kLevelCyan);
    diamondRequired = vel::levelRequirement(level);
}

void MachineScreen::openLevelUpMsg() {
    if (!shouldOpenLevelUpPage) return;
    shouldOpenLevelUpPage = false;
    auto msg = std::make_unique<levelUpMsg>(runtime());
    msg->showLevel(progress().level());
    levelUpMsg* page = add(std::move(msg));
    levelUpMsgPage = page;
    page->okBtn->onClick = page->guard([this, page](vel::PointerEvent&) { closeLevelUpMsg(page); });
    play("levelUpSnd");
    host_.loadInterAds();
}

void MachineScreen::closeLevelUpMsg() {
    if (levelUpMsgPage) closeLevelUpMsg(levelUpMsgPage);
}

void MachineScreen::closeLevelUpMsg(levelUpMsg* page) {
    // Each message closes itself, so a second level-up before the first is closed pays both; each
    // pays the reward it shows, not the reward of the level reached last.
    page->okBtn->onClick = nullptr;
    if (levelUpMsgPage == page) levelUpMsgPage = nullptr;
    winMoney = page->reward();
    page->removeFromParent();
    disableButton();
    countWin(winMoney);
    host_.showInterAds();
}
