// The big-win celebration: a win of at least ten bets gets a tier (one table below) and an overlay
// over the whole stage with the tier's title, the amount counting up over a time that grows with the
// tier, a coin shower, a glow and the tier's fanfare. It only shows the win: the count, the
// count-over, the balance and its saves run underneath exactly as they would without it. Its veil
// takes every tap while it is up, so no play control can be pressed blind; a tap skips the count to
// its end, a second tap (or the hold after the end) closes it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/DisplayObject.h"
#include "platform/Timer.h"

struct WinTier {
    const char* label;    // the layout's visual state of `title` (ui/bigWin<label>.svg)
    double minBets;       // the pay, in bets, from which a win has this tier
    double countSeconds;  // how long the amount counts up
    const char* fanfare;  // the tier's sound
};

// Highest first is not needed: tiers ascend, and the last one a win reaches is its tier.
inline constexpr std::array<WinTier, 4> kWinTiers{{
    {"Big", 10, 2.0, "bigWinFanfareSnd"},
    {"Huge", 25, 3.0, "hugeWinFanfareSnd"},
    {"Mega", 50, 4.5, "megaWinFanfareSnd"},
    {"Epic", 100, 6.0, "epicWinFanfareSnd"},
}};
// Wins of this tier or above end an autospin run.
inline constexpr int kAutoSpinStopTier = 1;

// The index into kWinTiers of a pay at a bet, or -1 below the first tier (or for a bet of 0).
int winTierFor(double pay, double bet);

class bigWinCelebration : public vel::DisplayObject {
public:
    // How long the finished celebration stays up before it closes by itself.
    static constexpr double kHoldMs = 2000;
    static constexpr double kFrameMs = 1000.0 / 30;

    bigWinCelebration(vel::Runtime& rt, int tier, double amount);
    ~bigWinCelebration() override;
    void onAddedToStage() override;

    int tier() const { return tier_; }
    double amount() const { return amount_; }
    bool counting() const { return !ended_; }
    // The amount shown now.
    double shown() const { return shown_; }
    // A tap: skips the count to its end, or closes the finished celebration.
    void tap();
    void close();
    std::function<void()> onClosed;

private:
    int tier_;
    double amount_;
    double shown_ = 0;
    double startedAt_ = 0;
    bool ended_ = false;
    bool closed_ = false;
    vel::DisplayObject* amountText_;
    vel::DisplayObject* hint_;
    vel::Timer ticker_;
    vel::Timer hold_;
    uint64_t frameCallback_ = 0;
    void step();
    void finish();
};
