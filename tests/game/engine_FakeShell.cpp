// A stand-in for the shell in the engine's own tests: the members of Main that a machine screen
// uses, recording every operation call, and nothing of the start-up, splash or lobby. The engine
// test program links this instead of the real shell.
#include "engine_FakeShell.h"

#include "engine/MachineScreen.h"

std::vector<std::string>& shellCalls() {
    static std::vector<std::string> calls;
    return calls;
}

Main::Main(vel::Runtime& rt)
    : vel::DisplayObject(rt, "Main"), doubleCountTimer(rt, 1000), timerLeft(rt, 1000) {
    ddSo = vel::Record(rt.services().store, "myScoresObject");
}
Main::~Main() = default;
void Main::onAddedToStage() {}
void Main::gotoLobby(vel::PointerEvent*) {
    if (gameOnePage && gameOnePage->lobbyBtn->input) shellCalls().push_back("gotoLobby");
}
void Main::openSettingPage(bool b) { shellCalls().push_back(b ? "openSettingPage true" : "openSettingPage false"); }
void Main::changeSoundStatus(vel::PointerEvent*) { shellCalls().push_back("changeSoundStatus"); }
void Main::showLeaderBoard(vel::PointerEvent*) { shellCalls().push_back("showLeaderBoard"); }
void Main::test1() { shellCalls().push_back("test1"); }
void Main::loadInterAds() { shellCalls().push_back("loadInterAds"); }
void Main::showInterAds() { shellCalls().push_back("showInterAds"); }
void Main::adForMini(bool b) { shellCalls().push_back(b ? "adForMini true" : "adForMini false"); }
void Main::displayIncentivizedAd(double, double, MachineScreen*) { shellCalls().push_back("displayIncentivizedAd"); }
void Main::openMessageBox() { shellCalls().push_back("openMessageBox"); }
void Main::openRatePage() { shellCalls().push_back("openRatePage"); }
