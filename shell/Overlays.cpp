// The overlays and prompts of the game around the machines: the leaderboard, the low-credit gift
// and the rate prompt. They exist under their names and do nothing yet (the leaderboard can already
// be closed); their issues fill them. The settings overlay is in SettingsPage.cpp, the hourly bonus
// in HourlyBonus.cpp.
#include "shell/Main.h"

void Main::showLeaderBoard() {}
void Main::removeLeaderBoard() { leaderBoardOn = false; }
void Main::openMessageBox() {}
void Main::openRatePage() {}
