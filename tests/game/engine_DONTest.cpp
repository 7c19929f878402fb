// Double or nothing: the stake taken at the opening, the card drawn on the rules' source, twice the
// stake or nothing 3 s after the pick, a won prize counted on from the stake, and the controls, the
// lobby button and the back key held while the gamble is undecided.
#include "engine/DONGame.h"
#include "engine/LevelUpMsg.h"
#include "engine_Fixture.h"
#include "machines/Levels.h"
#include "platform/Runtime.h"

namespace {

struct DonFixture : MachineFixture {
    // A press and release at the centre of an element, through hit testing as a finger would.
    void tap(vel::DisplayObject* e) {
        double x = 0, y = 0;
        e->stageCentre(x, y);
        h.runtime().pointerDown(x, y);
        h.runtime().pointerUp(x, y);
    }
    DONGame* don() { return static_cast<DONGame*>(s->donGame()); }
    // Spins a win of `bet` x the pay of `stops` on the open machine and lets its count end.
    void win(double bet, std::array<double, 3> stops) {
        s->setBet(bet);
        spin(stops);
        closeCelebration();
        ASSERT_TRUE(s->ui().DONbtn->visible);
    }
    // Opens the overlay and picks a colour with the card drawn from `r`.
    void gamble(const char* colour, double r) {
        tap(s->ui().DONbtn);
        ASSERT_NE(don(), nullptr);
        h.queueRandom(r);
        tap(std::string(colour) == "red" ? don()->redBtn : don()->blackBtn);
    }
};

struct StakeCase {
    double bet;
    std::array<double, 3> stops;  // Machine One
    double stake;
    const char* current;
    const char* possible;
    const char* colour;
    double r;  // the card's draw: 0.6 is card 3 (red), 0.4 card 2 (black)
    double prize;
};
struct DonStakes : DonFixture, ::testing::WithParamInterface<StakeCase> {};

TEST_P(DonStakes, TheWholeWinIsStakedAndTwiceItOrNothingComesBack) {
    auto c = GetParam();
    open(1, 100000, 10);
    win(c.bet, c.stops);
    double settled = stored("balance");
    double diamonds = stored("diamond");
    int countOvers = host->countOvers;

    tap(s->ui().DONbtn);
    ASSERT_NE(don(), nullptr);
    EXPECT_EQ(don()->currentWin->text(), c.current);
    EXPECT_EQ(don()->possibleWin->text(), c.possible);
    EXPECT_EQ(don()->cardSet->scaleX, 0);
    // The stake leaves the balance at once and is saved.
    EXPECT_EQ(stored("balance"), settled - c.stake);
    EXPECT_EQ(s->ui().creditText->text(), MachineScreen::formatNumber(settled - c.stake));

    h.queueRandom(c.r);
    tap(std::string(c.colour) == "red" ? don()->redBtn : don()->blackBtn);
    EXPECT_EQ(don()->card(), c.r == 0.6 ? 3 : 2);
    EXPECT_EQ(don()->cardSet->currentState(), don()->card());
    h.advance(500);
    EXPECT_DOUBLE_EQ(don()->cardSet->scaleX, 1);  // turned face up in 0.5 s
    h.advance(2499);
    ASSERT_NE(don(), nullptr);  // the close comes 3 s after the pick
    h.advance(1);
    EXPECT_EQ(don(), nullptr);
    EXPECT_FALSE(s->ui().DONbtn->visible);

    if (c.prize > 0) {
        // Counted on from the stake: the first tick shows stake + prize / 10.
        h.advance(50);
        EXPECT_EQ(s->ui().winText->text(), MachineScreen::formatNumber(c.stake + c.prize / 10));
        h.advance(500);
        EXPECT_EQ(s->ui().winText->text(), MachineScreen::formatNumber(c.prize));
        EXPECT_EQ(stored("balance"), settled + c.stake);
        EXPECT_EQ(host->countOvers, countOvers + 1);
        EXPECT_GT(stored("diamond"), diamonds);
    } else {
        h.advance(1000);
        EXPECT_EQ(s->ui().winText->text(), "0");
        EXPECT_EQ(stored("balance"), settled - c.stake);
        EXPECT_EQ(host->countOvers, countOvers);  // no count-over: no streak, no diamonds
        EXPECT_EQ(stored("diamond"), diamonds);
    }
    EXPECT_TRUE(s->controlsEnabled());
    EXPECT_EQ(calls("adForMini false"), 1);
    EXPECT_EQ(calls("adForMini true"), 1);
}
INSTANTIATE_TEST_SUITE_P(Stakes, DonStakes,
                         ::testing::Values(StakeCase{50, {2, 2, 2}, 300, "300", "600", "red", 0.6, 600},
                                           StakeCase{50, {2, 2, 2}, 300, "300", "600", "black", 0.6, 0},
                                           StakeCase{100, {2, 2, 2}, 600, "600", "1,200", "black", 0.4, 1200},
                                           StakeCase{100, {2, 2, 2}, 600, "600", "1,200", "red", 0.4, 0},
                                           StakeCase{250, {0, 0, 0}, 25000, "25,000", "50,000", "red", 0.6, 50000}));

TEST(DonCards, FourCardsAQuarterEachAndNeverACardZero) {
    struct Case {
        double r;
        int card;
    };
    for (Case c : {Case{0, 1}, Case{1e-12, 1}, Case{0.25, 1}, Case{0.2500001, 2}, Case{0.5, 2}, Case{0.6, 3},
                   Case{0.75, 3}, Case{0.76, 4}, Case{0.999999, 4}})
        EXPECT_EQ(DONGame::drawCard(c.r), c.card) << c.r;
    EXPECT_TRUE(DONGame::isRed(1) && DONGame::isRed(3));
    EXPECT_FALSE(DONGame::isRed(2) || DONGame::isRed(4));
}

TEST_F(DonFixture, WithTheDoublingTheStakeIsTheDoubledWinAndThePrizeIsNotDoubledAgain) {
    open(1, 10000, 10);
    host->doubleTimerActive = true;
    win(50, {2, 2, 2});  // 6 x 50, doubled: 600
    double settled = stored("balance");
    gamble("red", 0.6);
    EXPECT_EQ(don()->currentWin->text(), "600");
    EXPECT_EQ(don()->possibleWin->text(), "1,200");
    h.advance(4000);
    EXPECT_EQ(s->ui().winText->text(), "1,200");
    EXPECT_EQ(stored("balance"), settled + 600);
}

TEST_F(DonFixture, AMultiplierPendingForTheNextSpinIsNotAppliedToThePrize) {
    open(1, 10000, 10);
    win(50, {2, 2, 2});
    s->armSingleMultiplier(8);
    double settled = stored("balance");
    gamble("red", 0.6);
    h.advance(4000);
    EXPECT_EQ(stored("balance"), settled + 300);
    EXPECT_TRUE(s->singleMultiplierArmed());  // still there for the next spin
}

TEST_F(DonFixture, TheStakeIsTheAmountCountedLastALevelUpReward) {
    // Level 10 needs its requirement in diamonds; the spin's count-over reaches it and the message's
    // reward (level 11 x 100 = 1,100) is counted after the spin's win.
    open(1, 10000, 10, vel::levelRequirement(10) - 1);
    win(50, {2, 2, 2});
    ASSERT_NE(s->levelUpMessage(), nullptr);
    tap(s->levelUpMessage()->okBtn);
    h.advance(600);
    ASSERT_TRUE(s->ui().DONbtn->visible);
    double settled = stored("balance");
    gamble("black", 0.4);
    EXPECT_EQ(don()->currentWin->text(), "1,100");
    EXPECT_EQ(stored("balance"), settled - 1100);
    h.advance(4000);
    EXPECT_EQ(stored("balance"), settled + 1100);
}

TEST_F(DonFixture, NothingElseTakesInputWhileTheGambleIsOpen) {
    open(5, 10000, 10);
    win(10, {2, 2, 2});  // Machine Five: three 1bar
    double settled = stored("balance");
    double stake = s->countedSoFar();
    tap(s->ui().DONbtn);
    ASSERT_NE(don(), nullptr);
    // A second press of DONbtn, the spin button and the pay chart button are all under the veil;
    // the lobby button and the back key (gotoLobby) wait for the gamble.
    tap(s->ui().DONbtn);
    h.runtime().runEvent([&] { s->openDonGame(); });
    tap(s->ui().buttonCont.spinBtn);
    tap(s->ui().buttonCont.settingBtn);
    h.runtime().runEvent([&] { host->gotoLobby(); });
    EXPECT_EQ(stored("balance"), settled - stake);
    EXPECT_FALSE(s->reelsTurning());
    EXPECT_EQ(s->payChart(), nullptr);
    EXPECT_EQ(calls("gotoLobby"), 0);
    // A count that ends under the overlay (a level-up reward, the gift) does not hand them back.
    h.runtime().runEvent([&] { s->countWin(0); });
    h.advance(100);
    EXPECT_FALSE(s->controlsEnabled());
    // Decided and closed: everything answers again.
    h.queueRandom(0.4);
    tap(don()->blackBtn);
    tap(don()->redBtn);  // one pick per overlay
    h.advance(3000);
    EXPECT_EQ(don(), nullptr);
    h.advance(600);
    EXPECT_TRUE(s->controlsEnabled());
    h.runtime().runEvent([&] { host->gotoLobby(); });
    EXPECT_EQ(calls("gotoLobby"), 1);
    EXPECT_EQ(stored("balance"), settled + stake);
}

TEST_F(DonFixture, ALostGambleThatLeavesThreeCreditsOrLessBringsTheGift) {
    open(1, 3, 10);
    s->setBet(3);
    spin({3, 3, 3});  // three cherries: 9, the balance 9
    ASSERT_EQ(stored("balance"), 9);
    gamble("red", 0.4);
    h.advance(3000);
    EXPECT_EQ(stored("balance"), 0);
    EXPECT_EQ(calls("openMessageBox"), 1);
}

TEST_F(DonFixture, AStakeTakenWhileTheSpinStillCountsEndsWhereAWholeCountWould) {
    open(1, 10000, 10);
    double start = stored("balance");
    s->setBet(50);
    queueSpin({2, 2, 2});
    h.runtime().runEvent([&] { s->moveReel(); });
    h.advance(1750);  // evaluated; the count of 300 runs
    ASSERT_TRUE(s->ui().DONbtn->visible);
    tap(s->ui().DONbtn);
    EXPECT_EQ(stored("balance"), start - 50 - 300);  // the win is not in the balance yet
    h.advance(600);
    EXPECT_EQ(stored("balance"), start - 50);  // the spin's count-over adds it under the overlay
    EXPECT_FALSE(s->controlsEnabled());
    h.queueRandom(0.6);
    tap(don()->redBtn);
    h.advance(4000);
    EXPECT_EQ(stored("balance"), start - 50 + 600);
    EXPECT_TRUE(s->controlsEnabled());
}

TEST_F(DonFixture, AWonGambleIsACountOverOfTheStreakAndCanOpenTheBoxes) {
    open(1, 10000, 10);
    win(50, {2, 2, 2});
    host->countOvers = 24;
    double diamonds = stored("diamond");
    gamble("red", 0.6);
    h.advance(3600);
    EXPECT_EQ(host->countOvers, 25);
    EXPECT_NE(s->miniGameOverlay(), nullptr);
    EXPECT_EQ(stored("diamond"), diamonds);  // the 25th adds no diamonds
}

struct RatioCase {
    int machine;
    double width, height;
    double scaleY;
};
struct DonRatio : DonFixture, ::testing::WithParamInterface<RatioCase> {};
TEST_P(DonRatio, TheOverlayIsFlatterFromARatioOfTwo) {
    auto c = GetParam();
    open(c.machine, 100000, 30);
    s->measureAspect(c.width, c.height);
    s->setBet(10);
    // A win on any machine: stops the vectors of velmora-par name as paying three of a kind.
    spin({3, 3, 3});
    ASSERT_TRUE(s->ui().DONbtn->visible) << c.machine;
    tap(s->ui().DONbtn);
    ASSERT_NE(don(), nullptr);
    EXPECT_NEAR(don()->scaleY, c.scaleY, 1e-12);
}
// The flatter overlay still holds every control under it: a tap at the centre of each control
// of the screen (the bottom bar included, below the flattened panel) reaches nothing.
TEST_F(DonFixture, AFlatterOverlayStillTakesEveryTapOnTheScreen) {
    open(1, 100000, 30);
    s->measureAspect(2340, 1080);
    win(10, {3, 3, 3});
    tap(s->ui().DONbtn);
    ASSERT_NE(don(), nullptr);
    ASSERT_LT(don()->scaleY, 1);
    const auto& b = s->ui().buttonCont;
    for (auto* e : {b.settingBtn, b.videoBtn, b.leaderBoardBtn, b.spinBtn, b.betOneBtn, b.betMaxBtn, s->ui().settingBtn,
                    s->ui().soundOnOff, s->ui().lobbyBtn, s->ui().DONbtn})
        tap(e);
    EXPECT_EQ(s->payChart(), nullptr);
    for (const char* c :
         {"showLeaderBoard", "displayIncentivizedAd", "openSettingPage true", "changeSoundStatus", "gotoLobby"})
        EXPECT_EQ(calls(c), 0) << c;
    EXPECT_FALSE(s->reelsTurning());
}

INSTANTIATE_TEST_SUITE_P(Ratios, DonRatio,
                         ::testing::Values(RatioCase{1, 1708, 960, 1}, RatioCase{9, 1708, 960, 1},
                                           RatioCase{1, 1920, 960, 1 / 1.15}, RatioCase{1, 2340, 1080, 1 / 1.15},
                                           RatioCase{1, 1999, 1000, 1}, RatioCase{8, 2340, 1080, 1},
                                           RatioCase{9, 2340, 1080, 1}, RatioCase{8, 1080, 2340, 1 / 1.15},
                                           RatioCase{9, 960, 1920, 1 / 1.15}, RatioCase{9, 1000, 1999, 1}));

}  // namespace
