// Autospin: started by holding SPIN or by its key, each spin an ordinary press of SPIN, and the
// things that end a run.
#include <algorithm>
#include <cctype>

#include "engine/AutoSpin.h"
#include "engine/BigWinCelebration.h"
#include "engine/Keys.h"
#include "engine_Fixture.h"

namespace {

struct AutoSpinFixture : MachineFixture {
    double spinX = 0, spinY = 0;
    void open5(double balance = 5000, double diamond = 0) {
        open(5, balance, 1, diamond);
        auto* b = s->ui().buttonCont.spinBtn;
        vel::Rect r = b->localBounds();
        b->localToStage(r.x + r.width / 2, r.y + r.height / 2, spinX, spinY);
    }
    bool running() { return s->autoSpin().running(); }
    // The shell hands a machine's keys to pressMachineKey; the fake host does not, so press here.
    void key(const char* k) {
        h.runtime().runEvent([&] { pressMachineKey(*s, k); });
    }
    void queueLosses(int n) {
        for (int i = 0; i < n; ++i) queueSpin({1.5, 1.5, 1.5});  // gaps on every reel: no pay, no fast spin
    }
    // Holds SPIN down for ms, then lets go.
    void hold(double ms) {
        h.down(spinX, spinY);
        h.advance(ms);
        h.up(spinX, spinY);
    }
    // One losing spin of the run: 1.75 s to its count-over, then the pause before the next press.
    static constexpr double kSpinCycleMs = 1750 + AutoSpin::kPauseMs + 2 * AutoSpin::kPollMs;
};

TEST_F(AutoSpinFixture, HoldingSpinStartsARunOfOrdinarySpins) {
    open5();
    auto keys = [&] {
        std::vector<std::string> k;
        const vel::Record r = h.record();
        for (const auto& [key, value] : r.values()) k.push_back(key);
        return k;
    };
    const auto keysBefore = keys();
    queueLosses(4);
    h.down(spinX, spinY);
    h.advance(AutoSpin::kHoldMs - 1);
    EXPECT_EQ(stored("balance"), 5000);
    h.advance(1);
    EXPECT_TRUE(running());
    EXPECT_EQ(stored("balance"), 4997);
    EXPECT_TRUE(s->ui().buttonCont.spinStopBtn->visible);
    EXPECT_FALSE(s->ui().buttonCont.spinBtn->visible);
    h.up(spinX, spinY);
    EXPECT_TRUE(running());  // letting go does not stop it, nor does it press anything
    h.advance(3 * kSpinCycleMs);
    EXPECT_EQ(stored("balance"), 5000 - 4 * 3);
    EXPECT_EQ(s->donGame(), nullptr);
    // Nothing of it is stored: once the run ends and its last spin settles, the record holds the
    // keys it held before.
    EXPECT_TRUE(h.tap("gameFive.buttonCont.spinStopBtn"));
    h.advance(kSpinCycleMs);
    EXPECT_EQ(keys(), keysBefore);
}

TEST_F(AutoSpinFixture, AShortPressIsOneSpin) {
    open5();
    queueLosses(2);
    hold(200);
    EXPECT_FALSE(running());
    h.advance(3 * kSpinCycleMs);
    EXPECT_EQ(stored("balance"), 4997);
}

TEST_F(AutoSpinFixture, TheStopButtonEndsTheRunAfterTheCurrentSpin) {
    open5();
    queueLosses(3);
    hold(AutoSpin::kHoldMs);
    h.advance(500);
    EXPECT_TRUE(h.tap("gameFive.buttonCont.spinStopBtn"));
    EXPECT_FALSE(running());
    EXPECT_TRUE(s->ui().buttonCont.spinBtn->visible);
    EXPECT_FALSE(s->ui().buttonCont.spinStopBtn->visible);
    EXPECT_TRUE(s->reelsTurning());  // the current spin plays out
    h.advance(3 * kSpinCycleMs);
    EXPECT_EQ(stored("balance"), 4997);
}

TEST_F(AutoSpinFixture, TheKeyStartsAndStopsARun) {
    open5();
    queueLosses(3);
    key("s");
    EXPECT_TRUE(running());
    EXPECT_EQ(stored("balance"), 4997);
    h.advance(kSpinCycleMs);
    EXPECT_TRUE(running());
    EXPECT_EQ(stored("balance"), 4994);
    key("S");
    EXPECT_FALSE(running());
    h.advance(3 * kSpinCycleMs);
    EXPECT_EQ(stored("balance"), 4994);
}

// What ends a run by itself: each case sets its cause up on the first spin of a run and checks
// that no second spin comes.
struct StopCase {
    const char* what;
    std::array<double, 3> firstSpin;
    double balance, diamond;
    int countOversBefore;
};
struct AutoSpinStops : AutoSpinFixture, ::testing::WithParamInterface<StopCase> {};
TEST_P(AutoSpinStops, NoFurtherSpin) {
    auto c = GetParam();
    open5(c.balance, c.diamond);
    host->countOvers = c.countOversBefore;
    queueSpin(c.firstSpin);
    queueLosses(3);
    key("s");
    ASSERT_LT(stored("balance"), c.balance);
    h.advance(12000);  // long enough for a celebration, the wheel's turn or several spins
    EXPECT_FALSE(running()) << c.what;
    EXPECT_EQ(host->countOvers, c.countOversBefore + 1) << c.what;  // the first spin's count-over only
    EXPECT_FALSE(s->reelsTurning()) << c.what;
    EXPECT_TRUE(s->ui().buttonCont.spinBtn->visible) << c.what;
}
INSTANTIATE_TEST_SUITE_P(
    Causes, AutoSpinStops,
    ::testing::Values(StopCase{"a huge win", {1, 1, 1}, 5000, 0, 0},                   // 40 x
                      StopCase{"a level-up message", {1.5, 1.5, 1.5}, 5000, 49, 0},    // the 50th diamond
                      StopCase{"the streak boxes", {1.5, 1.5, 1.5}, 5000, 0, 24},      // the 25th count-over
                      StopCase{"the bonus wheel", {2, 4, 8}, 5000, 0, 0},              // reel 3 on the wheel stop
                      StopCase{"a balance below the bet", {1.5, 1.5, 1.5}, 5, 0, 0}),  // 2 left after the first
    [](const auto& info) {
        std::string n = info.param.what;
        std::replace_if(
            n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST_F(AutoSpinFixture, ABigWinWaitsForItsCelebrationAndGoesOn) {
    open5();
    queueSpin({0, 1, 3});  // 15 x: the first tier, below the one that ends a run
    queueLosses(2);
    key("s");
    for (int i = 0; i < 200 && !s->celebration(); ++i) h.advance(50);
    ASSERT_NE(s->celebration(), nullptr);
    EXPECT_TRUE(running());
    h.advance(600);  // the count-over
    const double settled = stored("balance");
    h.advance(kWinTiers[0].countSeconds * 1000 - 100);
    EXPECT_EQ(stored("balance"), settled);        // still up: no spin under it
    h.advance(bigWinCelebration::kHoldMs + 800);  // closed, the pause, one press
    EXPECT_EQ(s->celebration(), nullptr);
    EXPECT_EQ(stored("balance"), settled - 3);
    EXPECT_TRUE(running());
}

TEST_F(AutoSpinFixture, AnOverlayOpenedDuringARunEndsIt) {
    open5();
    queueLosses(3);
    key("s");
    EXPECT_TRUE(h.tap("gameFive.buttonCont.settingBtn"));  // the pay chart
    ASSERT_NE(s->payChart(), nullptr);
    h.advance(3 * kSpinCycleMs);
    EXPECT_FALSE(running());
    EXPECT_EQ(stored("balance"), 4997);
}

}  // namespace
