// The bonus wheel on a machine screen: its start at the end of the trigger spin's count, the pulse
// and the six-second turn, the prize pop-up's count-up and collect, and the stand-alone overlay.
#include <cmath>

#include "catalogue_Fixture.h"
#include "engine/LevelUpMsg.h"

namespace {

struct Wheel : CatalogueFixture {
    // Opens Machine One at bet 100 and spins reel 3 onto the wheel symbol; the wheel will draw
    // segment `segment`. Returns at the count-over that starts the wheel (1.75 s for no pay).
    void triggerOnOne(int segment, std::array<double, 3> stops = {1, 2, 6}, double balance = 100000) {
        open(1, balance);
        s->setBet(100);
        queueStops(stops);
        h.queueRandom((segment + 0.5) / 12);
        press(s->ui().buttonCont.spinBtn);
    }
    spinWheelPopUp* popUp() { return dynamic_cast<spinWheelPopUp*>(s->wheelPrizePopUp()); }
    int count(const std::string& call) { return calls(call); }
};

TEST_F(Wheel, TimelineAndPrizeOfSegmentEightOnMachineOne) {
    triggerOnOne(8);
    h.advance(1749);
    EXPECT_EQ(s->stop(3), 6);
    EXPECT_EQ(count("loadInterAds"), 0);
    h.log().take("sound");
    h.advance(1);  // the count-over of the trigger spin starts the wheel
    EXPECT_EQ(s->stop(3), -1);
    EXPECT_EQ(s->wheelSegmentDrawn(), 8);
    EXPECT_EQ(count("loadInterAds"), 1);
    EXPECT_FALSE(s->controlsEnabled());
    EXPECT_FALSE(s->ui().DONbtn->visible);
    EXPECT_FALSE(s->ui().buttonCont.spinStopBtn->visible);
    EXPECT_TRUE(s->ui().buttonCont.spinBtn->visible);
    h.advance(250);  // the pulse at its height
    EXPECT_NEAR(s->ui().wheel->scaleX, 1.2, 1e-9);
    EXPECT_NEAR(s->ui().wheel->scaleY, 1.2, 1e-9);
    EXPECT_EQ(s->ui().wheel->rotation, 0);
    EXPECT_FALSE(has(sounds(), "play wheelSpinSnd"));
    h.advance(250);  // 0.5 s: the turn starts with its sound and the turning light
    EXPECT_NEAR(s->ui().wheel->scaleX, 1, 1e-9);
    EXPECT_TRUE(has(sounds(), "play wheelSpinSnd"));
    EXPECT_TRUE(s->ui().wheelLight->visible);
    EXPECT_FALSE(h.find(s->name() + ".wheelWinMark").visible) << "no mark while it turns";
    h.advance(3000);
    EXPECT_GT(s->ui().wheel->rotation, 1000);  // strong ease-out: most of the way after half the time
    EXPECT_LT(s->ui().wheel->rotation, 2040);
    // Meanwhile it turns in the middle of the stage, larger, and its light and rim went with it.
    EXPECT_NEAR(s->ui().wheel->x, WheelSpotlight::kX, 1e-6);
    EXPECT_NEAR(s->ui().wheel->y, WheelSpotlight::kY, 1e-6);
    EXPECT_NEAR(s->ui().wheel->scaleX, WheelSpotlight::kScale, 1e-9);
    double lx = 0, ly = 0, fx = 0, fy = 0;
    s->ui().wheelLight->stageCentre(lx, ly);
    s->find("wheelFrame").stageCentre(fx, fy);
    EXPECT_NEAR(lx, WheelSpotlight::kX, 2);
    EXPECT_NEAR(fy, WheelSpotlight::kY, 2);
    EXPECT_EQ(s->wheelPrizePopUp(), nullptr);
    h.advance(3000);  // 6.5 s: at rest five turns and 240 degrees on
    EXPECT_DOUBLE_EQ(s->ui().wheel->rotation, 360 * 5 + 240);
    EXPECT_EQ(std::fmod(s->ui().wheel->rotation, 360), 240);
    auto atRest = sounds();
    EXPECT_TRUE(has(atRest, "stop wheelSpinSnd"));
    EXPECT_TRUE(has(atRest, "play wheelSpinEndSnd"));
    EXPECT_FALSE(s->ui().wheelLight->visible);
    EXPECT_TRUE(h.find(s->name() + ".wheelWinMark").visible) << "the winning segment is marked at rest";
    ASSERT_NE(popUp(), nullptr);
    EXPECT_EQ(popUp()->prize(), 4000);
    EXPECT_EQ(popUp()->wheelBonus->text(), "0");
    h.advance(100);
    EXPECT_EQ(popUp()->wheelBonus->text(), "400");
    h.advance(850);
    EXPECT_EQ(popUp()->wheelBonus->text(), "3,600");
    h.advance(50);
    EXPECT_EQ(popUp()->wheelBonus->text(), "4,000");
    // A second after it came to rest the wheel is back in its bay at its own size.
    EXPECT_EQ(s->ui().wheel->x, 1508);
    EXPECT_EQ(s->ui().wheel->y, 300);
    EXPECT_EQ(s->ui().wheel->scaleX, 1);
    EXPECT_FALSE(s->controlsEnabled());  // waiting for collect
    double before = stored("balance");
    press(popUp()->collectBtn);
    EXPECT_EQ(s->wheelPrizePopUp(), nullptr);
    EXPECT_EQ(count("showInterAds"), 1);
    h.advance(600);
    EXPECT_EQ(stored("balance"), before + 4000);
    EXPECT_EQ(s->ui().winText->text(), "4,000");
    EXPECT_TRUE(s->controlsEnabled());         // the prize's count-over finds reel 3 with no stop
    EXPECT_FALSE(s->ui().wheel->hasTweens());  // and does not start the wheel again
    EXPECT_TRUE(h.find(s->name() + ".wheelWinMark").visible);
    h.runtime().runEvent([&] { s->moveReel(); });
    EXPECT_FALSE(h.find(s->name() + ".wheelWinMark").visible) << "the next spin clears the mark";
}

TEST_F(Wheel, APayingTriggerCountsFirstAndThePrizeContinuesFromIt) {
    triggerOnOne(0, {3, 3, 6});  // two cherries pay 2 x 100, and the wheel
    h.advance(1700 + 9 * 50);
    EXPECT_EQ(s->stop(3), 6);
    EXPECT_TRUE(s->ui().DONbtn->visible);
    h.advance(50);  // the tenth tick: the count-over starts the wheel
    EXPECT_EQ(s->stop(3), -1);
    EXPECT_FALSE(s->ui().DONbtn->visible);  // the triggering spin cannot be gambled
    h.advance(6500 + 1000);
    ASSERT_NE(popUp(), nullptr);
    EXPECT_EQ(popUp()->prize(), 2000);                                  // segment 0: 20 x 100
    EXPECT_EQ(popUp()->find("prizeSum").text(), "20X \u00D7 BET 100");  // how the prize is made
    press(popUp()->collectBtn);
    h.advance(50);
    EXPECT_EQ(s->ui().winText->text(), "400");  // 200 + 2000 / 10
    h.advance(1000);
    EXPECT_EQ(stored("balance"), 100000 - 100 + 200 + 2000);
    EXPECT_EQ(s->ui().winText->text(), "2,000");
}

TEST_F(Wheel, CollectingDuringTheCountUpPaysTheWholePrize) {
    triggerOnOne(3);  // 30 x 100
    h.advance(1750 + 6500 + 300);
    ASSERT_NE(popUp(), nullptr);
    EXPECT_TRUE(popUp()->counting());
    EXPECT_EQ(popUp()->wheelBonus->text(), "900");
    double before = stored("balance");
    press(popUp()->collectBtn);
    h.advance(1000);
    EXPECT_EQ(stored("balance"), before + 3000);
}

TEST_F(Wheel, ThePrizeIsNotDoubledByTheRewardedVideo) {
    triggerOnOne(8, {3, 3, 6});
    host->doubleTimerActive = true;
    h.advance(1750 + 500 + 6500 + 1000);
    ASSERT_NE(popUp(), nullptr);
    EXPECT_EQ(popUp()->prize(), 4000);
    press(popUp()->collectBtn);
    h.advance(1000);
    EXPECT_EQ(stored("balance"), 100000 - 100 + 400 + 4000);  // the spin's 200 doubled, the prize not
}

TEST_F(Wheel, ASecondCollectPressPaysNothingMore) {
    triggerOnOne(2);  // 5 x 100
    h.advance(1750 + 6500 + 1000);
    spinWheelPopUp* p = popUp();
    ASSERT_NE(p, nullptr);
    double before = stored("balance");
    h.runtime().runEvent([&] {
        p->collect();
        p->collect();
    });
    h.advance(1000);
    EXPECT_EQ(stored("balance"), before + 500);
}

// A level-up on the trigger spin's count-over lets its reward be collected while the wheel turns;
// that count must not hand the controls back, so neither a spin nor a bet change overlaps the
// wheel, and the prize is paid at the trigger spin's bet.
TEST_F(Wheel, ALevelUpRewardCollectedWhileTheWheelTurnsKeepsTheControlsLocked) {
    open(1, 100000, 1, 49);
    queueStops({1, 2, 6});
    h.queueRandom(8.5 / 12);            // 40 x bet
    press(s->ui().buttonCont.spinBtn);  // bet 3
    h.advance(1750);
    ASSERT_EQ(s->stop(3), -1);
    ASSERT_NE(s->levelUpMessage(), nullptr);
    press(s->levelUpMessage()->okBtn);
    h.advance(600);  // the reward (200) is counted
    EXPECT_FALSE(s->controlsEnabled());
    press(s->ui().buttonCont.betOneBtn);
    EXPECT_EQ(s->bet(), 3);
    h.advance(6500);
    ASSERT_NE(popUp(), nullptr);
    EXPECT_FALSE(s->controlsEnabled());
    EXPECT_EQ(popUp()->prize(), 40 * 3);
    press(popUp()->collectBtn);
    h.advance(2000);
    EXPECT_TRUE(s->controlsEnabled());
}

// Every catalogue machine starts its wheel from its own trigger stop and pays from its own table.
struct MachineWheel : Wheel, ::testing::WithParamInterface<int> {};
TEST_P(MachineWheel, TriggerStopAndPrizeTable) {
    open(GetParam(), 100000);
    const vel::MachineDefinition& d = s->definition();
    s->setBet(10);
    queueStops({1.5, 1.5, d.wheelTriggerStop});
    h.queueRandom(11.5 / 12);  // segment 11
    press(s->ui().buttonCont.spinBtn);
    h.advance(1750);
    for (int i = 0; i < 100 && s->stop(3) != -1; ++i) h.advance(1);  // after a nudge step: a tick later
    ASSERT_EQ(s->stop(3), -1);
    h.advance(6520);
    EXPECT_DOUBLE_EQ(s->ui().wheel->rotation, 1800 + d.wheelAngles[11]);
    ASSERT_NE(popUp(), nullptr);
    EXPECT_EQ(popUp()->prize(), d.wheelPrizes[11] * 10);
    press(popUp()->collectBtn);
    h.advance(600);
    EXPECT_EQ(stored("balance"), 100000 - 10 + d.wheelPrizes[11] * 10);
    EXPECT_TRUE(s->controlsEnabled());
}
INSTANTIATE_TEST_SUITE_P(Catalogue, MachineWheel, ::testing::ValuesIn(catalogueNumbers()));

// ---- the stand-alone wheel overlay ---------------------------------------------------------------

TEST_F(Wheel, StandAloneOverlayTurnsAndHandsItsPrizeToTheMachine) {
    open(1);
    spinWheel* sw = nullptr;
    h.runtime().runEvent([&] { sw = s->add(std::make_unique<spinWheel>(h.runtime())); });
    EXPECT_EQ(sw->machine, s);
    h.advance(1000);
    EXPECT_NEAR(sw->roller->rotation, 180, 2);  // 360 degrees every 2 s, linear
    EXPECT_NEAR(sw->light1->alpha, 0.5, 0.02);  // to 0 over 2 s, linear
    h.advance(1500);
    EXPECT_NEAR(sw->light1->alpha, 0.25, 0.02);  // and back
    h.queueRandom(4.5 / 12);
    h.log().take("sound");
    press(sw->spinWheelBtn);
    EXPECT_EQ(sw->segment(), 4);
    EXPECT_TRUE(has(sounds(), "play wheelSpinSnd"));
    h.advance(4999);
    EXPECT_EQ(s->wheelPrizePopUp(), nullptr);
    h.advance(1);
    EXPECT_DOUBLE_EQ(sw->wheel->rotation, 1440 + 137);
    auto end = sounds();
    EXPECT_TRUE(has(end, "stop wheelSpinSnd"));
    EXPECT_TRUE(has(end, "play wheelSpinEndSnd"));
    ASSERT_NE(s->wheelPrizePopUp(), nullptr);
    EXPECT_EQ(static_cast<spinWheelPopUp*>(s->wheelPrizePopUp())->prize(), 30 * 3);  // prize 30 x bet 3
    // Its spin button stays wired: a second press turns it again.
    h.queueRandom(0.5 / 12);
    press(sw->spinWheelBtn);
    h.advance(5000);
    EXPECT_DOUBLE_EQ(sw->wheel->rotation, 1440 + 17);
    EXPECT_EQ(static_cast<spinWheelPopUp*>(s->wheelPrizePopUp())->prize(), 5 * 3);
}

TEST_F(Wheel, StandAloneOverlayWithoutAMachineParentDoesNothingHarmful) {
    open(1);
    spinWheel* sw = nullptr;
    h.runtime().runEvent([&] { sw = host->add(std::make_unique<spinWheel>(h.runtime())); });
    EXPECT_EQ(sw->machine, nullptr);
    press(sw->spinWheelBtn);
    h.advance(6000);
    EXPECT_EQ(s->wheelPrizePopUp(), nullptr);
}

}  // namespace
