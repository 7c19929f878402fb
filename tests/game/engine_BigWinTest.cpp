// The big-win celebration: the tier of a pay, the overlay over the whole stage that counts the
// amount up while the rules settle underneath unchanged, its skip and close, and the play controls
// that wait beneath it.
#include <algorithm>

#include "engine/BigWinCelebration.h"
#include "engine_Fixture.h"

namespace {

struct TierCase {
    double pay, bet;
    int tier;
};
TEST(WinTiers, APayHasTheHighestTierItsMultipleReaches) {
    for (auto c : {TierCase{29, 3, -1}, TierCase{30, 3, 0}, TierCase{74, 3, 0}, TierCase{75, 3, 1}, TierCase{149, 3, 1},
                   TierCase{150, 3, 2}, TierCase{300, 3, 3}, TierCase{3e9, 3, 3}, TierCase{500, 0, -1},
                   TierCase{NAN, 3, -1}, TierCase{0, 3, -1}})
        EXPECT_EQ(winTierFor(c.pay, c.bet), c.tier) << c.pay << " at " << c.bet;
    // The count grows with the tier, within about 2 to 6 s.
    for (size_t i = 1; i < kWinTiers.size(); ++i) EXPECT_GT(kWinTiers[i].countSeconds, kWinTiers[i - 1].countSeconds);
    EXPECT_GE(kWinTiers.front().countSeconds, 2);
    EXPECT_LE(kWinTiers.back().countSeconds, 6);
}

struct BigWin : MachineFixture {
    bigWinCelebration* up() { return s->celebration(); }
    void tapCentre() {
        h.down(vel::kStageWidth / 2, vel::kStageHeight / 2);
        h.up(vel::kStageWidth / 2, vel::kStageHeight / 2);
    }
    // Spins to the evaluation of a spin and stops there (reel 3 at 1.5 s, or later after a fast
    // spin; the evaluation 0.2 s after it).
    void spinToEvaluation(std::array<double, 3> stops) {
        queueSpin(stops);
        h.runtime().runEvent([&] { s->moveReel(); });
        for (int i = 0; i < 10000 && s->reelsTurning(); ++i) h.advance(1);
    }
};

TEST_F(BigWin, ShowsTheWinOverTheStageWhileTheRulesSettleAsAlways) {
    open(5, 5000);
    spinToEvaluation({0, 0, 0});  // 150 x bet 3 = 450: the top tier
    ASSERT_NE(up(), nullptr);
    EXPECT_EQ(up()->find("title").currentLabel(), "Epic");
    auto sounds = h.calls("sound");
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "play epicWinFanfareSnd"), sounds.end());
    // The rules' count and count-over run underneath on their own time: 500 ms after the evaluation
    // the balance is credited and saved, while the celebration is still counting.
    h.advance(500);
    EXPECT_EQ(stored("balance"), 5000 - 3 + 450);
    EXPECT_EQ(s->ui().winText->text(), "450");
    EXPECT_TRUE(s->controlsEnabled());
    EXPECT_TRUE(up()->counting());
    EXPECT_GT(up()->shown(), 0);
    EXPECT_LT(up()->shown(), 450);
    // Its veil takes the keys and taps meant for the play controls, so no spin starts blind; a
    // tap skips the count to its end, and a second one closes it.
    h.key(" ");
    h.advance(100);
    EXPECT_FALSE(s->reelsTurning());
    EXPECT_TRUE(up()->counting());
    EXPECT_FALSE(h.tap("gameFive.buttonCont.spinBtn"));
    EXPECT_FALSE(s->reelsTurning());
    EXPECT_EQ(stored("balance"), 5000 - 3 + 450);
    ASSERT_NE(up(), nullptr);
    EXPECT_FALSE(up()->counting());
    EXPECT_EQ(up()->find("amount").text(), "450");
    EXPECT_EQ(up()->find("hint").text(), "TAP TO CONTINUE");
    tapCentre();
    h.advance(1);
    EXPECT_EQ(up(), nullptr);
    EXPECT_EQ(s->tryFind("bigWinCelebration"), nullptr);
    queueSpin({2, 4, 5});
    EXPECT_TRUE(h.tap("gameFive.buttonCont.spinBtn"));
    EXPECT_EQ(stored("balance"), 5000 - 3 + 450 - 3);
}

TEST_F(BigWin, EndsByItselfAfterItsCountAndHold) {
    open(5, 5000);
    spinToEvaluation({0, 1, 3});  // 15 x: the first tier, counting 2 s
    ASSERT_NE(up(), nullptr);
    EXPECT_EQ(up()->find("title").currentLabel(), "Big");
    h.advance(kWinTiers[0].countSeconds * 1000 + 50);
    ASSERT_NE(up(), nullptr);
    EXPECT_FALSE(up()->counting());
    EXPECT_EQ(up()->find("amount").text(), "45");
    h.advance(bigWinCelebration::kHoldMs + 50);
    EXPECT_EQ(up(), nullptr);
}

TEST_F(BigWin, SmallWinsAndLossesHaveNone) {
    open(5, 5000);
    spinToEvaluation({2, 2, 2});  // 6 x
    EXPECT_EQ(up(), nullptr);
    h.advance(1000);
    spinToEvaluation({0, 1, 2});  // nothing
    EXPECT_EQ(up(), nullptr);
}

TEST_F(BigWin, AnOverlayTheCountOverOpensWaitsBeneathIt) {
    open(5, 5000);
    host->countOvers = 24;  // this count-over is the 25th of the run: the streak boxes open
    spinToEvaluation({0, 0, 0});
    h.advance(600);
    ASSERT_NE(s->miniGameOverlay(), nullptr);
    ASSERT_NE(up(), nullptr);
    EXPECT_EQ(s->childAt(s->numChildren() - 1), up());
    tapCentre();
    tapCentre();
    h.advance(20);
    EXPECT_EQ(up(), nullptr);
    EXPECT_NE(s->miniGameOverlay(), nullptr);
}

}  // namespace
