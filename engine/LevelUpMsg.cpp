#include "engine/LevelUpMsg.h"

#include <cmath>

#include "platform/Runtime.h"

levelUpMsg::levelUpMsg(vel::Runtime& rt) : vel::DisplayObject(rt, "levelUpMsg") {
    rt.loadLayoutInto(*this, "levelUpMsg");
    levelDisplay = &find("levelDisplay");
    winCredit = &find("winCredit");
    okBtn = &find("okBtn");
    newMachineMc = &find("newMachineMc");
}

bool levelUpMsg::showsNewMachineBadge(double levelNumber) {
    return levelNumber >= 5 && levelNumber <= 25 && std::fmod(levelNumber, 5.0) == 0;
}

void levelUpMsg::showLevel(double levelNumber) {
    levelDisplay->setText(vel::formatNumber(levelNumber));
    reward_ = levelNumber * 100;
    winCredit->setText(vel::formatNumber(reward_));
    newMachineMc->visible = showsNewMachineBadge(levelNumber);
}
