/*
 * Fills the message for one level and keeps the reward, which the machine screen reads when okBtn
 * closes it.
 */
#include "engine/LevelUpMsg.h"

#include <cmath>

#include "machines/Catalogue.h"
#include "platform/Runtime.h"

levelUpMsg::levelUpMsg(vel::Runtime& rt) : vel::DisplayObject(rt, "levelUpMsg") {
    rt.loadLayoutInto(*this, "levelUpMsg");
    levelDisplay = &find("levelDisplay");
    winCredit = &find("winCredit");
    okBtn = &find("okBtn");
    newMachineMc = &find("newMachineMc");
    unlockText = &find("unlockText");
}

bool levelUpMsg::showsNewMachineBadge(double levelNumber) {
    // Level 10 passes; 12 and 30 do not.
    return levelNumber >= 5 && levelNumber <= 25 && std::fmod(levelNumber, 5.0) == 0;
}

void levelUpMsg::showLevel(double levelNumber) {
    levelDisplay->setText(vel::formatNumber(levelNumber));
    reward_ = levelNumber * 100;
    winCredit->setText(vel::formatNumber(reward_));
    newMachineMc->visible = showsNewMachineBadge(levelNumber);
    // The catalogue decides this text and the level number alone decides the badge, so neither
    // implies the other.
    const vel::CatalogueEntry* opened = vel::unlockedAtLevel(levelNumber);
    unlockText->visible = opened != nullptr;
    unlockText->setText(opened ? "Unlocks " + std::string(opened->title) + "!" : std::string());
}
