// What a machine screen needs from the game around it. The shell's root object implements it; the
// engine's tests use a small fake of it. Machine screens hold a reference to this interface and
// never name the shell: the engine sits below the shell and must not include it.
#pragma once
#include "platform/Value.h"

namespace vel {
class Runtime;
}
class MachineScreen;

class MachineHost {
public:
    virtual ~MachineHost() = default;

    // The runtime the screens are built on.
    virtual vel::Runtime& hostRuntime() = 0;

    // --- player and run state -----------------------------------------------------------------------
    virtual vel::Record& record() = 0;        // the player record "myScoresObject"
    virtual bool soundOff() const = 0;        // the run's sound switch is off
    virtual bool doublingActive() const = 0;  // the rewarded doubling runs: wins count twice
    // Counts one more count-over of this run (all machines) and returns the new count.
    virtual int addCountOver() = 0;
    virtual double realHeight() const = 0;  // read by a layout test button only

    // --- navigation and overlays --------------------------------------------------------------------
    // Leaves the open machine for the lobby; does nothing unless the machine's lobbyBtn takes input.
    virtual void gotoLobby() = 0;
    virtual void openSettingPage(bool showLobbyButton) = 0;
    virtual void changeSoundStatus() = 0;
    virtual void showLeaderBoard() = 0;

    // --- ads ----------------------------------------------------------------------------------------
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    virtual void unHideBanner() = 0;
    virtual void loadInterAds() = 0;
    virtual void showInterAds() = 0;
    virtual void adForMini(bool overlayClosed) = 0;  // around the overlay games
    virtual void displayIncentivizedAd(double before, double after, MachineScreen* machine) = 0;

    // --- prompts ------------------------------------------------------------------------------------
    virtual void openMessageBox() = 0;  // the low-credit gift
    virtual void openRatePage() = 0;
    // The screen's controls are live again, or an overlay of it closed over live controls: a prompt
    // the game held back may open now.
    virtual void controlsLive() {}
};
