/*
 * Checks the easing curves as plain functions first, then tweens running on elements of a test
 * runtime. Time passes only inside rt.advance, which runs frames at sixty a second; tweens are
 * sampled on those frames, so a property holds the value of the last frame reached. A test starts
 * tweens on a box, advances the clock and compares properties, completion flags and the runtime's
 * tween count. Exact values are expected only where an advance ends on a frame time, such as a
 * multiple of 50 ms, which is three frames.
 */
#include <cmath>
#include <vector>

#include "Fixture.h"

using namespace vel;
using vel::test::RuntimeTest;

TEST(Ease, ValuesAtKnownPoints) {
    // The four BounceOut points use four different parabolas, one per piece of the curve, so a
    // wrong offset in one piece shows. QuadOut at 0.25 is 1 - 0.75^2 = 0.4375, and StrongOut at
    // 0.5 is 1 - 0.5^5 = 0.96875.
    struct Case {
        Ease e;
        double p, v;
    } cases[] = {
        {Ease::Linear, 0.3, 0.3},
        {Ease::QuadOut, 0.5, 0.75},
        {Ease::QuadOut, 0.25, 0.4375},
        {Ease::StrongOut, 0.5, 0.96875},
        {Ease::StrongOut, 0.05, 1 - std::pow(0.95, 5)},
        {Ease::BackOut, 0.5, 1.0876975},  // q = -0.5: 0.25 * (2.70158 * -0.5 + 1.70158) + 1
        {Ease::BounceOut, 0.2, 7.5625 * 0.04},
        {Ease::BounceOut, 0.5, 7.5625 * std::pow(0.5 - 1.5 / 2.75, 2) + 0.75},
        {Ease::BounceOut, 0.8, 7.5625 * std::pow(0.8 - 2.25 / 2.75, 2) + 0.9375},
        {Ease::BounceOut, 0.95, 7.5625 * std::pow(0.95 - 2.625 / 2.75, 2) + 0.984375},
    };
    for (auto& c : cases) EXPECT_NEAR(ease(c.e, c.p), c.v, 1e-9) << int(c.e) << " at " << c.p;
    // A curve that misses 0 or 1 at its ends would make an element jump at the start or stop short
    // of its target.
    for (Ease e : {Ease::Linear, Ease::QuadOut, Ease::StrongOut, Ease::BackOut, Ease::BounceOut}) {
        EXPECT_NEAR(ease(e, 0), 0, 1e-12);
        EXPECT_NEAR(ease(e, 1), 1, 1e-12);
    }
    // Back overshoots past 1 before settling; a larger overshoot goes further.
    EXPECT_GT(ease(Ease::BackOut, 0.7), 1);
    // Overshoot 3 gives 0.09 * (4 * -0.3 + 3) + 1 = 1.162; the default 1.70158 gives about 1.080.
    EXPECT_GT(ease(Ease::BackOut, 0.7, 3), ease(Ease::BackOut, 0.7));
}

TEST_F(RuntimeTest, TweenSampledAtFramesEndsOnTargetAndCompletesOnce) {
    auto& b = box("b");
    int done = 0;
    // Read inside the callback, so the test also fixes the order: the target value is written
    // before onComplete is called.
    double seenAtDone = -1;
    b.tween(1.0, TweenProps{.x = 200}, TweenOptions{.ease = Ease::Linear, .onComplete = [&] {
                                                        ++done;
                                                        seenAtDone = b.x;
                                                    }});
    rt.advance(500);
    EXPECT_NEAR(b.x, 100, 1e-9);  // frame 30 is at exactly 500 ms
    // The last frame before 999 ms is number 59, at 983.3 ms, so x stands at 200 * 59 / 60, about
    // 196.7.
    rt.advance(499);
    EXPECT_EQ(done, 0);
    EXPECT_LT(b.x, 200);
    rt.advance(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(seenAtDone, 200);
    EXPECT_FALSE(b.hasTweens());
    rt.advance(1000);
    EXPECT_EQ(done, 1);
}

TEST_F(RuntimeTest, RepeatAndYoyoLengthsAndEndValues) {
    // doneAt is (repeat + 1) * 300 ms. An end of 0 marks a return to the start value, which the
    // check below turns into alpha 1. With yoyo an odd repeat ends there: repeat 1 makes two
    // passes, out and back, while repeat 10 makes eleven and ends on the target.
    struct Case {
        int repeat;
        bool yoyo;
        double doneAt, end;
    } cases[] = {{0, false, 300, 10}, {1, false, 600, 10}, {1, true, 600, 0}, {2, true, 900, 10},
                 {3, true, 1200, 0},  {10, true, 3300, 10}};  // the fast-spin light: 0.3 s, 10 repeats, yoyo = 3.3 s
    for (auto& c : cases) {
        auto& b = box("b" + std::to_string(c.repeat) + (c.yoyo ? "y" : ""));
        double start = rt.now();
        double doneAt = -1;
        b.tween(0.3, TweenProps{.alpha = 10},
                TweenOptions{.ease = Ease::Linear, .repeat = c.repeat, .yoyo = c.yoyo, .onComplete = [&] {
                                 doneAt = rt.now() - start;
                             }});
        b.alpha = 0;  // the start value was read when the tween started (alpha 1)
        // Each advance is a multiple of 100 ms, six frames, so the next case starts on a frame and
        // its completion can land exactly on doneAt. The extra 100 ms also lets the tween end
        // within its iteration, whose locals the callback refers to.
        rt.advance(c.doneAt + 100);
        EXPECT_NEAR(doneAt, c.doneAt, 1e-6) << c.repeat << c.yoyo;
        EXPECT_EQ(b.alpha, c.end == 0 ? 1 : 10) << c.repeat << c.yoyo;
    }
}

// QuadOut, the default ease, is needed here because a linear curve could not tell the two kinds of
// return apart. Running backwards gives 100 * ease(0.25) = 43.75 at 1.75 s; easing afresh from 100
// to 0 would give 6.25.
TEST_F(RuntimeTest, YoyoRunsTheSameCurveBackwards) {
    auto& b = box("b");
    b.tween(1.0, TweenProps{.x = 100}, TweenOptions{.repeat = 1, .yoyo = true});
    rt.advance(250);
    double forward = b.x;
    EXPECT_NEAR(forward, 100 * ease(Ease::QuadOut, 0.25), 1e-9);
    rt.advance(1500);  // t = 1.75: backwards, p = 0.25 again
    EXPECT_NEAR(b.x, forward, 1e-9);
}

TEST_F(RuntimeTest, DelayIsWaitedOnceAndStartValuesAreReadAfterIt) {
    auto& b = box("b");
    double doneAt = -1;
    b.tween(0.5, TweenProps{.x = by(100)},
            TweenOptions{.ease = Ease::Linear, .delay = 1.0, .repeat = 1, .onComplete = [&] { doneAt = rt.now(); }});
    rt.advance(500);
    b.x = 50;  // moved during the delay: the relative base is 50
    rt.advance(500);
    EXPECT_EQ(b.x, 50);
    rt.advance(250);
    EXPECT_NEAR(b.x, 100, 1e-9);
    rt.advance(1000);  // delay 1 s + 2 cycles of 0.5 s, no second delay
    EXPECT_EQ(doneAt, 2000);
    // Both cycles run from 50 to 150. Reading the relative base again for the second cycle would
    // end at 250.
    EXPECT_EQ(b.x, 150);
}

TEST_F(RuntimeTest, RelativeTargetChainsScrollWithoutDrift) {
    // The reel: y by +5000 over 2 s, linear, restarted from its own completion.
    auto& reel = box("reel");
    // The lambda names spin by reference as its own next completion, so spin must stay in scope
    // while a completion can still fire.
    std::function<void()> spin = [&] {
        reel.tween(2.0, TweenProps{.y = by(5000)}, TweenOptions{.ease = Ease::Linear, .onComplete = spin});
    };
    spin();
    // Three full turns and half of the fourth: 3 * 5000 + 2500 = 17500. Each turn ends on a frame,
    // so the next begins with no time lost.
    rt.advance(7000);
    EXPECT_NEAR(reel.y, 2500 * 7, 1e-6);
    reel.killTweens();
    rt.advance(1000);
    EXPECT_NEAR(reel.y, 2500 * 7, 1e-6);
}

TEST_F(RuntimeTest, ForeverTweenNeverCompletes) {
    auto& b = box("b");
    bool done = false;
    b.tween(0.1, TweenProps{.rotation = 360},
            TweenOptions{.ease = Ease::Linear, .repeat = -1, .onComplete = [&] { done = true; }});
    rt.advance(60000);
    EXPECT_FALSE(done);
    EXPECT_TRUE(b.hasTweens());
}

TEST_F(RuntimeTest, KillStopsWhereItIsWithoutCallbacks) {
    auto& b = box("b");
    bool done = false;
    b.tween(1.0, TweenProps{.x = 100, .alpha = 0},
            TweenOptions{.ease = Ease::Linear, .onComplete = [&] { done = true; }});
    rt.advance(500);
    b.killTweens();
    // Saved right after the kill and compared exactly later, so even one more write to x would
    // fail the test.
    double x = b.x;
    rt.advance(2000);
    EXPECT_FALSE(done);
    EXPECT_EQ(b.x, x);
    EXPECT_NEAR(x, 50, 1e-9);
    EXPECT_EQ(rt.tweenCount(), 0u);
}

TEST_F(RuntimeTest, CallbackMayKillOrStartTweensOfItsOwnElement) {
    auto& b = box("b");
    bool otherDone = false;
    // A second tween on another property is killed from the first one's completion.
    b.tween(2.0, TweenProps{.y = 100}, TweenOptions{.onComplete = [&] { otherDone = true; }});
    b.tween(0.5, TweenProps{.x = 100}, TweenOptions{.onComplete = [&] {
                b.killTweens();
                b.tween(0.5, TweenProps{.x = 0}, TweenOptions{.ease = Ease::Linear});
            }});
    // The replacement tween starts at 500 ms from x = 100, so at 750 ms it is halfway back to 0.
    rt.advance(750);
    EXPECT_NEAR(b.x, 50, 1e-9);
    // This takes the clock to 2250 ms, past the 2000 ms at which the y tween would have completed
    // had it survived.
    rt.advance(1500);
    EXPECT_EQ(b.x, 0);
    EXPECT_FALSE(otherDone);
    EXPECT_LT(b.y, 100);
}

TEST_F(RuntimeTest, ElementDestroyedByItsTweenCallbackIsSafe) {
    auto& holder = group("holder");
    auto& b = box("b", 0, 0, &holder);
    bool later = false;
    b.tween(0.2, TweenProps{.x = 10}, TweenOptions{.onComplete = [&] { b.removeFromParent(); }});
    b.tween(0.5, TweenProps{.y = 10}, TweenOptions{.onComplete = [&] { later = true; }});
    // The element is gone from 200 ms on and b dangles, so the checks below go through holder and
    // the runtime only. The second tween, due at 500 ms, must go with its element.
    rt.advance(1000);
    EXPECT_EQ(holder.numChildren(), 0u);
    EXPECT_FALSE(later);
    EXPECT_EQ(rt.tweenCount(), 0u);
}

TEST_F(RuntimeTest, NewestTweenWinsAProperty) {
    auto& b = box("b");
    bool firstDone = false, secondDone = false;
    b.tween(1.0, TweenProps{.x = 1000, .y = 1000},
            TweenOptions{.ease = Ease::Linear, .onComplete = [&] { firstDone = true; }});
    rt.advance(500);
    // Only x is taken over, and the new tween starts from where x is now, 500. Half its length
    // later x is 500 - 300 = 200.
    b.tween(1.0, TweenProps{.x = -100}, TweenOptions{.ease = Ease::Linear, .onComplete = [&] { secondDone = true; }});
    rt.advance(500);
    EXPECT_EQ(b.y, 1000);  // the first keeps y and completes
    EXPECT_TRUE(firstDone);
    EXPECT_NEAR(b.x, 500 + (-100 - 500) * 0.5, 1e-9);  // x follows the newer tween only
    rt.advance(500);
    EXPECT_EQ(b.x, -100);
    EXPECT_TRUE(secondDone);

    // A tween whose every property is taken over ends without its callback.
    bool lost = false;
    b.tween(1.0, TweenProps{.alpha = 0}, TweenOptions{.onComplete = [&] { lost = true; }});
    // Long enough for the first tween to bring alpha down to 0.81, so the final 1 has to come from
    // the second.
    rt.advance(100);
    b.tween(0.2, TweenProps{.alpha = 1});
    rt.advance(2000);
    EXPECT_FALSE(lost);
    EXPECT_EQ(b.alpha, 1);
}

// A tint fades the multipliers to 0 while the offsets rise to the colour's channels, here 255, 128
// and 0. Halfway that is 0.5 with 127.5, 64 and 0. Alpha is no part of it.
TEST_F(RuntimeTest, TintMovesTheColourTransformAndBack) {
    auto& b = box("b");
    b.tween(1.0, TweenProps{.tint = 0xFF8000}, TweenOptions{.ease = Ease::Linear});
    rt.advance(500);
    EXPECT_NEAR(b.tint.rMul, 0.5, 1e-9);
    EXPECT_NEAR(b.tint.rOff, 127.5, 1e-9);
    EXPECT_NEAR(b.tint.gOff, 64, 1e-9);
    EXPECT_NEAR(b.tint.bOff, 0, 1e-9);
    rt.advance(500);
    EXPECT_EQ(b.tint, (ColorTransform{0, 0, 0, 255, 128, 0}));
    EXPECT_EQ(b.alpha, 1);
    b.tween(0.5, TweenProps{.removeTint = true});
    rt.advance(500);
    EXPECT_TRUE(b.tint.identity());
}

TEST_F(RuntimeTest, WidthTweenScales) {
    auto& b = box("b");
    b.tween(1.0, TweenProps{.width = 300}, TweenOptions{.ease = Ease::Linear});
    rt.advance(1000);
    // Width is reached through scaleX: the box is 100 wide unscaled, so 300 needs a scale of 3.
    EXPECT_NEAR(b.scaleX, 3, 1e-9);
    EXPECT_NEAR(b.width(), 300, 1e-9);
}

TEST_F(RuntimeTest, HandlesReportAndKillSingleTweens) {
    auto& b = box("b");
    bool done = false;
    TweenHandle h = b.tween(1.0, TweenProps{.x = 100}, TweenOptions{.onComplete = [&] { done = true; }});
    TweenHandle other = b.tween(1.0, TweenProps{.y = 100});
    EXPECT_TRUE(rt.tweenRunning(h));
    rt.killTween(h);
    EXPECT_FALSE(rt.tweenRunning(h));
    rt.advance(2000);
    EXPECT_FALSE(done);
    EXPECT_EQ(b.y, 100);
    EXPECT_FALSE(rt.tweenRunning(other));
    // Recycled slots never revive an old handle.
    TweenHandle again = b.tween(1.0, TweenProps{.x = 0});
    // No tween is left when the new one starts, the first being killed and the second complete, so
    // it may take the slot h referred to.
    EXPECT_FALSE(rt.tweenRunning(h));
    EXPECT_TRUE(rt.tweenRunning(again));
}
