// The house-ad network's interstitial caps, on virtual time: no fill in a new player's first
// session nor in a later session's first minute, three minutes from one interstitial to the next,
// and none straight after a rewarded video.
#include <gtest/gtest.h>

#include <vector>

#include "platform/InterstitialCaps.h"

namespace {

constexpr double kS = 1000, kMin = 60 * kS;

// Shows at each of the game's requests that the caps allow; returns how many showed.
int shownOf(vel::InterstitialCaps& caps, const std::vector<double>& requests) {
    int n = 0;
    for (double t : requests)
        if (caps.mayShow(t)) {
            caps.interstitialShown(t);
            ++n;
        }
    return n;
}

// Two minutes of ordinary play as the game asks for interstitials in it (a machine opened at once,
// then after gambles, wheel prizes, the boxes' close, a level-up collect, leaderboard closes and a
// change of machine): ten requests.
const std::vector<double> kTwoMinutes = {2 * kS,  14 * kS, 27 * kS, 41 * kS,  55 * kS,
                                         63 * kS, 78 * kS, 92 * kS, 105 * kS, 118 * kS};

TEST(InterstitialCaps, TwoMinutesOfOrdinaryPlayBringNoneInTheFirstSessionAndAtMostOneLater) {
    vel::InterstitialCaps first({}, /*firstSession*/ true, 0);
    EXPECT_EQ(shownOf(first, kTwoMinutes), 0);
    vel::InterstitialCaps later({}, false, 0);
    EXPECT_EQ(shownOf(later, kTwoMinutes), 1);  // the first request after the session's first minute
    // Without caps every request would have shown one.
    vel::InterstitialCaps uncapped({.noneInFirstSession = false, .sessionStartMs = 0, .minGapMs = 0, .afterVideoMs = 0},
                                   true, 0);
    EXPECT_EQ(shownOf(uncapped, kTwoMinutes), 10);
}

TEST(InterstitialCaps, EachCapHoldsUntilItsTimeAndNotAMillisecondLonger) {
    struct Case {
        const char* what;
        double shownAt, videoAt, askAt;  // -1: never
        bool shows;
    };
    const double start = 10 * kS;  // the session began 10 s into the page's clock
    for (Case c : {
             Case{"inside the session's first minute", -1, -1, start + kMin - 1, false},
             Case{"at the end of the first minute", -1, -1, start + kMin, true},
             Case{"inside the gap after an interstitial", start + 2 * kMin, -1, start + 5 * kMin - 1, false},
             Case{"at the end of the gap", start + 2 * kMin, -1, start + 5 * kMin, true},
             Case{"straight after a rewarded video", -1, start + 4 * kMin, start + 4 * kMin + 1, false},
             Case{"inside the wait after a video", -1, start + 4 * kMin, start + 5.5 * kMin - 1, false},
             Case{"at the end of the wait after a video", -1, start + 4 * kMin, start + 5.5 * kMin, true},
         }) {
        vel::InterstitialCaps caps({}, false, start);
        if (c.shownAt >= 0) {
            ASSERT_TRUE(caps.mayShow(c.shownAt)) << c.what;
            caps.interstitialShown(c.shownAt);
        }
        if (c.videoAt >= 0) caps.videoSeen(c.videoAt);
        EXPECT_EQ(caps.mayShow(c.askAt), c.shows) << c.what;
    }
}

TEST(InterstitialCaps, TheFirstSessionNeverFillsHoweverLongItLasts) {
    vel::InterstitialCaps caps({}, true, 0);
    for (double t : {0.0, kMin, 10 * kMin, 600 * kMin}) EXPECT_FALSE(caps.mayShow(t)) << t;
}

}  // namespace
