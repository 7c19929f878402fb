// A small fake of MachineHost for the engine's tests: it is the harness's root, records every
// operation call in order ("openRatePage", "openSettingPage true" ...) and keeps the run state as
// plain fields a test may set.
#pragma once
#include <string>
#include <vector>

#include "engine/MachineHost.h"
#include "platform/Runtime.h"

class FakeHost : public vel::DisplayObject, public MachineHost {
public:
    explicit FakeHost(vel::Runtime& rt);

    std::vector<std::string> calls;  // operation calls, in order
    vel::Record playerRecord;        // "myScoresObject"
    std::string soundStatus = "on";
    bool doubleTimerActive = false;
    int countOvers = 0;
    MachineScreen* screen = nullptr;  // the open machine: gotoLobby counts only while its lobbyBtn takes input

    vel::Runtime& hostRuntime() override { return runtime(); }
    vel::Record& record() override { return playerRecord; }
    bool soundOff() const override { return soundStatus == "off"; }
    bool doublingActive() const override { return doubleTimerActive; }
    int addCountOver() override { return ++countOvers; }
    double realHeight() const override { return 0; }
    void gotoLobby() override;
    void openSettingPage(bool showLobbyButton) override;
    void changeSoundStatus() override { calls.push_back("changeSoundStatus"); }
    void showLeaderBoard() override { calls.push_back("showLeaderBoard"); }
    void showBanner() override { calls.push_back("showBanner"); }
    void hideBanner() override { calls.push_back("hideBanner"); }
    void unHideBanner() override { calls.push_back("unHideBanner"); }
    void loadInterAds() override { calls.push_back("loadInterAds"); }
    void showInterAds() override { calls.push_back("showInterAds"); }
    void adForMini(bool overlayClosed) override;
    void displayIncentivizedAd(double, double, MachineScreen*) override { calls.push_back("displayIncentivizedAd"); }
    void openMessageBox() override { calls.push_back("openMessageBox"); }
    void openRatePage() override { calls.push_back("openRatePage"); }
    void controlsLive() override { calls.push_back("controlsLive"); }
};
