#include <memory>
#include <string>
#include <vector>

#include "Fixture.h"

using namespace vel;
using vel::test::RuntimeTest;

TEST_F(RuntimeTest, RepeatingTimerFiresAtEachDueTimeWithinOneLargeAdvance) {
    Timer t(rt, 50, 10);  // the win count: ten 50 ms ticks
    std::vector<double> at;
    std::vector<std::string> order;
    t.onTimer = [&] {
        at.push_back(rt.now());
        order.push_back("tick" + std::to_string(t.currentCount()));
    };
    t.onComplete = [&] { order.push_back("complete@" + formatNumber(rt.now())); };
    t.start();
    rt.advance(10000);
    ASSERT_EQ(at.size(), 10u);
    for (size_t k = 0; k < at.size(); ++k) EXPECT_EQ(at[k], 50.0 * double(k + 1));
    EXPECT_EQ(order.back(), "complete@500");
    EXPECT_EQ(order[9], "tick10");
    EXPECT_FALSE(t.running());
}

TEST_F(RuntimeTest, ForeverTimerKeepsFiringUntilStopped) {
    Timer t(rt, 1000);  // repeat 0 = forever
    int n = 0;
    t.onTimer = [&] { ++n; };
    t.start();
    t.start();  // starting a running timer changes nothing
    rt.advance(3500);
    EXPECT_EQ(n, 3);
    t.stop();
    rt.advance(5000);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t.currentCount(), 3);
    t.start();  // from now: due at now + delay
    rt.advance(999);
    EXPECT_EQ(n, 3);
    rt.advance(1);
    EXPECT_EQ(n, 4);
    t.reset();
    EXPECT_EQ(t.currentCount(), 0);
}

TEST_F(RuntimeTest, EventsDueAtTheSameMomentFireInSchedulingOrder) {
    std::vector<std::string> order;
    auto& owner = group("owner");
    Timer a(rt, 300, 1), b(rt, 100, 3), c(rt, 300, 1);
    a.onTimer = [&] { order.push_back("a"); };
    b.onTimer = [&] { order.push_back("b" + std::to_string(b.currentCount())); };
    c.onTimer = [&] { order.push_back("c"); };
    c.start();
    a.start();
    rt.after(300, owner, [&] { order.push_back("after"); });
    b.start();
    rt.advance(300);
    // b's third firing was scheduled (at its second firing) after c, a and the one-shot call.
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2", "c", "a", "after", "b3"}));
}

TEST_F(RuntimeTest, TimersFireBetweenFramesAtTheirExactTimes) {
    Timer t(rt, 25, 1);
    double firedAt = -1;
    uint64_t framesBefore = 0;
    t.onTimer = [&] {
        firedAt = rt.now();
        framesBefore = rt.frameCount();
    };
    t.start();
    rt.advance(100);
    EXPECT_EQ(firedAt, 25);
    EXPECT_EQ(framesBefore, 1u);  // one frame at 16.67 ms, the next at 33.3 ms
    EXPECT_EQ(rt.frameCount(), 6u);
}

TEST_F(RuntimeTest, AnEventDueOnAFrameTimeFiresFirstAndTheFrameStillRuns) {
    // 200 ms is twelve frames: each firing comes just before the frame at the same time.
    Timer t(rt, 200);
    std::vector<uint64_t> framesBefore;
    t.onTimer = [&] { framesBefore.push_back(rt.frameCount()); };
    t.start();
    auto& d = box("d");
    d.tween(1.0, TweenProps{.x = 600}, TweenOptions{.ease = Ease::Linear});
    double xAt400 = -1;
    rt.addFrameCallback([&] {
        if (rt.now() == 400) xAt400 = d.x;
    });
    rt.advance(1000);
    EXPECT_EQ(rt.frameCount(), 60u);
    EXPECT_EQ(framesBefore, (std::vector<uint64_t>{11, 23, 35, 47, 59}));
    EXPECT_EQ(xAt400, 240);  // the frame at 400 ms sampled the tween
}

TEST_F(RuntimeTest, DestroyedTimerAndOwnerNeverFire) {
    int n = 0;
    auto t = std::make_unique<Timer>(rt, 100, 1);
    t->onTimer = [&] { ++n; };
    t->start();
    t.reset();
    auto* owner = &group("owner");
    rt.after(100, *owner, [&] { ++n; });
    rt.stage().removeChild(owner);  // destroyed here
    rt.advance(1000);
    EXPECT_EQ(n, 0);
}

TEST_F(RuntimeTest, TimerMayStopRestartOrDestroyItselfFromItsHandler) {
    // Replacing the reel-3 stop timer from another timer, and a timer that deletes itself.
    std::unique_ptr<Timer> stopTimer = std::make_unique<Timer>(rt, 1500, 1);
    std::vector<std::string> order;
    stopTimer->onTimer = [&] { order.push_back("old stop"); };
    stopTimer->start();
    Timer reel2(rt, 1000, 1);
    reel2.onTimer = [&] {
        stopTimer->stop();
        stopTimer = std::make_unique<Timer>(rt, 3800, 1);
        stopTimer->onTimer = [&] {
            order.push_back("new stop@" + formatNumber(rt.now()));
            stopTimer.reset();  // destroys the timer whose handler is running
        };
        stopTimer->start();
    };
    reel2.start();
    rt.advance(10000);
    EXPECT_EQ(order, (std::vector<std::string>{"new stop@4800"}));
}

TEST_F(RuntimeTest, FrameCallbacksRunOncePerFrameUntilRemoved) {
    int n = 0;
    uint64_t id = rt.addFrameCallback([&] { ++n; });
    rt.advance(1000);
    EXPECT_EQ(n, 60);
    rt.removeFrameCallback(id);
    rt.advance(1000);
    EXPECT_EQ(n, 60);
    // A callback that removes itself and adds another.
    int m = 0;
    uint64_t self = 0;
    self = rt.addFrameCallback([&] {
        rt.removeFrameCallback(self);
        rt.addFrameCallback([&] { ++m; });
    });
    rt.advance(100);
    EXPECT_EQ(m, 5);  // six frames; the added one runs from the next frame on
}

// A callback given an owner runs while the owner lives and is dropped with it: nothing to remove,
// no call into a destroyed element, even when the owner dies inside another frame callback.
TEST_F(RuntimeTest, AFrameCallbackGoesWithItsOwner) {
    int calls = 0;
    auto owner = std::make_unique<DisplayObject>(rt, "owner");
    rt.addFrameCallback(*owner, [&] { ++calls; });
    rt.advance(100);
    EXPECT_EQ(calls, 6);
    rt.addFrameCallback([&] { owner.reset(); });  // runs after the owned one in the same frame
    rt.advance(100);
    EXPECT_EQ(calls, 7) << "called in the frame its owner died in, before it died, and never after";
    EXPECT_EQ(owner, nullptr);
}

// A removed callback's slot is reused: its old handle must not remove the callback that took it.
TEST_F(RuntimeTest, AStaleFrameCallbackHandleRemovesNothing) {
    int a = 0, b = 0;
    uint64_t first = rt.addFrameCallback([&] { ++a; });
    rt.removeFrameCallback(first);
    uint64_t second = rt.addFrameCallback([&] { ++b; });
    EXPECT_NE(second, first);
    rt.removeFrameCallback(first);
    rt.removeFrameCallback(0);
    rt.advance(100);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 6);
}

TEST_F(RuntimeTest, DeviceClockRunsOnWithVirtualTime) {
    rt.setDateTime(*parseIso("2026-12-22T10:15:42.000"));
    rt.advance(3600 * 1000 + 5);
    EXPECT_EQ(formatIso(rt.dateTime()), "2026-12-22T11:15:42.005");
}

TEST_F(RuntimeTest, RulesSourceReturnsQueuedValuesThenItsGenerator) {
    Runtime other(Services{}, assets, 7);
    rt.rules().queue(0.25);
    rt.rules().queue(0.5);
    EXPECT_EQ(rt.rules().next(), 0.25);
    EXPECT_EQ(rt.rules().next(), 0.5);
    double r = rt.rules().next();
    EXPECT_EQ(r, other.rules().next());  // same seed, same sequence
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    // Decorative draws never move the rules' sequence.
    rt.decorative().next();
    EXPECT_EQ(rt.rules().next(), other.rules().next());
}

TEST_F(RuntimeTest, WorkAheadRunsOnePieceACallOldestFirstAndDropsPiecesOfADestroyedOwner) {
    auto kept = std::make_unique<DisplayObject>(rt, "kept");
    auto gone = std::make_unique<DisplayObject>(rt, "gone");
    std::vector<std::string> ran;
    rt.whenIdle(*kept, [&] { ran.push_back("a"); });
    rt.whenIdle(*gone, [&] { ran.push_back("dropped"); });
    rt.whenIdle(*kept, [&] {
        ran.push_back("b");
        rt.whenIdle(*kept, [&] { ran.push_back("c"); });  // a piece may queue another, for a later call
    });
    EXPECT_EQ(rt.idleWorkWaiting(), 3u);
    gone.reset();
    EXPECT_EQ(rt.idleWorkWaiting(), 2u);
    rt.advance(1000);  // frames and timers never run it: only the backend's idle frames do
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(rt.runIdleWork());
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(rt.runIdleWork());  // skips the dropped piece, runs the next
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(rt.runIdleWork());
    EXPECT_FALSE(rt.runIdleWork());
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}
