#include <cmath>
#include <vector>

#include "Fixture.h"

using namespace vel;
using vel::test::RuntimeTest;

// The pay-chart scroll: a throw of y within [lo, hi] comes to rest inside the limits, within its
// duration bounds (plus the overshoot allowance), starting at the thrown velocity's direction.
TEST_F(RuntimeTest, ThrowComesToRestWithinItsLimits) {
    struct Case {
        double y0, v;
    } cases[] = {{0, 0},    {0, -800}, {0, 800},   {-500, -5000},  {-500, 5000}, {-1990, -300},
                 {-10, 50}, {100, 0},  {-2600, 0}, {-2600, -2000}, {300, 4000}};
    const double lo = -2000, hi = 0;
    for (auto& c : cases) {
        auto& chart = box("chart");
        chart.y = c.y0;
        int updates = 0;
        double doneAt = -1;
        double start = rt.now();
        double firstStep = NAN;
        ThrowOptions o;
        o.velocity = c.v;
        o.min = lo;
        o.max = hi;
        o.resistance = 1000;
        o.minDuration = 0.3;
        o.maxDuration = 2.5;
        o.overshoot = 0.2;
        o.onUpdate = [&] {
            if (updates++ == 0) firstStep = chart.y - c.y0;
        };
        o.onComplete = [&] { doneAt = rt.now() - start; };
        chart.throwProperty("y", o);
        rt.advance(4000);
        EXPECT_GE(chart.y, lo) << c.y0 << " " << c.v;
        EXPECT_LE(chart.y, hi) << c.y0 << " " << c.v;
        EXPECT_GE(doneAt, 300 - 1e-6) << c.y0 << " " << c.v;
        EXPECT_LE(doneAt, 2500 + 1000.0 / 60) << c.y0 << " " << c.v;
        EXPECT_GT(updates, 0);
        if (c.y0 >= lo && c.y0 <= hi && c.v != 0) EXPECT_GT(firstStep * c.v, 0) << "moves the thrown way";
        chart.removeFromParent();
    }
}

TEST_F(RuntimeTest, ThrowPastALimitOvershootsAndSettlesOnIt) {
    auto& chart = box("chart");
    chart.y = -450;  // close to the limit: the throw carries past it before settling
    double lowest = 0;
    ThrowOptions o;
    o.velocity = -3000;
    o.min = -500;
    o.max = 0;
    o.resistance = 1000;
    o.onUpdate = [&] { lowest = std::min(lowest, chart.y); };
    chart.throwProperty("y", o);
    rt.advance(5000);
    EXPECT_EQ(chart.y, -500);
    EXPECT_LT(lowest, -500);  // passed the limit by a little
    EXPECT_GT(lowest, -1000);
}

TEST_F(RuntimeTest, ThrowWithinLimitsTravelsTheNaturalDistance) {
    auto& chart = box("chart");
    ThrowOptions o;
    o.velocity = 400;
    o.min = -10000;
    o.max = 10000;
    o.resistance = 1000;
    o.minDuration = 0.25;
    o.maxDuration = 2.5;
    chart.throwProperty("x", o);
    rt.advance(3000);
    // d = clamp(400 / 1000, 0.25, 2.5) = 0.4 s; travel = v d c / R with c = 0.05, R = 1 - 0.95^5.
    double R = 1 - std::pow(0.95, 5);
    EXPECT_NEAR(chart.x, 400 * 0.4 * 0.05 / R, 1e-9);
    // Killing the element's tweens stops a throw too.
    bool done = false;
    o.onComplete = [&] { done = true; };
    chart.throwProperty("x", o);
    chart.killTweens();
    rt.advance(3000);
    EXPECT_FALSE(done);
}
