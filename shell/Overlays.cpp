// The overlays of the game around the machines: settings and hourly bonus. They exist under their
// names and do nothing yet (the settings overlay can already be closed); their issues fill them.
// The leaderboard, the gift and the rate prompt are in LeaderBoard.cpp, LowCreditGift.cpp and
// RatePrompt.cpp.
#include "shell/Main.h"

void Main::openSettingPage(bool) {}
void Main::removeSettingPage() {
    if (settingPage) settingPage->removeFromParent();
    settingPage = nullptr;
}
void Main::checkHourlyBonus() {}
