// The coin shower: while it is on display it drops a spinning coin every 40 ms from just above a
// random x across the stage width; each falls to below the stage's bottom edge in 1.2 to 2 s,
// turning as it falls. Like the glow source, a shower that is not on display releases nothing.
#pragma once
#include "platform/DisplayObject.h"
#include "platform/Timer.h"

// One falling coin: falls, turns and flips, then removes itself.
class fallingCoin : public vel::DisplayObject {
public:
    explicit fallingCoin(vel::Runtime& rt);
    void onAddedToStage() override;
};

class coinShower : public vel::DisplayObject {
public:
    static constexpr double kCoinMs = 40;

    coinShower(vel::Runtime& rt, const std::string& name);

private:
    vel::Timer timer_;
    void releaseCoin();
};
