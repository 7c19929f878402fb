// The nudge step of Machines Three and Four: which reels move, when, with which arrows, and what
// the line then pays.
#include "machines/MachineDefinition.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

const MachineDefinition& three() { return *machineByName("three"); }
const MachineDefinition& four() { return *machineByName("four"); }

TEST(Nudge, AllThreeReelsUp) {
    NudgePlan p = planNudges(three(), {0.5, 9.5, 11.5});
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(p.stops, (Stops{1, 10, 12}));
    EXPECT_EQ(p.evaluationDelay, 1.0);
    struct Want {
        int reel;
        double from, to, delay;
        int a1, a2;
    };
    const Want want[] = {{1, 0.5, 1, 0, 1, 2}, {2, 9.5, 10, 0.5, 2, 3}, {3, 11.5, 12, 1, 3, 4}};
    for (int i = 0; i < 3; ++i) {
        const NudgeStep& s = p.steps[size_t(i)];
        EXPECT_EQ(s.reel, want[i].reel);
        EXPECT_TRUE(s.up);
        EXPECT_FALSE(s.arrowsTurned);
        EXPECT_EQ(s.from, want[i].from);
        EXPECT_EQ(s.to, want[i].to);
        EXPECT_EQ(s.startDelay, want[i].delay);
        EXPECT_EQ(s.arrows, (std::array<int, 2>{want[i].a1, want[i].a2}));
    }
    EXPECT_EQ(evaluate(three(), p.stops).pay, 1);  // highBar, midBar, lowBar
}

TEST(Nudge, MiddleReelUpCompletesTheJackpotLine) {
    SpinOutcome t = landAndEvaluate(three(), {0, 0.5, 0});
    ASSERT_EQ(t.nudges.count, 1);
    EXPECT_EQ(t.nudges.steps[0].reel, 2);
    EXPECT_EQ(t.nudges.steps[0].startDelay, 0);
    EXPECT_EQ(t.nudges.evaluationDelay, 0.5);
    EXPECT_EQ(t.evaluation.pay, 40);
    EXPECT_EQ(landAndEvaluate(four(), {0, 0.5, 0}).evaluation.pay, 90);
}

TEST(Nudge, UpwardTestsRunBeforeDownwardOnes) {
    NudgePlan p = planNudges(three(), {4.5, 0.5, 3});
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.steps[0].reel, 2);  // reel 2's upward test first, starting at once
    EXPECT_TRUE(p.steps[0].up);
    EXPECT_EQ(p.steps[0].startDelay, 0);
    EXPECT_EQ(p.steps[1].reel, 1);  // reel 1's downward nudge also at once
    EXPECT_FALSE(p.steps[1].up);
    EXPECT_EQ(p.steps[1].startDelay, 0);
    EXPECT_TRUE(p.steps[1].arrowsTurned);  // arrowAnim2 ends turned: shown last by a downward nudge
    EXPECT_EQ(p.steps[1].arrows, (std::array<int, 2>{1, 2}));
    EXPECT_EQ(p.evaluationDelay, 1.0);
    EXPECT_EQ(p.stops, (Stops{4, 1, 3}));
    EXPECT_EQ(evaluate(three(), p.stops).pay, 1);
}

TEST(Nudge, ThirdReelAloneAddsNoDelay) {
    NudgePlan p = planNudges(three(), {1, 1, 2.5});
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.steps[0].reel, 3);
    EXPECT_FALSE(p.steps[0].up);
    EXPECT_EQ(p.steps[0].to, 2);
    EXPECT_EQ(p.steps[0].arrows, (std::array<int, 2>{3, 4}));
    EXPECT_EQ(p.evaluationDelay, 0);
    EXPECT_EQ(evaluate(three(), p.stops).pay, 1);
}

TEST(Nudge, OnlySixHalfStopsMove) {
    for (double s = 0; s <= 12; s += 0.5) {
        NudgePlan p = planNudges(three(), {s, 6, 6});
        bool moves = s == 0.5 || s == 9.5 || s == 11.5 || s == 2.5 || s == 3.5 || s == 4.5;
        EXPECT_EQ(p.count, moves ? 1 : 0) << s;
        if (moves) {
            // Every nudge ends on a bar: highBar 1/4, midBar 2/10, lowBar 3/12.
            double to = p.stops[0];
            EXPECT_TRUE(to == 1 || to == 2 || to == 3 || to == 4 || to == 10 || to == 12) << s;
        }
    }
    SpinOutcome never = landAndEvaluate(four(), {1.5, 6.5, 8.5});
    EXPECT_EQ(never.nudges.count, 0);
    EXPECT_EQ(never.evaluation.pay, 0);
    // Delays for reels 2 and 3 follow the running delay, with reel 1 downward still at once.
    NudgePlan p = planNudges(four(), {2.5, 3.5, 4.5});
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(p.steps[0].startDelay, 0);
    EXPECT_EQ(p.steps[1].startDelay, 0.5);
    EXPECT_EQ(p.steps[2].startDelay, 1.0);
    EXPECT_EQ(p.evaluationDelay, 1.0);
    EXPECT_EQ(p.stops, (Stops{2, 3, 4}));
}

TEST(Nudge, MachinesWithoutNudgesKeepTheirStops) {
    for (const MachineDefinition* m : allMachines()) {
        if (m->hasNudges) continue;
        NudgePlan p = planNudges(*m, {0.5, 2.5, 4.5});
        EXPECT_EQ(p.count, 0) << m->name;
        EXPECT_EQ(p.stops, (Stops{0.5, 2.5, 4.5})) << m->name;
        EXPECT_EQ(p.evaluationDelay, 0);
    }
}

}  // namespace
}  // namespace vel
