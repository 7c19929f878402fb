// The pending play in the record, read at start: a damaged value of each key drops that key alone,
// the rest is paid with its diamonds and level; a level-up's reward is not paid; what a spin writes
// at its start and its count-over clears (the three interrupted plays themselves are the scenario
// interruptedPlaysArePaidAtTheNextStart).
#include <limits>

#include "engine/PendingPlay.h"
#include "shell_Fixture.h"

namespace {

using PendingPlayTest = ShellFixture;
namespace K = pendingKeys;

TEST_F(PendingPlayTest, ADamagedKeyIsDroppedAloneAndTheRestIsPaid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The play owes a spin of 300, a wheel of 40 and a gamble of 60 at bet 250 (3 diamonds each).
    struct Case {
        const char* key;
        vel::Value value;
        double balance, diamond;
    } cases[] = {
        {nullptr, 0.0, 1400, 9},
        {K::kMachine, std::string("five"), 1400, 9},  // the machine only names the play
        {K::kMachine, 0.5, 1400, 9},
        {K::kBet, 7.0, 1400, 0},  // not a rung: credits paid, no diamonds
        {K::kBet, std::string("250"), 1400, 0},
        {K::kSpin, -300.0, 1100, 6},
        {K::kSpin, 2.5, 1100, 6},
        {K::kSpin, 1e15, 1100, 6},
        {K::kWheel, nan, 1360, 6},
        {K::kGamble, true, 1340, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "no damage");
        h.clearRecord();
        h.setRecordValue("balance", 1000.0);
        h.setRecordValue("diamond", 0.0);
        h.setRecordValue("levelNumber", 5.0);
        h.setRecordValue("soundStatus", std::string("on"));
        h.setRecordValue(K::kMachine, 5.0);
        h.setRecordValue(K::kBet, 250.0);
        h.setRecordValue(K::kSpin, 300.0);
        h.setRecordValue(K::kWheel, 40.0);
        h.setRecordValue(K::kGamble, 60.0);
        if (c.key) h.setRecordValue(c.key, c.value);
        if (h.started())
            h.restart();
        else
            h.start();
        EXPECT_EQ(stored("balance"), c.balance);
        EXPECT_EQ(stored("diamond"), c.diamond);
        EXPECT_EQ(stored("levelNumber"), 5);
        EXPECT_EQ(h.record().text("soundStatus"), "on");  // other keys are left alone
        for (const char* k : {K::kMachine, K::kBet, K::kSpin, K::kWheel, K::kGamble}) EXPECT_FALSE(storedHas(k)) << k;
        // Paid once: a second start changes nothing.
        h.restart();
        EXPECT_EQ(stored("balance"), c.balance);
    }
}

TEST_F(PendingPlayTest, ACompletedPlayRaisesTheLevelButItsRewardWaitsOnAButtonThatIsGone) {
    // Two count-overs at bet 3 (1 diamond each) from 49 of level 1's 50: the first levels up.
    h.setRecordValue("balance", 100.0);
    h.setRecordValue("diamond", 49.0);
    h.setRecordValue("levelNumber", 1.0);
    h.setRecordValue(K::kBet, 3.0);
    h.setRecordValue(K::kSpin, 6.0);
    h.setRecordValue(K::kWheel, 60.0);
    h.start();
    EXPECT_EQ(stored("levelNumber"), 2);
    EXPECT_EQ(stored("diamond"), 1);
    EXPECT_EQ(stored("balance"), 166);  // no 200-credit reward
    h.advance(4000);
    EXPECT_EQ(text("playPaidNotice.title"), "Your last play paid 66");
}

TEST_F(PendingPlayTest, NothingOwedShowsNoNoticeAndALosingSpinStillGivesItsDiamonds) {
    h.setRecordValue("balance", 100.0);
    h.setRecordValue("diamond", 0.0);
    h.setRecordValue(K::kMachine, 5.0);
    h.setRecordValue(K::kBet, 50.0);
    h.setRecordValue(K::kSpin, 0.0);
    h.start();
    EXPECT_EQ(stored("balance"), 100);
    EXPECT_EQ(stored("diamond"), 2);
    h.advance(4000);
    EXPECT_EQ(h.tryFind("playPaidNotice"), nullptr);
}

TEST_F(PendingPlayTest, ASpinKeepsItsOutcomeFromItsStartToTheSaveOfItsCount) {
    h.setRecordValue("balance", 5000.0);
    startToLobby();
    MachineScreen& m = openFive();
    // Not forced; stops 1, 2, 3 pay nothing on Machine Five.
    h.queueRandom({0.5, 0.5, 0.11, 0.22, 0.33});
    h.tap("gameFive.buttonCont.spinBtn");
    EXPECT_EQ(stored(K::kSpin), 0);
    EXPECT_EQ(stored(K::kBet), 3);
    EXPECT_EQ(stored(K::kMachine), m.definition().number);
    EXPECT_FALSE(storedHas(K::kWheel));
    EXPECT_EQ(stored("balance"), 4997);
    h.advance(1749);
    EXPECT_TRUE(storedHas(K::kSpin));  // the count runs until 1.75 s
    h.advance(1);
    for (const char* k : {K::kMachine, K::kBet, K::kSpin}) EXPECT_FALSE(storedHas(k)) << k;
    EXPECT_EQ(stored("diamond"), 1);
}

TEST_F(PendingPlayTest, TheBoxesAndTheirMultiplierAreLostAsWhenLeavingTheMachine) {
    h.setRecordValue("balance", 5000.0);
    startToLobby();
    MachineScreen* m = &openFive();
    auto losingSpin = [&] {
        h.queueRandom({0.5, 0.5, 0.11, 0.22, 0.33});  // not forced; stops 1, 2, 3 pay nothing
        h.tap("gameFive.buttonCont.spinBtn");
        h.advance(2000);
    };
    for (int i = 0; i < 25; ++i) losingSpin();
    ASSERT_NE(m->miniGameOverlay(), nullptr);  // the run's 25th count-over
    h.queueRandom(0.35);                       // a multiplier of 8
    h.tap("gameFive.miniGame.box1");
    ASSERT_TRUE(m->singleMultiplierArmed());
    const double balance = stored("balance"), diamond = stored("diamond");
    h.restart();
    EXPECT_EQ(stored("balance"), balance);
    EXPECT_EQ(stored("diamond"), diamond);
    h.advance(4000);
    EXPECT_EQ(h.tryFind("playPaidNotice"), nullptr);
    m = &openFive();
    EXPECT_FALSE(m->singleMultiplierArmed());
}

}  // namespace
