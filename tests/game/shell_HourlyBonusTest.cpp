// The hourly bonus's count-up steps, its reminder notification and the notification switch, on the
// real game driven through the headless harness.
#include "shell_Fixture.h"

namespace {

using HourlyBonusTest = ShellFixture;

// The time is derived from the tests' clock: set to 10:15:38, it has moved 4 seconds through the
// splash when the bonus is collected at 10:15:42, and the reminder falls one hour later. A change
// to the wait in startToLobby would shift it.
const std::string kReminder =
    R"(notify schedule 1234 @2026-12-22T11:15:42.000 86400000 "Velmora" "Hourly Bonus ready! Collect Now" "Play Now" {"coins":2})";

// Pairs such as 99 and 100, or 2499 and 2500, stand on either side of a boundary. Less than 1
// gives a step of 0, and from 100000000 on the step stays at 10000000. A step can be larger than
// what remains (1 gives 50), so the count-up itself has to cut it down.
TEST(HourlyStepTable, StepIsChosenByWhatRemains) {
    struct Case {
        double remaining, step;
    } cases[] = {{0.5, 0},
                 {1, 50},
                 {99, 50},
                 {100, 100},
                 {499, 100},
                 {500, 250},
                 {999, 250},
                 {1000, 500},
                 {2499, 500},
                 {2500, 1000},
                 {5000, 2500},
                 {9999, 2500},
                 {10000, 5000},
                 {50000, 10000},
                 {100000, 50000},
                 {999999, 50000},
                 {1000000, 100000},
                 {10000000, 5000000},
                 {100000000, 10000000},
                 {5e9, 10000000}};
    for (auto c : cases) EXPECT_EQ(HourlyBonus::countStep(c.remaining), c.step) << c.remaining;
}

// The balance after each displayed frame of the count-up that follows a collect of 500.
TEST_F(HourlyBonusTest, CollectCountsInFourFramesWithItsSounds) {
    h.setClock("2026-12-22T10:15:38.000");
    startToLobby();
    ASSERT_TRUE(h.tap("lobby.hourlyBonusMc.collectBtn"));
    // Drops the sounds logged so far, the tap's among them, so that the first one read below
    // belongs to the count-up.
    h.calls("sound");
    h.advance(2050);  // the last coin lands
    std::vector<double> seen;
    // Traced through the step table: 500 left gives 250, 250 gives 100, 150 gives 100 and 50 gives
    // 50. The loop runs twice as many frames as that takes, so a credit too many would show up in
    // the list. Frames without a change are left out.
    for (int frame = 0; frame < 8; ++frame) {
        const double before = stored("balance");
        h.advance(1000.0 / 60);
        if (stored("balance") != before) seen.push_back(stored("balance") - before);
    }
    EXPECT_EQ(seen, (std::vector<double>{250, 100, 100, 50}));
    EXPECT_EQ(stored("balance"), 5500);
    EXPECT_EQ(shell().hourlyBonus().uncounted(), 0);
    const auto sounds = h.calls("sound");
    ASSERT_GE(sounds.size(), 3u);
    EXPECT_EQ(sounds.front(), "play winCountSnd");
    // The looped counting sound has to stop before the end sound plays, hence the fixed order of
    // the last two entries.
    EXPECT_EQ(sounds[sounds.size() - 2], "stop winCountSnd");
    EXPECT_EQ(sounds.back(), "play winEndSnd");
}

// The last step is cut to what is left. For 120, a step of 100 leaves 20, where the table says 50
// but 20 is added. For 775 the remainders are 775, 525, 275, 175, 75 and 25.
TEST_F(HourlyBonusTest, CountUpNeverAddsMoreThanRemains) {
    startToLobby();
    struct Case {
        double amount;
        std::vector<double> steps;
    } cases[] = {{120, {100, 20}}, {30, {30}}, {775, {250, 250, 100, 100, 50, 25}}};
    for (const auto& c : cases) {
        // Read anew for each case, since the amounts add up in the same run.
        const double start = stored("balance");
        shell().hourlyBonus().countIn(c.amount);
        std::vector<double> seen;
        for (int frame = 0; frame < 12; ++frame) {
            const double before = stored("balance");
            h.advance(1000.0 / 60);
            if (stored("balance") != before) seen.push_back(stored("balance") - before);
        }
        EXPECT_EQ(seen, c.steps) << c.amount;
        EXPECT_EQ(stored("balance"), start + c.amount) << c.amount;
        // The pending amount must be gone from the record when the count is done, or the next
        // start would credit it again.
        EXPECT_FALSE(storedHas("bonusPending")) << c.amount;
    }
}

TEST_F(HourlyBonusTest, ReminderCarriesItsValuesAndAnArrivalCancelsIt) {
    h.setClock("2026-12-22T10:15:38.000");
    startToLobby();
    h.calls("notify");
    ASSERT_TRUE(h.tap("lobby.hourlyBonusMc.collectBtn"));
    EXPECT_EQ(h.calls("notify"), (std::vector<std::string>{kReminder}));
    // The id 7 is not the reminder's 1234, yet 1234 is what gets cancelled. Resuming from a
    // notification does the same.
    h.notificationReceived(7);  // any notification cancels the hourly one
    EXPECT_EQ(h.calls("notify"), (std::vector<std::string>{"notify cancel 1234"}));
    h.notificationResumed();
    EXPECT_EQ(h.calls("notify"), (std::vector<std::string>{"notify cancel 1234"}));
}

// Off cancels everything pending and stops the reminder at the next collect; on again schedules
// nothing until the next collect, which schedules it again. The switch is kept across a restart.
TEST_F(HourlyBonusTest, NotificationSwitchOffAndOnAgain) {
    h.setClock("2026-12-22T10:15:38.000");
    startToLobby();
    ASSERT_TRUE(h.tap("lobby.hourlyBonusMc.collectBtn"));
    ASSERT_TRUE(h.tap("lobby.settingsBtn"));
    h.calls("notify");
    ASSERT_TRUE(h.tap("settings.notificationBtn"));
    EXPECT_EQ(h.calls("notify"), (std::vector<std::string>{"notify cancelAll"}));
    EXPECT_EQ(h.record().boolean("notificationStatus"), false);
    EXPECT_EQ(h.find("settings.notificationBtn").currentState(), 2);

    h.restart();
    // The bonus was collected at 10:15:42, so it is ready again at 11:15:42. From 11:15:38 the
    // 5000 ms reach 11:15:43, just past that, and also outlast the splash of the new run.
    h.setClock("2026-12-22T11:15:38.000");
    h.advance(5000);
    ASSERT_TRUE(h.tap("lobby.settingsBtn"));
    EXPECT_EQ(h.find("settings.notificationBtn").currentState(), 2);
    // The overlay has to be closed before the lobby's collect button is tapped again.
    h.keyBack();
    h.advance(1);
    h.calls("notify");
    ASSERT_TRUE(h.tap("lobby.hourlyBonusMc.collectBtn"));
    EXPECT_TRUE(h.calls("notify").empty());  // off: no reminder

    ASSERT_TRUE(h.tap("lobby.settingsBtn"));
    ASSERT_TRUE(h.tap("settings.notificationBtn"));
    EXPECT_TRUE(h.calls("notify").empty());  // on again: nothing yet
    EXPECT_EQ(h.record().boolean("notificationStatus"), true);
    EXPECT_EQ(h.find("settings.notificationBtn").currentState(), 1);
    h.keyBack();
    h.setClock("2026-12-22T12:15:42.000");
    h.advance(1000);
    ASSERT_TRUE(h.tap("lobby.hourlyBonusMc.collectBtn"));
    const auto calls = h.calls("notify");
    ASSERT_EQ(calls.size(), 1u);
    // Compares the beginning of the entry alone; the full text is pinned by kReminder. The clock
    // stands at 12:15:43 after the 1000 ms, so the reminder is due at 13:15:43.
    EXPECT_EQ(calls[0].rfind("notify schedule 1234 @2026-12-22T13:15:43.000 86400000", 0), 0u) << calls[0];
}

TEST_F(HourlyBonusTest, WithoutNotificationsTheCollectAndSwitchStillWork) {
    h.services().notifications.setSupported(false);
    startToLobby();
    h.calls("notify");
    ASSERT_TRUE(h.tap("lobby.hourlyBonusMc.collectBtn"));
    ASSERT_TRUE(h.tap("lobby.settingsBtn"));
    ASSERT_TRUE(h.tap("settings.notificationBtn"));
    EXPECT_TRUE(h.calls("notify").empty());
    EXPECT_EQ(h.record().boolean("notificationStatus"), false);
    // Long enough for the coins to land at about 2050 ms and for the few frames of counting after
    // them.
    h.advance(3000);
    EXPECT_EQ(stored("balance"), 5500);
    // The time of the collect is stored even though no reminder could be scheduled.
    EXPECT_TRUE(h.record().dateTime("lastPlayed").has_value());
}

// A pending amount left by an earlier run is credited once; a damaged one is dropped.
TEST_F(HourlyBonusTest, PendingAmountOfAnEarlierRun) {
    struct Case {
        vel::Value pending;
        double balance;
    } cases[] = {{250.0, 5250}, {vel::Value{std::string("lots")}, 5000}, {-50.0, 5000}, {1e300, 5000}};
    for (const auto& c : cases) {
        // Set back for each case, because the first one leaves 5250 behind. Both values must be in
        // the record before the start or restart that reads them.
        h.setRecordValue("balance", 5000.0);
        h.setRecordValue("bonusPending", c.pending);
        h.started() ? h.restart() : h.start();
        // No time is advanced here: the earlier run's amount is credited in full during the start,
        // without a count-up. Text, a negative number and 1e300 leave the balance at 5000, and the
        // key is removed in those cases too.
        EXPECT_EQ(stored("balance"), c.balance) << vel::formatValue(c.pending);
        EXPECT_FALSE(storedHas("bonusPending")) << vel::formatValue(c.pending);
    }
}

}  // namespace
