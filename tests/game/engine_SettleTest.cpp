// Settlement: the count-up in at most ten 50 ms ticks, the count-over that credits, saves and
// hands the controls back, and the diamonds, levels and level-up reward that every count-over moves.
#include <algorithm>

#include "engine/LevelUpMsg.h"
#include "engine_Fixture.h"
#include "machines/Levels.h"

namespace {

TEST_F(MachineFixture, APayOfTwentyFiveCountsInStepsOfThree) {
    open(5, 1000);
    h.runtime().runEvent([&] { s->countWin(25); });
    std::vector<std::string> shown;
    for (int i = 0; i < 9; ++i) {
        h.advance(50);
        shown.push_back(s->ui().winText->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "6", "9", "12", "15", "18", "21", "24", "25"}));
    EXPECT_EQ(s->ui().creditText->text(), "1,025");
    EXPECT_EQ(stored("balance"), 1025);
}

struct LengthCase {
    double amount;
    int ticks;
};
struct CountLength : MachineFixture, ::testing::WithParamInterface<LengthCase> {};
TEST_P(CountLength, TicksUntilTheCountOver) {
    auto c = GetParam();
    open(5, 1000);
    h.runtime().runEvent([&] { s->countWin(c.amount); });
    h.advance(50.0 * c.ticks - 1);
    EXPECT_EQ(stored("balance"), 1000);
    h.advance(1);
    EXPECT_EQ(stored("balance"), 1000 + c.amount);
}
INSTANTIATE_TEST_SUITE_P(Lengths, CountLength,
                         ::testing::Values(LengthCase{0, 1}, LengthCase{1, 1}, LengthCase{9, 9}, LengthCase{10, 10},
                                           LengthCase{25, 9}, LengthCase{100, 10}, LengthCase{1e9, 10}));

TEST_F(MachineFixture, ACountThatFollowsAnotherContinuesFromItsAmount) {
    open(5, 1000);
    h.runtime().runEvent([&] { s->countWin(500); });
    h.advance(500);
    EXPECT_EQ(s->countedSoFar(), 500);
    h.runtime().runEvent([&] { s->countWin(200); });  // already reached: one tick
    h.advance(50);
    EXPECT_EQ(stored("balance"), 1700);
    EXPECT_EQ(s->ui().winText->text(), "200");
}

TEST_F(MachineFixture, BadAmountsCountAsNothing) {
    open(5, 1000);
    h.runtime().runEvent([&] { s->countWin(NAN); });
    h.runtime().runEvent([&] { s->countWin(-50); });
    h.advance(100);
    EXPECT_EQ(stored("balance"), 1000);
}

TEST_F(MachineFixture, WinSoundsLoopDuringAPayingCountAndEndWithTheFanfare) {
    open(5, 1000);
    h.log().take("sound");
    spin({1, 1, 1});
    auto sounds = h.calls("sound");
    EXPECT_GE(std::count(sounds.begin(), sounds.end(), "play winCountSnd"), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play winEndSnd"), 1);
    auto playing = h.services().audio.playingNames();
    EXPECT_EQ(std::count(playing.begin(), playing.end(), "winCountSnd"), 0);
}

struct GiftCase {
    double balance;
    bool gift;
};
struct LowCredit : MachineFixture, ::testing::WithParamInterface<GiftCase> {};
TEST_P(LowCredit, GiftAfterACountOverAtThreeOrLess) {
    auto c = GetParam();
    open(5, c.balance + 3);
    spin({0, 1, 2});  // pays nothing at bet 3
    EXPECT_EQ(calls("openMessageBox"), c.gift ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, LowCredit, ::testing::Values(GiftCase{3, true}, GiftCase{4, false}, GiftCase{0, true}));

TEST_F(MachineFixture, OnlyTheFirstCountOverAsksForTheRatePrompt) {
    open(5);
    spin({0, 1, 2});
    spin({0, 1, 2});
    EXPECT_EQ(calls("openRatePage"), 1);
    EXPECT_EQ(s->countOvers(), 2);
}

TEST_F(MachineFixture, AWheelTriggerKeepsTheControlsUntilItsPrizeIsCounted) {
    open(5);
    queueSpin({1, 2, 8});
    h.queueRandom(0.0);  // the wheel's segment 0: 30 x bet
    h.runtime().runEvent([&] { s->moveReel(); });
    h.advance(1700 + 50);
    EXPECT_EQ(s->stop(3), -1);
    EXPECT_FALSE(s->controlsEnabled());
    h.advance(8000);
    EXPECT_FALSE(s->controlsEnabled());
    ASSERT_TRUE(h.tap("gameFive.spinWheelPopUp.collectBtn"));
    h.advance(600);  // the prize's count-over finds reel 3 with no stop and hands the controls back
    EXPECT_TRUE(s->controlsEnabled());
    EXPECT_EQ(stored("balance"), 5000 - 3 + 90);
}

// ---- diamonds and levels --------------------------------------------------------------------------

TEST(Levels, DiamondsPerBet) {
    std::vector<std::pair<double, double>> table{
        {3, 1},    {10, 1},    {49, 1},    {50, 2},    {100, 3},     {250, 3},     {500, 4},     {1000, 5}, {4999, 5},
        {5000, 6}, {10000, 7}, {25000, 8}, {50000, 9}, {100000, 10}, {150000, 11}, {250000, 12}, {1e9, 12}};
    for (auto [bet, d] : table) EXPECT_EQ(MachineScreen::diamondsForBet(bet), d) << bet;
}

TEST(Levels, Requirement) {
    std::vector<std::pair<double, double>> table{{1, 50}, {2, 100}, {17, 850}, {18, 900}, {20, 900}, {99, 900}};
    for (auto [level, req] : table) EXPECT_EQ(vel::levelRequirement(level), req) << level;
}

TEST(Levels, NewMachineBadge) {
    for (double l : {5, 10, 15, 20, 25}) EXPECT_TRUE(levelUpMsg::showsNewMachineBadge(l)) << l;
    for (double l : {1, 3, 4, 6, 27, 30, 35}) EXPECT_FALSE(levelUpMsg::showsNewMachineBadge(l)) << l;
}

struct DiamondCase {
    double bet, diamonds;
};
struct DiamondsPerSpin : MachineFixture, ::testing::WithParamInterface<DiamondCase> {};
TEST_P(DiamondsPerSpin, AddedAtTheCountOver) {
    auto c = GetParam();
    open(5, 1e6, 18, 0);
    s->setBet(c.bet);
    spin({0, 1, 2});
    EXPECT_EQ(stored("diamond"), c.diamonds);
}
INSTANTIATE_TEST_SUITE_P(Ladder, DiamondsPerSpin,
                         ::testing::Values(DiamondCase{3, 1}, DiamondCase{10, 1}, DiamondCase{50, 2},
                                           DiamondCase{100, 3}, DiamondCase{250, 3}, DiamondCase{500, 4},
                                           DiamondCase{1000, 5}, DiamondCase{10000, 7}, DiamondCase{25000, 8},
                                           DiamondCase{50000, 9}));

TEST_F(MachineFixture, LevelUpOpensTheMessageAndItsRewardIsCountedOnClose) {
    open(5, 1000, 1, 49);
    spin({0, 1, 2});  // 1 diamond at bet 3
    EXPECT_EQ(stored("levelNumber"), 2);
    EXPECT_EQ(stored("diamond"), 0);
    ASSERT_NE(s->levelUpMessage(), nullptr);
    EXPECT_EQ(s->levelUpMessage()->levelDisplay->text(), "2");
    EXPECT_EQ(s->levelUpMessage()->winCredit->text(), "200");
    EXPECT_FALSE(s->levelUpMessage()->newMachineMc->visible);
    EXPECT_EQ(calls("loadInterAds"), 1);
    EXPECT_EQ(stored("balance"), 997);  // nothing paid yet
    EXPECT_TRUE(h.tap("gameFive.levelUpMsg.okBtn"));
    EXPECT_EQ(s->levelUpMessage(), nullptr);
    EXPECT_FALSE(s->controlsEnabled());
    EXPECT_EQ(calls("showInterAds"), 1);
    h.advance(500);
    EXPECT_EQ(stored("balance"), 1197);
    EXPECT_EQ(stored("diamond"), 1);  // the reward's own count-over adds diamonds too
    EXPECT_TRUE(s->controlsEnabled());
    EXPECT_EQ(h.tryFind("gameFive.levelUpMsg"), nullptr);
}

// Two level-ups before the first message is closed: each message pays the reward it shows (200 for
// level 2, 300 for level 3), whichever is closed first.
TEST_F(MachineFixture, TwoLevelUpMessagesEachPayTheirOwnReward) {
    open(5, 1000, 1, 49);
    spin({0, 1, 2});  // level 2
    host->playerRecord.set("diamond", vel::levelRequirement(2) - 1);
    spin({0, 1, 2});  // level 3, the first message still open
    ASSERT_EQ(stored("levelNumber"), 3);
    EXPECT_EQ(stored("balance"), 994);
    EXPECT_EQ(s->levelUpMessage()->winCredit->text(), "300");
    EXPECT_TRUE(h.tap("gameFive.levelUpMsg.okBtn"));  // the newer one, on top
    h.advance(600);
    EXPECT_EQ(stored("balance"), 1294);
    ASSERT_NE(h.tryFind("gameFive.levelUpMsg"), nullptr);
    EXPECT_EQ(h.find("gameFive.levelUpMsg.winCredit").text(), "200");
    EXPECT_TRUE(h.tap("gameFive.levelUpMsg.okBtn"));
    h.advance(600);
    EXPECT_EQ(stored("balance"), 1494);
    EXPECT_EQ(h.tryFind("gameFive.levelUpMsg"), nullptr);
}

TEST_F(MachineFixture, TheBarShowsTheRemainderAgainstTheNewLevelAfterTheFlash) {
    open(5, 1000, 3, 149);
    s->setBet(250);  // 3 diamonds: 152 - 150 = 2 left at level 4
    spin({0, 1, 2});
    EXPECT_EQ(stored("levelNumber"), 4);
    EXPECT_EQ(stored("diamond"), 2);
    EXPECT_EQ(s->ui().levelMask->scaleX, 1);  // full while it flashes
    EXPECT_EQ(s->find("levelBarText").text(), "150 / 150");
    h.advance(3500 + 3000);
    EXPECT_DOUBLE_EQ(s->ui().levelMask->scaleX, 2.0 / 200);
    EXPECT_EQ(s->find("levelBarText").text(), "2 / 200");  // the figures over the bar follow it
    EXPECT_EQ(s->ui().levelNumberDisplay->text(), "4");
    EXPECT_EQ(s->diamondsRequired(), 200);
    EXPECT_TRUE(s->ui().levelBar->tint.identity());
}

TEST_F(MachineFixture, TheLevelBarShowsItsDiamondsAgainstTheLevelsNeed) {
    open(5, 5000, 2, 37);
    EXPECT_EQ(s->find("levelBarText").text(), "37 / 100");
    spin({0, 1, 2});  // bet 3: one diamond
    EXPECT_EQ(s->find("levelBarText").text(), "38 / 100");
}

// A level-up as the screen opens (the diamonds were earned elsewhere) shows the record's level at
// once, not the layout's "1" until the bar's flash is over.
TEST_F(MachineFixture, ALevelUpAtOpeningShowsTheRecordsLevelAtOnce) {
    open(5, 1000, 3, 150);
    EXPECT_EQ(stored("levelNumber"), 4);
    EXPECT_EQ(s->ui().levelNumberDisplay->text(), "4");
    h.advance(3500 + 3000);
    EXPECT_EQ(s->ui().levelNumberDisplay->text(), "4");
}

// The message names the machine the new level opens, from the catalogue; other levels show no line.
struct UnlockCase {
    double reached;
    std::string line;
};
std::vector<UnlockCase> unlockCases() {
    // Three of the game's machines by their titles, every row of the catalogue, and levels that open
    // nothing: one below the first unlock above 1 that no row has, and one past the last.
    std::vector<UnlockCase> out{
        {3, "Unlocks Ruby Classic!"}, {9, "Unlocks Cosmic Cherry!"}, {27, "Unlocks Twin Wilds!"}};
    double last = 2;
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        if (row.unlockLevel > 1) out.push_back({double(row.unlockLevel), "Unlocks " + std::string(row.title) + "!"});
        last = std::max(last, double(row.unlockLevel));
    }
    double none = 2;
    while (vel::unlockedAtLevel(none)) ++none;
    out.push_back({none, ""});
    out.push_back({last + 1, ""});
    return out;
}
struct UnlockLine : MachineFixture, ::testing::WithParamInterface<UnlockCase> {};
TEST_P(UnlockLine, NamesTheMachineTheLevelOpens) {
    auto c = GetParam();
    open(5, 1000, c.reached - 1, vel::levelRequirement(c.reached - 1));
    ASSERT_NE(s->levelUpMessage(), nullptr);
    EXPECT_EQ(s->levelUpMessage()->unlockText->visible, !c.line.empty());
    EXPECT_EQ(s->levelUpMessage()->unlockText->text(), c.line);
}
INSTANTIATE_TEST_SUITE_P(Levels, UnlockLine, ::testing::ValuesIn(unlockCases()), [](const auto& info) {
    return "case" + std::to_string(info.index) + "level" + std::to_string(int(info.param.reached));
});

struct LevelCase {
    double level, diamond, bet, levelAfter, diamondAfter;
    bool badge;
};
struct LevelUps : MachineFixture, ::testing::WithParamInterface<LevelCase> {};
TEST_P(LevelUps, SubtractTheRequirement) {
    auto c = GetParam();
    open(5, 1e7, c.level, c.diamond);
    s->setBet(c.bet);
    spin({0, 1, 2});
    EXPECT_EQ(stored("levelNumber"), c.levelAfter);
    EXPECT_EQ(stored("diamond"), c.diamondAfter);
    if (c.levelAfter > c.level) {
        ASSERT_NE(s->levelUpMessage(), nullptr);
        EXPECT_EQ(s->levelUpMessage()->newMachineMc->visible, c.badge);
    } else {
        EXPECT_EQ(s->levelUpMessage(), nullptr);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, LevelUps,
                         ::testing::Values(LevelCase{1, 48, 3, 1, 49, false}, LevelCase{20, 899, 3, 21, 0, false},
                                           LevelCase{20, 899, 50000, 21, 8, false}, LevelCase{4, 199, 3, 5, 0, true},
                                           LevelCase{29, 899, 3, 30, 0, false}, LevelCase{24, 899, 3, 25, 0, true}));

TEST_F(MachineFixture, OpeningTheScreenCanLevelUpAtOnce) {
    open(5, 1000, 2, 150);
    EXPECT_EQ(stored("levelNumber"), 3);
    EXPECT_EQ(stored("diamond"), 50);
    ASSERT_NE(s->levelUpMessage(), nullptr);
    // The reward's count-over is the screen's first: it asks for the rate prompt.
    h.tap("gameFive.levelUpMsg.okBtn");
    h.advance(600);
    EXPECT_EQ(stored("balance"), 1300);
    EXPECT_EQ(calls("openRatePage"), 1);
}

TEST_F(MachineFixture, TheTwentyFifthCountOverAddsNoDiamonds) {
    open(5, 1000, 1, 10);
    host->countOvers = 23;
    spin({0, 1, 2});
    EXPECT_EQ(stored("diamond"), 11);
    spin({0, 1, 2});  // the 25th
    EXPECT_EQ(stored("diamond"), 11);
    EXPECT_EQ(host->countOvers, 25);
    spin({0, 1, 2});
    EXPECT_EQ(stored("diamond"), 12);
}

TEST_F(MachineFixture, ARewardClosedDuringASpinDoesNotHandTheControlsBackEarly) {
    open(5, 1000, 1, 49);
    spin({2, 1, 2});
    ASSERT_NE(s->levelUpMessage(), nullptr);
    queueSpin({2, 1, 2});
    h.runtime().runEvent([&] { s->moveReel(); });  // the message stays open; the player spins
    h.advance(300);
    h.tap("gameFive.levelUpMsg.okBtn");
    h.advance(600);  // the reward's count-over, while the reels still turn
    EXPECT_FALSE(s->controlsEnabled());
    EXPECT_EQ(stored("balance"), 997 - 3 + 200);
    h.advance(3000);
    EXPECT_TRUE(s->controlsEnabled());
}

}  // namespace

namespace {

TEST_F(MachineFixture, TheJackpotAnimationRunsThreeSecondsThenHides) {
    open(5);
    h.runtime().runEvent([&] { s->animateJackpot(); });
    for (auto* l : s->ui().jackpotWinLight) {
        EXPECT_TRUE(l->visible);
        EXPECT_TRUE(l->playing());
    }
    h.advance(2999);
    EXPECT_TRUE(s->ui().jackpotWinLight[0]->visible);
    h.advance(1);
    for (auto* l : s->ui().jackpotWinLight) {
        EXPECT_FALSE(l->visible);
        EXPECT_FALSE(l->playing());
    }
}

TEST_F(MachineFixture, HighlightsBlinkReelByReel) {
    open(5);
    spin({2, 1, 2});  // nothing shown: the next spin's highlight starts from a clean state
    queueSpin({3, 3, 3});
    h.runtime().runEvent([&] { s->moveReel(); });
    h.advance(1700 + 100);  // 0.1 s into the highlight
    EXPECT_GT(s->ui().animation[0]->alpha, 0);
    EXPECT_EQ(s->ui().animation[1]->alpha, 0);  // waits 0.2 s
    EXPECT_EQ(s->ui().animation[2]->alpha, 0);  // waits 0.4 s
    h.advance(400);
    EXPECT_GT(s->ui().animation[2]->alpha, 0);
    h.advance(1200);  // 0.8 s of blinks, then two flashes: they end at alpha 0
    for (auto* a : s->ui().animation) EXPECT_EQ(a->alpha, 0);
}

}  // namespace

// A spin paying 20 bets or more shows the screen's burst of sparks; a smaller win or none does not,
// and the next spin hides it so the next big win bursts again. The pay is the same either way.
TEST_F(MachineFixture, BigWinsBurstAndSmallOnesDoNot) {
    open(5, 1000);
    auto* burst = &h.find("gameFive.bigWinBurst");
    EXPECT_FALSE(burst->visible);
    h.queueRandom({0.05, 0.1, 0.5, 0.5, 0.5});  // three jackpots
    h.runtime().runEvent([&] { s->moveReel(); });
    for (int ms = 0; ms < 6000 && !burst->visible; ms += 50) h.advance(50);
    ASSERT_TRUE(burst->visible);
    h.advance(50);
    EXPECT_GT(burst->numChildren(), 0u) << "sparks in flight";
    h.advance(5000);
    EXPECT_GE(stored("balance"), 1000 - 3 + 20 * 3);
    EXPECT_EQ(burst->numChildren(), 0u) << "every spark ends within 3 s";
    spin({0, 1, 2});  // no win
    EXPECT_FALSE(burst->visible);
}

// The level-up message bursts as it comes on display.
TEST_F(MachineFixture, TheLevelUpMessageBursts) {
    open(5, 1000, 3, 150);
    ASSERT_NE(s->levelUpMessage(), nullptr);
    h.advance(100);
    EXPECT_GT(h.find("gameFive.levelUpMsg.iconburst").numChildren(), 0u);
}
