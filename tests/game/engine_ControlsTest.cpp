// The bet ladder: the step buttons move the ladder index, max bet takes the highest rung below
// the balance, and the bet shows without digit grouping.
#include "engine_Fixture.h"

namespace {

struct StepCase {
    double balance;
    int startId;
    const char* button;
    double betAfter;
};
struct BetStep : MachineFixture, ::testing::WithParamInterface<StepCase> {};

TEST_P(BetStep, MovesTheLadderIndex) {
    auto c = GetParam();
    open(5, c.balance);
    s->setBetStep(c.startId);
    s->setBet(MachineScreen::kBetArray[size_t(c.startId)]);
    s->alterBet(c.button);
    EXPECT_EQ(s->bet(), c.betAfter);
    EXPECT_EQ(MachineScreen::kBetArray[size_t(s->betStep())], c.betAfter);
    EXPECT_EQ(s->ui().betText->text(), MachineScreen::formatBet(c.betAfter));
}

INSTANTIATE_TEST_SUITE_P(Ladder, BetStep,
                         ::testing::Values(StepCase{5000, 0, "betOneBtn", 10}, StepCase{5000, 5, "betOneBtn", 1000},
                                           StepCase{5000, 6, "betOneBtn", 3},  // 10000 is above the balance
                                           StepCase{10, 0, "betOneBtn", 10},   // a rung equal to the balance is allowed
                                           StepCase{1e9, 9, "betOneBtn", 3}, StepCase{2, 0, "betOneBtn", 3},
                                           StepCase{5000, 0, "betOneMinusBtn", 1000},
                                           StepCase{1000, 0, "betOneMinusBtn", 500},
                                           StepCase{3, 0, "betOneMinusBtn", 3}, StepCase{5000, 3, "betOneMinusBtn", 50},
                                           StepCase{1e9, 0, "betOneMinusBtn", 50000}));

TEST_F(MachineFixture, StepsUpThroughTheLadderAndWraps) {
    open(5, 5000);
    std::vector<double> seen;
    for (int i = 0; i < 7; ++i) {
        h.tap("gameFive.buttonCont.betOneBtn");
        seen.push_back(s->bet());
    }
    EXPECT_EQ(seen, (std::vector<double>{10, 50, 100, 250, 500, 1000, 3}));
}

struct MaxCase {
    double balance, before, bet;
};
struct MaxBet : MachineFixture, ::testing::WithParamInterface<MaxCase> {};
TEST_P(MaxBet, TakesTheHighestRungBelowTheBalanceThenSpins) {
    auto c = GetParam();
    open(5, c.balance);
    s->setBet(c.before);
    queueSpin({2, 1, 2});
    s->maxAndSpin();
    EXPECT_EQ(s->bet(), c.bet);
    EXPECT_EQ(s->betStep(), 0);
    EXPECT_EQ(stored("balance"), c.balance - c.bet);
    h.advance(3000);
    EXPECT_TRUE(s->controlsEnabled());
}
INSTANTIATE_TEST_SUITE_P(Cases, MaxBet,
                         ::testing::Values(MaxCase{5000, 3, 1000}, MaxCase{1000, 3, 500}, MaxCase{3, 3, 3},
                                           MaxCase{3, 10, 3},  // kept, then lowered by the spin start
                                           MaxCase{60000, 3, 50000}));

TEST_F(MachineFixture, AfterMaxBetTheStepStartsFromTheIndex) {
    open(5, 5000);
    queueSpin({2, 1, 2});
    s->maxAndSpin();
    h.advance(3000);
    EXPECT_EQ(s->bet(), 1000);
    s->alterBet("betOneBtn");
    EXPECT_EQ(s->bet(), 10);
}

TEST_F(MachineFixture, BetTextIsPlainWhileCreditsAreGrouped) {
    open(5, 123456);
    s->setBetStep(6);
    s->alterBet("betOneBtn");
    EXPECT_EQ(s->ui().betText->text(), "10000");
    EXPECT_EQ(s->ui().creditText->text(), "123,456");
}

TEST(CreditFormat, GroupsDigitsAsEnUs) {
    EXPECT_EQ(MachineScreen::formatNumber(0), "0");
    EXPECT_EQ(MachineScreen::formatNumber(999), "999");
    EXPECT_EQ(MachineScreen::formatNumber(5000), "5,000");
    EXPECT_EQ(MachineScreen::formatNumber(1234567), "1,234,567");
    EXPECT_EQ(MachineScreen::formatNumber(-1234), "-1,234");
    EXPECT_EQ(MachineScreen::formatNumber(-1), "-1");
    EXPECT_EQ(MachineScreen::formatNumber(2.5), "2.5");
    EXPECT_EQ(MachineScreen::formatNumber(1e15), "1,000,000,000,000,000");
}

}  // namespace

// While a spin runs the play controls take no input and show their grey pictures; the spin's end
// hands both back.
TEST_F(MachineFixture, LockedControlsShowTheirOffPictures) {
    open(5, 5000);
    const auto images = [&] {
        std::vector<std::string> out;
        for (auto* b : {s->ui().buttonCont.spinBtn, s->ui().buttonCont.betOneBtn, s->ui().buttonCont.betMaxBtn,
                        s->ui().buttonCont.betOneMinusBtn})
            out.push_back(b->picture()->image + (b->input ? " live" : " locked"));
        return out;
    };
    const std::vector<std::string> live{"ui/spinBtn.svg live", "ui/betOneBtn.svg live", "ui/betMaxBtn.svg live",
                                        "ui/betOneMinusBtn.svg live"};
    EXPECT_EQ(images(), live);
    queueSpin({2, 1, 2});
    h.tap("gameFive.buttonCont.spinBtn");
    EXPECT_EQ(images(), (std::vector<std::string>{"ui/spinBtnOff.svg locked", "ui/betOneBtnOff.svg locked",
                                                  "ui/betMaxBtnOff.svg locked", "ui/betOneMinusBtnOff.svg locked"}));
    s->disableButton();  // locking twice keeps one "Off"
    EXPECT_EQ(s->ui().buttonCont.spinBtn->picture()->image, "ui/spinBtnOff.svg");
    h.advance(3000);
    EXPECT_EQ(images(), live);
}

// The largest balance a player can hold fits the credit box of every machine: the box has a width, and
// the text is drawn at the scale that keeps its measured width inside it.
struct CreditBox : MachineFixture, ::testing::WithParamInterface<int> {};
TEST_P(CreditBox, FitsTheLargestBalance) {
    open(GetParam(), 999999999999999);
    const vel::DisplayObject* credit = s->ui().creditText;
    ASSERT_EQ(credit->text(), "999,999,999,999,999");
    const vel::TextContent& t = *credit->textContent();
    ASSERT_GT(t.width, 0) << "a credit text without a box cannot be fitted";
    const double measured = 19 * 0.55 * t.size;  // the headless per-character estimate
    ASSERT_GT(measured, t.width) << "the case needs a balance wider than the box";
    int drawn = 0;
    for (const auto& c : h.runtime().drawList().commands) {
        if (c.source != credit) continue;
        ++drawn;
        const double k = std::hypot(c.m.a, c.m.b) / credit->scaleX;  // the screen itself is unscaled
        EXPECT_LE(measured * k, t.width);
        EXPECT_NEAR(c.width * k, t.width, 1e-6) << "the same box, drawn smaller";
    }
    EXPECT_EQ(drawn, 1);
}
INSTANTIATE_TEST_SUITE_P(Machines, CreditBox, ::testing::ValuesIn(catalogueNumbers()));
