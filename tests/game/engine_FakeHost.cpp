/*
 * Logs host operations as text that tests can compare, folding a bool argument into the entry and
 * dropping a lobby request while no screen is set.
 */
#include "engine_FakeHost.h"

#include "engine/MachineScreen.h"

FakeHost::FakeHost(vel::Runtime& rt)
    : vel::DisplayObject(rt, "Main"), playerRecord(rt.services().store, "myScoresObject") {}

void FakeHost::gotoLobby() {
    if (screen && screen->ui().lobbyBtn->input) calls.push_back("gotoLobby");
}

void FakeHost::openSettingPage(bool b) { calls.push_back(b ? "openSettingPage true" : "openSettingPage false"); }

void FakeHost::adForMini(bool b) { calls.push_back(b ? "adForMini true" : "adForMini false"); }
