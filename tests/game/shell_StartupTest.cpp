// Start-up: the record's defaults, their repair on a damaged record, and the count of starts.
#include <limits>
#include <map>

#include "shell_Fixture.h"

namespace {

using StartupTest = ShellFixture;

// Start itself writes three keys, and the lobby adds the level once it is built four seconds
// later. The four optional keys must still be absent after that, so that a missing key keeps
// meaning that nothing was ever stored.
TEST_F(StartupTest, FirstStartWritesDefaultsAndTheLobbyWritesTheLevel) {
    h.start();
    EXPECT_EQ(stored("diamond"), 0);
    EXPECT_EQ(stored("balance"), 5000);
    EXPECT_EQ(stored("totalOpen"), 0);
    EXPECT_FALSE(storedHas("levelNumber"));  // written by the lobby's level bar, not at start
    EXPECT_EQ(shell().place(), Main::Place::None);
    ASSERT_NE(shell().splashPage(), nullptr);
    EXPECT_NE(h.tryFind("splashScreen"), nullptr);

    // The two steps pin the change to one millisecond: at 3999 the splash still stands alone, at
    // 4000 it is gone and the lobby has taken its place.
    h.advance(3999);
    EXPECT_NE(h.tryFind("splashScreen"), nullptr);
    EXPECT_EQ(h.tryFind("lobby"), nullptr);
    h.advance(1);
    EXPECT_EQ(h.tryFind("splashScreen"), nullptr);
    EXPECT_EQ(shell().splashPage(), nullptr);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
    EXPECT_EQ(stored("levelNumber"), 1);
    for (const char* key : {"notificationStatus", "lastPlayed", "ratedStatus", "soundStatus"})
        EXPECT_FALSE(storedHas(key)) << key;
}

// The bar belongs to the splash, which is removed at 4000 ms, so the last look through this
// reference is at 3990. Ease-out gives 1 - (1 - t)^2 of the full 325: at t = 0.5 that is 0.75, or
// 243.75, and at 3990 ms it is within a hundredth of 325.
TEST_F(StartupTest, SplashBarFillsOverFourSeconds) {
    h.start();
    auto& bar = h.find("splashScreen.loadingBar");
    EXPECT_NEAR(bar.width(), 0, 1e-9);
    h.advance(2000);
    EXPECT_NEAR(bar.width(), 325 * 0.75, 3);  // quadratic ease-out at half time
    h.advance(1990);
    EXPECT_NEAR(bar.width(), 325, 1);
}

// The first start writes 0 and each later one adds 1, so after n starts the record holds n - 1.
TEST_F(StartupTest, TotalOpenCountsStartsAfterTheFirst) {
    h.start();
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(stored("totalOpen"), n - 1) << "after " << n << " starts";
        h.restart();
    }
}

// Only a balance of zero or less is refilled; 3 credits are few but stay as they are.
TEST_F(StartupTest, RestartRefillsAnEmptyBalanceAndKeepsEarnings) {
    struct Case {
        double balance;
        double expected;
    } cases[] = {{0, 5000}, {-250, 5000}, {3, 3}, {12345, 12345}};
    // The values are set through the running game's own record and saved, after the lobby has
    // written its level, so the restart reads what a real earlier run would leave. The stored
    // values are checked before time moves on, which shows that the refill belongs to the start
    // and not to the lobby.
    for (auto c : cases) {
        h.clearRecord();
        if (h.started())
            h.restart();
        else
            h.start();
        h.advance(4000);
        shell().record().set("balance", c.balance);
        shell().record().set("diamond", 30.0);
        shell().record().set("levelNumber", 4.0);
        shell().record().save();
        h.restart();
        EXPECT_EQ(stored("balance"), c.expected) << c.balance;
        EXPECT_EQ(stored("diamond"), 30);
        EXPECT_EQ(stored("levelNumber"), 4);
        h.advance(4000);
        EXPECT_EQ(text("lobby.totalCredits"), Main::formatNumber(c.expected));
    }
}

// A record left by an older build, a crash or a hand edit: values of the wrong type or impossible
// values. The game repairs them to values it can play on and keeps everything else.
struct DamagedCase {
    // Also becomes the test's name, so it must stay unique once every character other than a
    // letter or digit is an underscore.
    const char* name;
    // Holds just the damaged keys and any needed beside them; a key left out is absent from the
    // record, and its expected value is then the first-start default.
    std::map<std::string, vel::Value> stored;
    // A start count that can be read is still counted up: the text "2" ends at 3, and -4 is taken
    // as 0 and ends at 1. An unreadable or absent one ends at 0, as on a first start.
    double balance, diamond, levelNumber, totalOpen;  // after the first lobby
};

// Ordered comparisons with not-a-number are all false and infinity is above zero, so a plain check
// for a balance of zero or less would let both through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// clang-format off
const DamagedCase kDamaged[] = {
    {"numbers as text are read back", {{"balance", std::string("1200")}, {"diamond", std::string("12")}, {"levelNumber", std::string("4")}, {"totalOpen", std::string("2")}}, 1200, 12, 4, 3},
    {"unreadable text balance", {{"balance", std::string("lots")}}, 5000, 0, 1, 0},
    {"boolean balance", {{"balance", true}}, 5000, 0, 1, 0},
    {"date-time balance", {{"balance", vel::DateTime{1000}}}, 5000, 0, 1, 0},
    {"not-a-number balance", {{"balance", kNaN}}, 5000, 0, 1, 0},
    {"infinite balance", {{"balance", kInf}}, 5000, 0, 1, 0},
    {"fractional balance", {{"balance", 100.75}}, 100, 0, 1, 0},
    {"negative diamond", {{"diamond", -5.0}, {"balance", 800.0}}, 800, 0, 1, 0},
    {"fractional diamond below one", {{"diamond", 0.5}}, 5000, 0, 1, 0},
    {"fractional diamond", {{"diamond", 33.9}}, 5000, 33, 1, 0},
    {"boolean level", {{"levelNumber", true}, {"diamond", 20.0}}, 5000, 20, 1, 0},
    {"level zero", {{"levelNumber", 0.0}}, 5000, 0, 1, 0},
    {"negative level", {{"levelNumber", -3.0}}, 5000, 0, 1, 0},
    {"fractional level", {{"levelNumber", 2.9}}, 5000, 0, 2, 0},
    {"infinite level", {{"levelNumber", kInf}}, 5000, 0, 1, 0},
    {"negative start count", {{"totalOpen", -4.0}}, 5000, 0, 1, 1},
    {"text start count", {{"totalOpen", std::string("x")}}, 5000, 0, 1, 0},
};
// clang-format on

class DamagedRecordTest : public ShellFixture, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedRecordTest, RepairsToPlayableValues) {
    const DamagedCase& c = GetParam();
    // The values must be in place before the start, because that is when the record is read and
    // repaired.
    for (auto& [k, v] : c.stored) h.setRecordValue(k, v);
    h.start();
    h.advance(4000);
    ASSERT_EQ(shell().place(), Main::Place::Lobby);
    EXPECT_EQ(stored("balance"), c.balance);
    EXPECT_EQ(stored("diamond"), c.diamond);
    EXPECT_EQ(stored("levelNumber"), c.levelNumber);
    EXPECT_EQ(stored("totalOpen"), c.totalOpen);
    EXPECT_EQ(text("lobby.totalCredits"), Main::formatNumber(c.balance));
    EXPECT_EQ(text("lobby.levelNumberDisplay"), vel::formatNumber(c.levelNumber));
    // A not-a-number scale fails here too, since both comparisons are then false. For example, 33
    // diamonds against level 1's 50 give 0.66.
    double scale = h.find("lobby.levelBar.levelMask").scaleX;
    EXPECT_TRUE(scale >= 0 && scale <= 1) << scale;
    // The repaired record plays: Machine Five opens and takes a spin.
    MachineScreen& m = openFive();
    // No random numbers are queued, so the spin's result is not fixed; the checks ask only that
    // the balance is finite and the controls are back on.
    h.runtime().runEvent([&] { m.moveReel(); });
    h.advance(8000);
    EXPECT_TRUE(std::isfinite(stored("balance")));
    EXPECT_TRUE(m.controlsEnabled());
}

// GoogleTest accepts only letters, digits and underscores in these names, so "not-a-number
// balance" becomes "not_a_number_balance".
INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecordTest, ::testing::ValuesIn(kDamaged), [](const auto& info) {
    std::string n = info.param.name;
    // The cast matters because isalnum is undefined for a negative char.
    for (char& ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return n;
});

// The text "false" can be read as a boolean and is converted, while the other three hold types
// that cannot be read for their keys and are dropped. No time passes before the checks, so all of
// this happens within the start.
TEST_F(StartupTest, DamagedOptionalKeysAreRepairedOrDroppedAndUnknownKeysKept) {
    h.setRecordValue("notificationStatus", std::string("false"));
    h.setRecordValue("lastPlayed", 5.0);
    h.setRecordValue("ratedStatus", true);
    h.setRecordValue("soundStatus", 0.0);
    h.setRecordValue("somethingElse", std::string("kept"));
    h.start();
    auto r = h.record();
    EXPECT_EQ(r.boolean("notificationStatus"), std::optional<bool>(false));
    EXPECT_FALSE(r.has("lastPlayed"));
    EXPECT_FALSE(r.has("ratedStatus"));
    EXPECT_FALSE(r.has("soundStatus"));
    EXPECT_EQ(r.text("somethingElse"), std::optional<std::string>("kept"));
}

TEST_F(StartupTest, MissingServicesAreLoggedAndTheGameRunsOn) {
    // Support is switched off before the start because the services are wired there; each of the
    // three then logs one line.
    h.services().notifications.setSupported(false);
    h.services().social.setSupported(false);
    h.services().dialogs.setSupported(false);
    h.start();
    auto lines = h.calls("log");
    int diagnostics = 0;
    for (auto& l : lines) diagnostics += l.find("not supported") != std::string::npos;
    EXPECT_EQ(diagnostics, 3);
    h.advance(4000);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
    h.keyBack();  // no dialog service: the exit dialog cannot open
    EXPECT_FALSE(h.dialogOpen());
    EXPECT_FALSE(h.services().lifecycle.terminated());
}

TEST_F(StartupTest, SocialSdkAndNotificationsAreWiredAtStart) {
    h.start();
    auto social = h.calls("social");
    ASSERT_EQ(social.size(), 2u);
    EXPECT_NE(social[1].find("100000000000000"), std::string::npos);
    // Reading the calls also clears them, so the later read holds only what the arriving
    // notification caused.
    auto notify = h.calls("notify");
    ASSERT_GE(notify.size(), 2u);
    // An arriving notification cancels the hourly reminder.
    h.notificationReceived(77);
    auto after = h.calls("notify");
    ASSERT_EQ(after.size(), 1u);
    // The cancelled id is the reminder's own 1234, not the 77 that arrived.
    EXPECT_NE(after[0].find("1234"), std::string::npos);
}

// Rounding comes before grouping: 999.9996 carries over to 1000 and only then gets its comma. The
// sign stays outside the groups, and large values are written out without an exponent.
TEST(FormatNumber, GroupsDigitsAsEnUs) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0, "0"},
                 {3, "3"},
                 {999, "999"},
                 {1000, "1,000"},
                 {5000, "5,000"},
                 {12345, "12,345"},
                 {1234567, "1,234,567"},
                 {-1234, "-1,234"},
                 {1e15, "1,000,000,000,000,000"},
                 {1234.5, "1,234.5"},
                 {0.0004, "0"},
                 {999.9996, "1,000"}};
    for (auto c : cases) EXPECT_EQ(Main::formatNumber(c.v), c.text) << c.v;
}

}  // namespace

namespace {

// A store that refuses saves: one notice over the splash and then over the lobby and the machine
// opened under it, letting taps through; a failure later in the run shows no second one.
TEST_F(StartupTest, RefusedSavesShowOneNoticeThatStaysOnTopAndLetsPlayGoOn) {
    // Set before the start so that the start's own save is already refused.
    h.setSavesFail(true);
    h.start();
    // The last child is drawn on top, so its name tells what covers the rest.
    auto topName = [&] { return shell().childAt(shell().numChildren() - 1)->name(); };
    ASSERT_NE(h.tryFind("saveNotice"), nullptr);
    h.advance(20);  // the splash came after it; by the first frame the notice is back on top
    EXPECT_EQ(topName(), "saveNotice");
    h.advance(3980);
    ASSERT_NE(h.tryFind("lobby"), nullptr);
    // The lobby was added above the notice, which needs a frame to move back to the top, as it did
    // over the splash.
    h.advance(20);
    EXPECT_EQ(topName(), "saveNotice");
    EXPECT_TRUE(h.tap("lobby.iconHolder.game2"));
    ASSERT_NE(shell().machinePage(), nullptr);
    h.advance(20);
    EXPECT_EQ(topName(), "saveNotice");
    h.advance(1500);
    EXPECT_EQ(h.tryFind("saveNotice"), nullptr);
    // The store still refuses, so this is a second real failure in the same run, and it must not
    // bring the notice back.
    EXPECT_FALSE(shell().record().save());
    h.advance(100);
    EXPECT_EQ(h.tryFind("saveNotice"), nullptr);
}

}  // namespace
