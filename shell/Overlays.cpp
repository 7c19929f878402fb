// The overlays and prompts of the game around the machines: settings, leaderboard, hourly bonus,
// the low-credit gift and the rate prompt. They exist under their names and do nothing yet (the
// settings overlay and the leaderboard can already be closed); their issues fill them.
#include "shell/Main.h"

void Main::openSettingPage(bool) {}
void Main::removeSettingPage() {
    if (settingPage) settingPage->removeFromParent();
    settingPage = nullptr;
}
void Main::showLeaderBoard() {}
void Main::removeLeaderBoard() { leaderBoardOn = false; }
void Main::checkHourlyBonus() {}
void Main::openMessageBox() {}
void Main::openRatePage() {}
