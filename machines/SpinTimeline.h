// The timeline of a spin on the machine screen, as data: when the reels stop, how they scroll and
// settle, when the spin is evaluated, how a win counts up, and the level bar's animation. Times in
// milliseconds (ms) or seconds (s) as the name says; distances in design-stage pixels.
#pragma once

namespace vel {

struct SpinTimeline {
    // Reels.
    double reelStopMs[3] = {500, 1000, 1500};  // stop timers of reels 1..3 from the spin start
    double scrollPx = 5000;                    // one endless scroll step ...
    double scrollS = 2;                        // ... and its duration (2500 px/s)
    double fastSpinPx = 20000;                 // reel 3's race while a fast spin runs ...
    double fastSpinS = 5;                      // ... and its duration (4000 px/s)
    double fastSpinStopMs = 3800;              // reel 3 stops this long after reel 2 in a fast spin
    double fastSpinLightBlinkS = 0.3;          // the fast-spin light: one yoyo blink ...
    int fastSpinLightBlinks = 10;              // ... repeated this often (3.3 s in all)
    double overshootPx = 15;                   // a stopping reel lands past its stop ...
    double settleS = 0.2;                      // ... and settles back in this time
    double landingLightMs = 200;               // a landing light shows this long
    double evaluationDelayMs = 200;            // from reel 3's stop to the evaluation (or the nudges)

    // Win presentation and count-up.
    double countTickMs = 50;           // one count-up tick ...
    double countTicks = 10;            // ... of 1/countTicks of the amount (at most this many)
    double highlightBlinkS = 0.2;      // a winning symbol's blink, reels staggered by the same
    int highlightFullBlinks = 3;       // then all highlights blink together this often
    double jackpotAnimationMs = 3000;  // the jackpot lights run this long
    double badgePulseS = 1;            // the 100X badge's endless pulse
    double badgePulseScale = 1.1;

    // Level bar.
    double levelBarS = 3;       // the mask moves to the new fill
    double levelFlashS = 1;     // white (level-up) or cyan (diamonds) flash ...
    double levelUntintS = 0.1;  // ... and its removal
    double levelBlinkS = 0.3;   // level-up: cyan blinks after the flash ...
    int levelBlinks = 7;        // ... this often
    double levelShowMs = 3500;  // level-up: the new level shows this long after the spin's count
};

// The timeline every machine screen runs.
inline constexpr SpinTimeline kSpinTimeline{};

}  // namespace vel
