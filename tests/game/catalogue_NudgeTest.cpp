// The nudge step of Machines Three and Four on their screens: which reels move, when, by how much,
// the arrows and their direction, and when the evaluation follows.
#include "catalogue_Fixture.h"

namespace {

struct Nudge : CatalogueFixture {
    // Presses spin and runs to the nudge step (1.7 s: reel 3 stops at 1.5 s, the step 0.2 s later).
    void toNudgeStep(std::array<double, 3> landed, int machine = 3) {
        open(machine, 100000);
        s->setBet(10);
        queueStops(landed);
        press(s->ui().buttonCont.spinBtn);
        h.advance(1700);
    }
    nudgeScreen& n() { return *static_cast<nudgeScreen*>(s); }
    double rest(double stop) const { return 247 - 200 * stop; }
    bool arrowShown(int k) { return n().arrow(k).visible; }
    double arrowTurn(int k) { return n().arrow(k).rotation; }
    bool evaluated() { return s->ui().DONbtn->visible || s->ui().winText->text() != "0"; }
};

TEST_F(Nudge, AllThreeUpReelsMoveOneAfterTheOther) {
    toNudgeStep({0.5, 9.5, 11.5});
    EXPECT_EQ(s->stop(1), 1);  // the remembered stops change at once
    EXPECT_EQ(s->stop(2), 10);
    EXPECT_EQ(s->stop(3), 12);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_TRUE(arrowShown(k)) << k;
        EXPECT_EQ(arrowTurn(k), 0) << k;
        EXPECT_TRUE(n().arrow(k).playing());
    }
    EXPECT_EQ(n().nudgeDelay(), 1);
    h.advance(250);  // reel 1 is halfway; reels 2 and 3 wait
    EXPECT_LT(s->ui().reels[0]->y, rest(0.5));
    EXPECT_GT(s->ui().reels[0]->y, rest(1));
    EXPECT_EQ(s->ui().reels[1]->y, rest(9.5));
    h.advance(250);  // 0.5 s: reel 1 rests 100 px higher, reel 2 starts
    EXPECT_DOUBLE_EQ(s->ui().reels[0]->y, rest(1));
    EXPECT_EQ(s->ui().reels[2]->y, rest(11.5));
    h.advance(499);
    EXPECT_FALSE(evaluated());
    EXPECT_TRUE(arrowShown(1));
    h.advance(1);  // 1 s: the evaluation, just as reel 3 starts to move; the arrows go
    EXPECT_TRUE(evaluated());
    EXPECT_EQ(n().nudgeDelay(), 0);
    for (int k = 1; k <= 4; ++k) EXPECT_FALSE(arrowShown(k)) << k;
    EXPECT_NEAR(s->ui().reels[1]->y, rest(10), 2);  // reel 2's 0.5 s end at this very moment
    EXPECT_EQ(s->ui().reels[2]->y, rest(11.5));
    h.advance(520);
    EXPECT_DOUBLE_EQ(s->ui().reels[1]->y, rest(10));
    EXPECT_DOUBLE_EQ(s->ui().reels[2]->y, rest(12));
    EXPECT_EQ(stored("balance"), 100000 - 10 + 10);  // highBar, midBar, lowBar: 1 x bet
}

TEST_F(Nudge, UpAndDownStartTogetherAndTheSharedArrowEndsTurned) {
    toNudgeStep({4.5, 0.5, 3});
    EXPECT_EQ(s->stop(1), 4);
    EXPECT_EQ(s->stop(2), 1);
    EXPECT_EQ(arrowTurn(2), 180);  // shown by reel 2 going up, then by reel 1 going down
    EXPECT_EQ(arrowTurn(1), 180);
    EXPECT_EQ(arrowTurn(3), 0);
    EXPECT_FALSE(arrowShown(4));
    EXPECT_EQ(n().nudgeDelay(), 1);
    h.advance(100);
    EXPECT_GT(s->ui().reels[0]->y, rest(4.5));  // down: the strip moves down the screen
    EXPECT_LT(s->ui().reels[1]->y, rest(0.5));  // up
    h.advance(400);
    EXPECT_DOUBLE_EQ(s->ui().reels[0]->y, rest(4));
    EXPECT_DOUBLE_EQ(s->ui().reels[1]->y, rest(1));
    h.advance(499);
    EXPECT_FALSE(evaluated());
    h.advance(1);
    EXPECT_TRUE(evaluated());
}

TEST_F(Nudge, OnlyReelThreeMovingAddsNoWait) {
    toNudgeStep({1, 1, 2.5});
    EXPECT_EQ(s->stop(3), 2);
    EXPECT_TRUE(arrowShown(3));
    EXPECT_TRUE(arrowShown(4));
    EXPECT_EQ(arrowTurn(4), 180);
    h.advance(1);  // the next timer tick: evaluation while reel 3 still moves; arrows hidden again
    EXPECT_TRUE(evaluated());
    EXPECT_FALSE(arrowShown(3));
    EXPECT_FALSE(arrowShown(4));
    h.advance(99);
    EXPECT_GT(s->ui().reels[2]->y, rest(2.5));
    EXPECT_LT(s->ui().reels[2]->y, rest(2));
    h.advance(1000);
    EXPECT_DOUBLE_EQ(s->ui().reels[2]->y, rest(2));
    EXPECT_EQ(stored("balance"), 100000);  // three bars: 1 x bet
}

TEST_F(Nudge, StopsThatAreNeverNudgedShowNoArrows) {
    toNudgeStep({1.5, 6.5, 8.5}, 4);
    EXPECT_EQ(s->stop(1), 1.5);
    for (int k = 1; k <= 4; ++k) EXPECT_FALSE(arrowShown(k));
    EXPECT_EQ(s->ui().reels[0]->y, rest(1.5));
    h.advance(1);
    EXPECT_FALSE(s->reelsTurning());
    h.advance(1000);
    EXPECT_EQ(stored("balance"), 100000 - 10);
}

TEST_F(Nudge, AnUpwardNudgeAfterADownwardOneShowsItsArrowsUnturned) {
    toNudgeStep({2.5, 1, 1});
    EXPECT_EQ(arrowTurn(1), 180);
    h.advance(2000);
    ASSERT_TRUE(s->controlsEnabled());
    queueStops({9.5, 1, 1});
    press(s->ui().buttonCont.spinBtn);
    h.advance(1700);
    EXPECT_TRUE(arrowShown(1));
    EXPECT_EQ(arrowTurn(1), 0);
    EXPECT_EQ(arrowTurn(2), 0);
}

TEST_F(Nudge, TheHighlightShowsTheNudgedStops) {
    toNudgeStep({0, 0.5, 0});  // reel 2 nudges up onto highBar (stop 1)
    h.advance(1200);
    EXPECT_EQ(stored("balance"), 100000 - 10 + 400);     // two jackpots and a highBar on Three
    EXPECT_EQ(s->ui().animation[1]->currentState(), 2);  // stop 1 + 1
    EXPECT_TRUE(s->ui().animation[1]->visible);
}

// The controls come back with the count, which can end before reel 3's nudge does; a new spin
// then takes the reel over and the rest of that movement is dropped.
TEST_F(Nudge, ANewSpinDropsAMovementStillRunning) {
    toNudgeStep({1.5, 1, 2.5});
    h.advance(100);  // no pay: the count is one tick; reel 3 still moves
    ASSERT_TRUE(s->controlsEnabled());
    double y = s->ui().reels[2]->y;
    ASSERT_LT(y, rest(2));
    queueStops({1.5, 1.5, 1.5});
    press(s->ui().buttonCont.spinBtn);
    h.advance(100);
    EXPECT_GT(s->ui().reels[2]->y, y + 200);  // scrolling down at 2500 px/s, not pulled back up
    h.advance(1400);
    EXPECT_EQ(s->stop(3), 1.5);
    h.advance(220);
    EXPECT_DOUBLE_EQ(s->ui().reels[2]->y, rest(1.5));
}

}  // namespace
