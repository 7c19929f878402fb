// The rewarded doubling: a video watched to its reward doubles the pay of every spin, on any machine,
// for the next 60 one-second ticks, with the countdown on the machine whose video button asked.
#pragma once
#include "platform/Timer.h"

class MachineScreen;
namespace vel {
class Runtime;
}

class RewardedDoubling {
public:
    explicit RewardedDoubling(vel::Runtime& rt);

    bool active() const { return active_; }
    double secondsLeft() const { return secondsLeft_; }
    // The machine whose video button asked for the video: its display shows the countdown.
    void askedBy(MachineScreen* machine) { machine_ = machine; }
    // A machine that closes stops showing the countdown; the ticks go on without a display.
    void machineClosed(const MachineScreen* machine) {
        if (machine_ == machine) machine_ = nullptr;
    }
    void videoFinished(double value);  // the reward value: doubling; anything else: nothing
    void tick();                       // one second of the doubling

private:
    vel::Timer timer_;  // 1000 ms, repeating, one for the run
    MachineScreen* machine_ = nullptr;
    double secondsLeft_ = 0;
    bool active_ = false;
};
