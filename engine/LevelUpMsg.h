// The level-up message: the new level, its reward (level x 100 credits), the machine this level
// opens (from the catalogue) and a badge on the levels that bring a new machine. It lives on top of its machine screen,
// which pays the reward when the message's okBtn is pressed (MachineScreen::closeLevelUpMsg).
#pragma once
#include "platform/DisplayObject.h"

class levelUpMsg : public vel::DisplayObject {
public:
    explicit levelUpMsg(vel::Runtime& rt);  // loads assets/layouts/levelUpMsg.json

    // Fills the texts and the badge for a level that has just been reached.
    void showLevel(double levelNumber);
    // The reward this message shows and pays (level x 100).
    double reward() const { return reward_; }
    // Levels 5, 10, 15, 20 and 25 show the "new machine" badge.
    static bool showsNewMachineBadge(double levelNumber);

    vel::DisplayObject* levelDisplay = nullptr;
    vel::DisplayObject* winCredit = nullptr;
    vel::DisplayObject* okBtn = nullptr;
    vel::DisplayObject* newMachineMc = nullptr;
    vel::DisplayObject* unlockText = nullptr;  // "Unlocks <machine>!" under the reward, or hidden

private:
    double reward_ = 0;
};
