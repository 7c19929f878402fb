// Autospin: holding SPIN for kHoldMs (or the autospin key, engine/Keys.cpp) starts a run of spins;
// the layout's spin-stop button stands in SPIN's place while it runs. Each spin is an ordinary press
// of SPIN (moveReel), taken only when the controls are back and nothing covers the stop button. The
// run ends after the current spin on a tap of the stop button (the rules' disableAutoSpin), and by
// itself when an overlay, a level-up message, the streak boxes, the bonus wheel, the gift or a big
// win of kAutoSpinStopTier or more comes, when the balance no longer covers the bet, when the page
// is hidden or the machine is left. It never presses double or nothing, and nothing of it is stored.
#pragma once
#include "platform/Timer.h"

class MachineScreen;

class AutoSpin {
public:
    static constexpr double kHoldMs = 600;   // how long SPIN is held to start a run
    static constexpr double kPauseMs = 450;  // the rest between one spin's end and the next press
    static constexpr double kPollMs = 50;

    explicit AutoSpin(MachineScreen& screen);
    // Wires the hold on SPIN; called once the screen's controls are wired.
    void wire();
    bool running() const { return running_; }
    // Starts a run; false (and nothing changes) while SPIN takes no input.
    bool start();
    // Ends the run: the screen's disableAutoSpin shows SPIN again and calls halt().
    void stop();
    void halt();

private:
    MachineScreen& s_;
    vel::Timer hold_, poll_;
    bool running_ = false;
    double readySince_ = -1;
    void tick();
    bool mustStop() const;
    bool stopButtonReachable() const;
};
