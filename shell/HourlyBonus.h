// The hourly bonus of the lobby: the countdown and collect states of hourlyBonusMc, the collect with
// its flying coins, the next bonus moment (stored in lastPlayed), the reminder notification, and the
// count-up of the credits. A collect is credited exactly once, in this run or at the next start.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Timer.h"
#include "platform/Value.h"

class Main;
class PlayerCredits;
namespace vel {
class SoundChannel;
}

class HourlyBonus {
public:
    explicit HourlyBonus(Main& shell);
    ~HourlyBonus();

    void checkHourlyBonus();  // the element's state on lobby entry
    void collectHourlyBonus();
    // Credits a collect left uncounted by the last run (stored with the record), once, at start.
    void creditPendingBonus();
    // Adds an amount to what is still to count and starts the count-up, as the last coin's landing does.
    void countIn(double amount);
    double uncounted() const { return uncounted_; }  // collected, not yet counted into the balance
    static double countStep(double remaining);       // the count-up's step for what remains

private:
    void setTimeLeftForBonus();  // next bonus: one hour from now, down to the minute
    void calculateTimeLeft();    // target from lastPlayed; starts the one ticker of the run
    void hourlyTick();
    void showCollectState();  // hourlyBonusMc in state 2: bouncing, collect wired, taking input
    void bounceHourlyBonusMc();
    void scheduleHoulyNotification();
    void createCoinAnimation(double startX, double startY);
    void removeCoin(int index);
    void coinAnimationFinished();
    void onEnterFrame();  // one count-up step
    void loopWin();
    void stopWinSound();
    void saveBonusProgress();
    PlayerCredits credits() const;  // the record's balance, journalled
    void log(const std::string& line) const;

    Main& shell_;
    double uncounted_ = 0;
    vel::DateTime targetDate_{};
    vel::Timer ticker_;  // 1000 ms, repeating: the one ticker of the run
    std::unique_ptr<vel::Timer> coinTimer_;
    std::shared_ptr<vel::SoundChannel> countChannel_;
    uint64_t countFrame_ = 0;       // frame callback id while counting up (0: none)
    uint64_t countStartFrame_ = 0;  // the frame in which the count-up was set up
};
