// The spin cycle through the screen: the bet taken and lowered, the reel stop timeline with its
// overshoot and settle, landing lights, the fast spin of reel 3, the sounds and their cut, and
// the play controls that stay disabled from the spin's start to the end of its count.
#include <algorithm>

#include "engine_Fixture.h"

namespace {

using Sounds = std::vector<std::string>;
bool has(const Sounds& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

struct LowerCase {
    double balance, bet, spinsAt, balanceAfter;
};
struct BetLowering : MachineFixture, ::testing::WithParamInterface<LowerCase> {};

TEST_P(BetLowering, AtSpinStart) {
    auto c = GetParam();
    open(5, c.balance);
    s->setBet(c.bet);
    s->setBetStep(4);
    queueSpin({0, 1, 2});
    h.runtime().runEvent([&] { s->moveReel(); });
    EXPECT_EQ(s->bet(), c.spinsAt);
    if (c.spinsAt != c.bet) EXPECT_EQ(s->ui().betText->text(), MachineScreen::formatBet(c.spinsAt));
    EXPECT_EQ(stored("balance"), c.balanceAfter);  // saved at once
    EXPECT_EQ(s->betStep(), 4);                    // the ladder index stays
    EXPECT_FALSE(s->controlsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, BetLowering,
                         ::testing::Values(LowerCase{7, 50, 3, 4}, LowerCase{60, 100, 50, 10},
                                           LowerCase{100, 100, 100, 0}, LowerCase{3, 10, 3, 0},
                                           LowerCase{12000, 50000, 10000, 2000}, LowerCase{9.5, 10, 3, 6.5}));

// A balance below the lowest bet takes no bet (it would go negative): the host's gift is offered
// instead and the machine stays ready for the gift's count.
TEST_F(MachineFixture, BalanceBelowTheLowestBetOffersTheGiftInsteadOfASpin) {
    open(5, 2);
    host->calls.clear();
    h.runtime().runEvent([&] { s->moveReel(); });
    h.runtime().runEvent([&] { s->maxAndSpin(); });
    EXPECT_EQ(stored("balance"), 2);
    EXPECT_EQ(s->ui().creditText->text(), "2");
    EXPECT_TRUE(s->controlsEnabled());
    EXPECT_FALSE(s->reelsTurning());
    EXPECT_EQ(host->calls, (std::vector<std::string>{"openMessageBox", "openMessageBox"}));
}

TEST_F(MachineFixture, TimelineOfAPlainSpin) {
    open(5);
    queueSpin({2, 3.5, 4});
    h.runtime().runEvent([&] { s->moveReel(); });
    const double unset = MachineScreen::kNoStop;
    h.advance(499);
    EXPECT_EQ(s->stop(1), unset);
    EXPECT_TRUE(s->ui().reels[0]->hasTweens());
    h.advance(1);  // 0.5 s: reel 1 stops 15 px past its rest and settles in 0.2 s
    EXPECT_EQ(s->stop(1), 2);
    EXPECT_EQ(s->stop(2), unset);
    EXPECT_DOUBLE_EQ(s->ui().reels[0]->y, 235 - 400 + 15);
    h.advance(200);
    EXPECT_DOUBLE_EQ(s->ui().reels[0]->y, 235 - 400);
    EXPECT_FALSE(s->ui().reels[0]->hasTweens());
    h.advance(300);  // 1.0 s
    EXPECT_EQ(s->stop(2), 3.5);
    EXPECT_EQ(s->stop(3), unset);
    h.advance(500);  // 1.5 s
    EXPECT_EQ(s->stop(3), 4);
    EXPECT_TRUE(s->reelsTurning());
    h.advance(199);
    EXPECT_TRUE(s->reelsTurning());
    h.advance(1);  // 1.7 s: evaluation, the count starts
    EXPECT_FALSE(s->reelsTurning());
    EXPECT_FALSE(s->controlsEnabled());
    h.advance(50);  // a pay of 0 counts in one tick
    EXPECT_TRUE(s->controlsEnabled());
    EXPECT_DOUBLE_EQ(s->ui().reels[2]->y, 235 - 800);
}

TEST_F(MachineFixture, FastSpinStopsReelThreeAtFourPointEightSeconds) {
    open(5);
    queueSpin({7, 1, 0});
    h.log().take("sound");
    h.runtime().runEvent([&] { s->moveReel(); });
    h.advance(1000);
    EXPECT_TRUE(s->fastSpinRunning());
    EXPECT_TRUE(s->ui().fastSpinLight->visible);
    EXPECT_TRUE(has(h.calls("sound"), "play fastSpinSnd"));
    h.advance(3799);  // 4.799 s
    EXPECT_EQ(s->stop(3), MachineScreen::kNoStop);
    EXPECT_TRUE(s->ui().reels[2]->hasTweens());
    h.advance(1);  // 4.8 s
    EXPECT_EQ(s->stop(3), 0);
    h.advance(199);
    EXPECT_TRUE(s->reelsTurning());
    h.advance(1);  // 5.0 s: evaluation of 7, 1, 0: a jackpot and a second wild with a red7
    EXPECT_FALSE(s->reelsTurning());
    h.advance(1000);
    EXPECT_EQ(stored("balance"), 5000 - 3 + 240 * 3);
    EXPECT_FALSE(s->ui().fastSpinLight->visible);  // 3.3 s of light after reel 2
}

struct FastCase {
    int machine;
    double num1, num2;
    bool fast;
};
struct FastTrigger : MachineFixture, ::testing::WithParamInterface<FastCase> {};
TEST_P(FastTrigger, OnReelsOneAndTwo) {
    auto c = GetParam();
    open(c.machine);
    queueSpin({c.num1, c.num2, 2});
    h.runtime().runEvent([&] { s->moveReel(); });
    h.advance(1600);
    EXPECT_EQ(s->fastSpinRunning(), c.fast);
    EXPECT_EQ(s->stop(3) == 2, !c.fast);
    h.advance(6000);
}
INSTANTIATE_TEST_SUITE_P(Cases, FastTrigger,
                         ::testing::Values(FastCase{5, 7, 1, true}, FastCase{5, 0, 0, true}, FastCase{5, 0, 0.5, false},
                                           FastCase{5, 8, 0, false}, FastCase{1, 1, 0, true}, FastCase{1, 6, 0, false},
                                           FastCase{1, 0, 7 - 1, false}));

TEST_F(MachineFixture, LandingLightsAndStopSounds) {
    open(5);
    queueSpin({7, 2, 0.5});
    h.log().take("sound");
    h.runtime().runEvent([&] { s->moveReel(); });
    EXPECT_TRUE(has(h.calls("sound"), "play spinSnd"));
    h.advance(500);
    EXPECT_TRUE(s->ui().jackpotLight[0]->visible);  // a wild lights its reel for 0.2 s
    EXPECT_TRUE(has(h.calls("sound"), "play bigWinStop"));
    h.advance(200);
    EXPECT_FALSE(s->ui().jackpotLight[0]->visible);
    h.advance(300);
    EXPECT_FALSE(s->ui().jackpotLight[1]->visible);
    EXPECT_TRUE(has(h.calls("sound"), "play reelStopSnd"));
    h.advance(500);  // reel 3: Machine Five cuts the spin sound before the landing sound
    Sounds atStop = h.calls("sound");
    ASSERT_GE(atStop.size(), 2u);
    EXPECT_EQ(atStop[0], "stop spinSnd");
    EXPECT_EQ(atStop[1], "play reelStopSnd");
    h.advance(1000);
}

TEST_F(MachineFixture, MachineOneLetsTheSpinSoundPlayOut) {
    open(1);
    queueSpin({2, 2, 4});
    h.log().take("sound");
    h.runtime().runEvent([&] { s->moveReel(); });
    h.advance(1500);
    EXPECT_FALSE(has(h.calls("sound"), "stop spinSnd"));
    h.advance(1000);
}

TEST_F(MachineFixture, ControlsStayDisabledFromSpinStartToTheEndOfTheCount) {
    open(5);
    EXPECT_TRUE(s->ui().lobbyBtn->input);
    queueSpin({3, 3, 3});  // 30 x bet 3
    h.runtime().runEvent([&] { s->moveReel(); });
    for (auto* b : {s->ui().buttonCont.spinBtn, s->ui().buttonCont.betOneBtn, s->ui().buttonCont.betOneMinusBtn,
                    s->ui().buttonCont.betMaxBtn, s->ui().lobbyBtn})
        EXPECT_FALSE(b->input) << b->name();
    // The other controls stay usable.
    EXPECT_TRUE(s->ui().buttonCont.videoBtn->input);
    EXPECT_TRUE(s->ui().soundOnOff->input);
    // A press on the spin button or the lobby button during the spin does nothing.
    EXPECT_FALSE(h.tap("gameFive.buttonCont.spinBtn"));
    h.tap("gameFive.lobbyBtn");
    EXPECT_EQ(stored("balance"), 4997);
    h.advance(1700 + 450);  // pay 90 counts in ten ticks: still counting
    EXPECT_FALSE(s->controlsEnabled());
    h.advance(50);
    EXPECT_TRUE(s->controlsEnabled());
    EXPECT_EQ(calls("gotoLobby"), 0);
    closeCelebration();  // 30 x the bet: the celebration covers the lobby button until closed
    h.tap("gameFive.lobbyBtn");
    EXPECT_EQ(calls("gotoLobby"), 1);
}

TEST_F(MachineFixture, TheSpinButtonStartsASpinThroughHitTesting) {
    open(5);
    queueSpin({2, 1, 2});
    EXPECT_TRUE(h.tap("gameFive.buttonCont.spinBtn"));
    EXPECT_EQ(stored("balance"), 4997);
    h.advance(3000);
    EXPECT_TRUE(s->controlsEnabled());
}

TEST_F(MachineFixture, SetUpWiresTheScreen) {
    open(5);
    EXPECT_EQ(s->ui().betText->text(), "3");
    EXPECT_EQ(s->ui().creditText->text(), "5,000");
    EXPECT_EQ(s->ui().winText->text(), "0");
    EXPECT_FALSE(s->ui().DONbtn->visible);
    EXPECT_FALSE(s->ui().timerDisp->visible);
    EXPECT_FALSE(s->ui().fastSpinLight->visible);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(s->ui().animation[i]->visible);
        EXPECT_FALSE(s->ui().jackpotLight[i]->visible);
        EXPECT_FALSE(s->ui().jackpotWinLight[i]->visible);
        // Window: the strip's column, y 65, 490 high, repeating every 10 symbols.
        ASSERT_TRUE(s->ui().reels[i]->wrapWindow().has_value());
        EXPECT_EQ(s->ui().reels[i]->wrapWindow()->y, 65);
        EXPECT_EQ(s->ui().reels[i]->wrapWindow()->height, 490);
        EXPECT_EQ(s->ui().reels[i]->wrapPeriod(), 2000);
    }
    EXPECT_EQ(host->calls.front(), "showBanner");
    EXPECT_TRUE(s->ui().hundredXImg->hasTweens());
    h.tap("gameFive.settingBtn");
    h.tap("gameFive.buttonCont.videoBtn");
    h.tap("gameFive.buttonCont.leaderBoardBtn");
    h.tap("gameFive.soundOnOff");
    std::vector<std::string> expect{"showBanner", "openSettingPage true", "displayIncentivizedAd", "showLeaderBoard",
                                    "changeSoundStatus"};
    EXPECT_EQ(host->calls, expect);
}

TEST_F(MachineFixture, TheSoundSwitchShowsTheRunsSettingWhenTheMachineOpens) {
    h.setRecordValue("balance", 100.0);
    h.start();
    host = static_cast<FakeHost*>(&h.root());
    host->playerRecord = h.store().open("myScoresObject");
    host->soundStatus = "off";
    auto screen = makeMachineScreen(*host, 1);
    s = screen.get();
    h.runtime().runEvent([&] { host->addChild(std::move(screen)); });
    EXPECT_EQ(s->ui().soundOnOff->currentState(), 2);
}

}  // namespace
