// The streak mini-game: the run's 25th, 50th ... count-over opens six boxes instead of adding
// diamonds, a box draws 2, 4 ... 20, congratsPageMc and singleMulVal show it, and the next
// evaluation on the screen multiplies its pay once, a losing spin included.
#include "engine/miniGame.h"
#include "engine_Fixture.h"

namespace {

struct MiniFixture : MachineFixture {
    miniGame* boxes() { return static_cast<miniGame*>(s->miniGameOverlay()); }
    congratsPageMc* congrats() { return static_cast<congratsPageMc*>(s->congratsOverlay()); }
    void click(vel::DisplayObject* e) {
        vel::PointerEvent ev;
        h.runtime().runEvent([&] { e->onClick(ev); });
    }
    // A losing spin: its count-over moves the streak like any other.
    void lose() { spin({0, 0, 0.5}); }
};

struct StreakCase {
    int machine;
    int before;  // count-overs of the run so far
    bool opens;
};
struct Streak : MiniFixture, ::testing::WithParamInterface<StreakCase> {};
TEST_P(Streak, EveryTwentyFifthCountOverOfTheRunOpensTheBoxesInsteadOfDiamonds) {
    auto c = GetParam();
    open(c.machine, 5000, 10);
    host->countOvers = c.before;
    double diamonds = stored("diamond");
    lose();
    EXPECT_EQ(host->countOvers, c.before + 1);
    EXPECT_EQ(boxes() != nullptr, c.opens);
    EXPECT_EQ(calls("adForMini false"), c.opens ? 1 : 0);
    EXPECT_EQ(stored("diamond"), c.opens ? diamonds : diamonds + MachineScreen::diamondsForBet(3));
    // The count-over hands the controls back while the boxes are open.
    EXPECT_TRUE(s->controlsEnabled());
}
INSTANTIATE_TEST_SUITE_P(Counts, Streak,
                         ::testing::Values(StreakCase{1, 23, false}, StreakCase{1, 24, true}, StreakCase{1, 25, false},
                                           StreakCase{5, 49, true}, StreakCase{5, 74, true}, StreakCase{5, 48, false},
                                           StreakCase{9, 24, true}));

TEST_F(MiniFixture, ABoxDrawsTheMultiplierShownOnTheCongratulationsAndThenBesideTheWin) {
    open(5, 5000, 10);
    host->countOvers = 24;
    lose();
    ASSERT_NE(boxes(), nullptr);
    // The boxes and their result are a prompt of the screen: no other prompt may open over them.
    EXPECT_FALSE(s->readyForPrompt());
    h.queueRandom(0.25);  // 2 ceil(2.5) = 6
    click(boxes()->boxes[3]);
    h.runtime().runEvent([&] { s->openMultiplier(); });  // a second box of the same overlay: nothing
    EXPECT_EQ(boxes(), nullptr);
    ASSERT_NE(congrats(), nullptr);
    EXPECT_EQ(congrats()->multiVal->text(), "6x");
    EXPECT_TRUE(s->singleMultiplierArmed());
    EXPECT_EQ(s->singleMultiplierValue(), 6);
    // Above the panel every box stands open (no closed box's "?" under a value): the picked one (the
    // fourth) on the 6x as it is, the others on theirs, darkened and solid.
    auto& row = congrats()->find("reveal");
    EXPECT_TRUE(row.visible);
    for (int i = 1; i <= 6; ++i) {
        auto& box = row.find("box" + std::to_string(i));
        const bool mine = i == 4;
        EXPECT_TRUE(box.find("open").visible) << i;
        EXPECT_FALSE(box.find("closed").visible) << i;
        EXPECT_EQ(box.alpha, 1) << i;
        EXPECT_EQ(box.tint.identity(), mine) << i;
        if (!mine) EXPECT_LT(box.tint.rMul, 0.6) << i;
        const std::string v = box.find("value").text();
        if (mine)
            EXPECT_EQ(v, "6x");
        else
            EXPECT_TRUE(v.size() >= 2 && v.back() == 'x') << i << ": " << v;
    }
    EXPECT_FALSE(s->find("singleMulLabel").visible);
    EXPECT_FALSE(s->readyForPrompt());
    const int live = calls("controlsLive");
    click(congrats()->thankYou);
    EXPECT_TRUE(s->readyForPrompt());
    EXPECT_EQ(calls("controlsLive"), live + 1);
    EXPECT_EQ(congrats(), nullptr);
    EXPECT_EQ(s->ui().singleMulVal->text(), "x6");
    EXPECT_TRUE(s->find("singleMulLabel").visible);  // "NEXT SPIN" over the x6
    EXPECT_EQ(s->find("singleMulLabel").text(), "NEXT SPIN");
    EXPECT_EQ(calls("adForMini true"), 1);
    // The next count-over clears both.
    lose();
    EXPECT_EQ(s->ui().singleMulVal->text(), "");
    EXPECT_FALSE(s->find("singleMulLabel").visible);
}

TEST(StreakMultiplier, EvenValuesTwoToTwentyAndNeverZero) {
    struct Case {
        double r, value;
    };
    for (Case c : {Case{0, 2}, Case{1e-12, 2}, Case{0.1, 2}, Case{0.1000001, 4}, Case{0.25, 6}, Case{0.55, 12},
                   Case{0.9, 18}, Case{0.95, 20}, Case{0.9999999, 20}})
        EXPECT_EQ(drawStreakMultiplier(c.r), c.value) << c.r;
}

struct UseCase {
    bool doubling;
    double multiplier;
    std::array<double, 3> stops;  // Machine Five: {5, 5, 5} pays 10
    double pay;                   // x bet
};
struct MultiplierUse : MiniFixture, ::testing::WithParamInterface<UseCase> {};
TEST_P(MultiplierUse, TheNextEvaluationMultipliesThePayAfterTheDoublingOnce) {
    auto c = GetParam();
    open(5, 5000, 10);
    host->doubleTimerActive = c.doubling;
    s->setBet(10);
    s->armSingleMultiplier(c.multiplier);
    double before = stored("balance");
    spin(c.stops);
    EXPECT_EQ(stored("balance"), before - 10 + c.pay * 10);
    EXPECT_FALSE(s->singleMultiplierArmed());
    // Used up: the next win pays its own amount again.
    before = stored("balance");
    spin({5, 5, 5});
    EXPECT_EQ(stored("balance"), before - 10 + (c.doubling ? 200 : 100));
}
INSTANTIATE_TEST_SUITE_P(Uses, MultiplierUse,
                         ::testing::Values(UseCase{false, 8, {5, 5, 5}, 80}, UseCase{true, 8, {5, 5, 5}, 160},
                                           UseCase{false, 8, {0, 0, 0.5}, 0}, UseCase{true, 20, {0, 0, 0.5}, 0}));

TEST_F(MiniFixture, AFifthCountOverOnTheOpenBoxesOpensNoSecondOne) {
    open(5, 5000, 10);
    host->countOvers = 24;
    lose();
    auto* first = boxes();
    host->countOvers = 49;
    lose();
    EXPECT_EQ(boxes(), first);
    EXPECT_EQ(calls("adForMini false"), 1);
}

TEST_F(MiniFixture, ACountOverThatIsNotASpinsClearsTheTextButKeepsTheMultiplier) {
    open(5, 5000, 10);
    s->armSingleMultiplier(4);
    s->ui().singleMulVal->setText("x4");
    h.runtime().runEvent([&] { s->countWin(100); });
    h.advance(600);
    EXPECT_EQ(s->ui().singleMulVal->text(), "");
    EXPECT_TRUE(s->singleMultiplierArmed());
}

}  // namespace
