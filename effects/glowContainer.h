// The glow and coin source: while it is on display it releases a rising white glow every 200 ms
// at a random x across the stage width, and a hopping coin every 500 ms near the middle. A firing
// while it is not on display (off the stage, hidden, or in a visual state not shown) releases
// nothing, so nothing piles up while it waits; glows and coins already out finish on their own.
#pragma once
#include "platform/DisplayObject.h"
#include "platform/Timer.h"

// Fades in and out over its first 4 s while it rises to y = -1300 over 7 to 10 s, then removes itself.
class whiteGlow : public vel::DisplayObject {
public:
    explicit whiteGlow(vel::Runtime& rt);
    void onAddedToStage() override;
};

// Hops 70 units up and back over 2.4 s, then removes itself.
class coinForAnim : public vel::DisplayObject {
public:
    explicit coinForAnim(vel::Runtime& rt);
    void onAddedToStage() override;
};

class glowContainer : public vel::DisplayObject {
public:
    static constexpr double kGlowMs = 200, kCoinMs = 500;

    glowContainer(vel::Runtime& rt, const std::string& name);

private:
    vel::Timer glowTimer_, coinTimer_;
    void releaseGlow();
    void releaseCoin();
};
