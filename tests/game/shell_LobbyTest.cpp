// The lobby: credits, level bar, the unlock table and opening a machine from a tile.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "machines/Catalogue.h"
#include "machines/Levels.h"
#include "shell_Fixture.h"

namespace {

using LobbyTest = ShellFixture;

// With nothing stored the lobby shows its defaults. The level mask's scaleX is the filled share of
// the bar, so no diamonds give 0.
TEST_F(LobbyTest, EmptyRecordShowsStartingLobby) {
    startToLobby();
    EXPECT_EQ(text("lobby.totalCredits"), "5,000");
    EXPECT_EQ(text("lobby.levelNumberDisplay"), "1");
    EXPECT_EQ(h.find("lobby.levelBar.levelMask").scaleX, 0);
    // No bonus ever collected: the collect state at once.
    EXPECT_TRUE(h.find("lobby.hourlyBonusMc").visible);
    EXPECT_EQ(h.find("lobby.hourlyBonusMc").currentState(), 2);
    // State 2 of a tile's lock clip means open and 1 means locked. Tile 2 alone is open here,
    // because its machine asks only for level 1.
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(h.find("lobby.iconHolder.lockedOrUnlocked" + std::to_string(n)).currentState(), n == 2 ? 2 : 1) << n;
}

// Tiles unlocked (by tile number) for a stored level; absent = no levelNumber key.
struct UnlockCase {
    std::optional<double> level;
    std::set<int> tiles;
};

// The levels sit on both sides of the thresholds: 2 and 3 around the first unlock, 5 and 6, 17 and
// 18, 26 and 27. Level 90 lies far past the last one and must still leave all ten tiles open.
TEST_F(LobbyTest, UnlocksByLevel) {
    const std::vector<UnlockCase> cases = {
        {std::nullopt, {2}},
        {1, {2}},
        {2, {2}},
        {3, {2, 3}},
        {5, {2, 3}},
        {6, {2, 3, 1}},
        {9, {2, 3, 1, 10}},
        {17, {2, 3, 1, 10, 8, 7}},
        {18, {2, 3, 1, 10, 8, 7, 4}},
        {26, {2, 3, 1, 10, 8, 7, 4, 5, 6}},
        {27, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {90, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        // Without this a level stored by the case before would remain, and a case with no level
        // could not be told from it.
        h.clearRecord();
        if (c.level) h.setRecordValue("levelNumber", *c.level);
        // The first case starts the game and the later ones restart it on the record just written.
        // The 4000 ms then carry it through the splash, since the lobby does not exist before
        // that.
        h.started() ? h.restart() : h.start();
        h.advance(4000);
        const std::string label = c.level ? std::to_string(int(*c.level)) : "absent";
        for (int n = 1; n <= 10; ++n) {
            const bool open = c.tiles.count(n) != 0;
            EXPECT_EQ(h.find("lobby.iconHolder.lockedOrUnlocked" + std::to_string(n)).currentState(), open ? 2 : 1)
                << "level " << label << " tile " << n;
            // Every tile answers a tap: an open one opens its machine, a locked one gives its hint.
            EXPECT_TRUE(bool(h.find("lobby.iconHolder.game" + std::to_string(n)).onClick))
                << "level " << label << " tile " << n;
        }
    }
}

// Tile numbers do not follow machine numbers: tile 2 opens machine 5 and tile 3 opens machine 1. A
// change to the catalogue's order, tiles or levels has to be made in this table too.
TEST(LobbyTable, MatchesTilesToMachinesAndLevels) {
    // tile -> (machine, level)
    const std::map<int, std::pair<int, double>> expected = {
        {2, {5, 1}}, {3, {1, 3}}, {1, {2, 6}}, {10, {10, 9}}, {8, {7, 12}},
        {7, {9, 15}}, {4, {6, 18}}, {5, {3, 21}}, {6, {4, 24}}, {9, {8, 27}}};
    std::set<int> tiles, machines;
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        // Must stop the test on an unknown tile, because the at() calls below would throw for it.
        ASSERT_TRUE(expected.count(row.lobbyTile)) << row.lobbyTile;
        EXPECT_EQ(row.number(), expected.at(row.lobbyTile).first) << row.lobbyTile;
        EXPECT_EQ(row.unlockLevel, expected.at(row.lobbyTile).second) << row.lobbyTile;
        tiles.insert(row.lobbyTile);
        machines.insert(row.number());
    }
    // A set keeps a number once, so a row that repeated another's tile or machine in place of its
    // own would leave nine here.
    EXPECT_EQ(tiles.size(), 10u);
    EXPECT_EQ(machines.size(), 10u);
    // The argument is the machine number, not the tile. Machine 5 needs level 1 and counts as open
    // even with no stored level. Machine 1 needs 3: 2.99 is not rounded up, and exactly 3 is
    // enough.
    EXPECT_TRUE(vel::tileUnlocked(*vel::catalogueEntry(5), std::nullopt));
    EXPECT_FALSE(vel::tileUnlocked(*vel::catalogueEntry(1), std::nullopt));
    EXPECT_FALSE(vel::tileUnlocked(*vel::catalogueEntry(1), 2.99));
    EXPECT_TRUE(vel::tileUnlocked(*vel::catalogueEntry(1), 3));
}

// The scale is diamonds divided by the level's requirement, held to at most 1. Level 2 needs 100,
// so 25 diamonds give 0.25, and 500 would give 5 but show as 1. Level 40 needs 900, so 675 give
// 0.75.
TEST_F(LobbyTest, LevelBarShowsDiamondsAgainstTheRequirement) {
    struct Case {
        double level, diamond, scale;
    } cases[] = {{1, 25, 0.5}, {2, 25, 0.25}, {17, 425, 0.5}, {18, 450, 0.5}, {40, 900 * 0.75, 0.75},
                 {2, 500, 1} /* more than needed: the bar shows full */};
    for (auto c : cases) {
        h.clearRecord();
        h.setRecordValue("levelNumber", c.level);
        h.setRecordValue("diamond", c.diamond);
        h.started() ? h.restart() : h.start();
        h.advance(4000);
        EXPECT_DOUBLE_EQ(h.find("lobby.levelBar.levelMask").scaleX, c.scale) << c.level << " " << c.diamond;
        EXPECT_EQ(text("lobby.levelNumberDisplay"), vel::formatNumber(c.level));
    }
    // These requirements fit 50 per level up to level 18: 17 x 50 = 850 and 18 x 50 = 900. From
    // there it stays at 900, as level 300 shows.
    EXPECT_EQ(vel::levelRequirement(1), 50);
    EXPECT_EQ(vel::levelRequirement(17), 850);
    EXPECT_EQ(vel::levelRequirement(18), 900);
    EXPECT_EQ(vel::levelRequirement(300), 900);
}

TEST_F(LobbyTest, TilesOpenTheirMachinesAndLockedTilesDoNothing) {
    h.setRecordValue("levelNumber", 3.0);
    startToLobby();
    // Tile 3 holds Machine One, which needs exactly the stored level 3.
    EXPECT_TRUE(h.tap("lobby.iconHolder.game3"));
    ASSERT_NE(shell().machinePage, nullptr);
    EXPECT_EQ(shell().machinePage->name(), "gameOne");
    EXPECT_EQ(shell().whatsOpen, "machine");
    EXPECT_EQ(shell().lobbyPage, nullptr);
    // The shell's lobby pointer is already null after the tap, but the object itself is looked for
    // only after time has moved on, so its removal may follow the tap's own event.
    h.advance(1);
    EXPECT_EQ(h.tryFind("lobby"), nullptr);

    // The restart keeps the record, so the level is still 3 and tile 1 stays locked.
    h.restart();
    h.advance(4000);
    h.tap("lobby.iconHolder.game1");  // Machine Two: needs level 6
    EXPECT_EQ(shell().machinePage, nullptr);
    EXPECT_EQ(shell().whatsOpen, "lobby");
    EXPECT_NE(h.tryFind("lobby"), nullptr);
}

// A tap on a locked tile shakes it and its lock, says at which level it opens for a moment over
// it, and changes nothing else; the tile ends where it was laid out.
TEST_F(LobbyTest, ALockedTileShakesAndSaysItsLevel) {
    h.setRecordValue("levelNumber", 3.0);
    h.setRecordValue("balance", 1234.0);
    startToLobby();
    auto& tile = h.find("lobby.iconHolder.game1");  // Machine Two: needs level 6
    auto& hint = h.find("lobby.lockHint");
    const double x0 = tile.x;
    EXPECT_FALSE(hint.visible);
    EXPECT_TRUE(h.tap("lobby.iconHolder.game1"));
    // Far enough in to catch the tile away from its place, and well before the shake has ended.
    h.advance(40);
    EXPECT_NE(tile.x, x0) << "shaking";
    EXPECT_NE(h.find("lobby.iconHolder.lockedOrUnlocked1").x, x0) << "its lock shakes with it";
    EXPECT_TRUE(hint.visible);
    EXPECT_EQ(text("lobby.lockHint.lockHintText"), "Unlocks at level 6");
    // The plate is centred on the tile's resting place x0, not on wherever the shake has moved it
    // at the moment of the tap.
    EXPECT_NEAR(hint.x, x0 + tile.width() / 2, 1e-9);
    // The first hint is still showing, so this checks that the one plate is reused and its text
    // replaced at once, with no time passing.
    h.tap("lobby.iconHolder.game5");  // Machine Three: level 21, the plate moves to it
    EXPECT_EQ(text("lobby.lockHint.lockHintText"), "Unlocks at level 21");
    h.advance(2500);
    // Compared exactly, so the shake has to put the tile back on its old x; a small remainder
    // would add up over many taps.
    EXPECT_EQ(tile.x, x0);
    EXPECT_FALSE(hint.visible);
    EXPECT_EQ(shell().machinePage, nullptr);
    EXPECT_EQ(shell().whatsOpen, "lobby");
    EXPECT_EQ(stored("balance"), 1234);
    EXPECT_EQ(stored("levelNumber"), 3);
}

TEST_F(LobbyTest, AMachineWithoutAScreenLeavesTheLobbyAsItIs) {
    startToLobby();
    // Reading the calls also empties them. This drops the start-up lines, so the count below
    // covers only what openMachine logs.
    h.calls("log");
    // The catalogue's machines are numbered 1 to 10 and no tile leads to 11, so the shell is
    // called directly.
    h.runtime().runEvent([&] { shell().openMachine(11); });
    EXPECT_EQ(shell().machinePage, nullptr);
    EXPECT_EQ(shell().whatsOpen, "lobby");
    EXPECT_NE(h.tryFind("lobby"), nullptr);
    auto lines = h.calls("log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("machine 11"), std::string::npos);
}

TEST_F(LobbyTest, LeavingAMachineGoesThroughTheSplashToANewLobby) {
    startToLobby();
    // Marks the old lobby, so that a lobby kept and shown again would give itself away in the last
    // check.
    shell().lobbyPage->totalCredits->setText("old lobby");
    openFive();
    h.calls("sound");
    EXPECT_TRUE(h.tap("gameFive.lobbyBtn"));
    EXPECT_EQ(shell().machinePage, nullptr);
    EXPECT_NE(shell().splashPage, nullptr);
    // The name changes only when the lobby opens, so during the splash it still says machine
    // although no machine page is left.
    EXPECT_EQ(shell().whatsOpen, "machine");
    auto sounds = h.calls("sound");
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "stopAll"), sounds.end());
    // Together with the single millisecond below this pins the splash to exactly 4000 ms from the
    // tap.
    h.advance(3999);
    EXPECT_EQ(h.tryFind("lobby"), nullptr);
    EXPECT_EQ(h.tryFind("gameFive"), nullptr);
    h.advance(1);
    EXPECT_EQ(shell().whatsOpen, "lobby");
    ASSERT_NE(shell().lobbyPage, nullptr);
    EXPECT_EQ(text("lobby.totalCredits"), Main::formatNumber(stored("balance")));
}

TEST_F(LobbyTest, MachineOnesHouseButtonLeadsToTheLobbyToo) {
    h.setRecordValue("levelNumber", 3.0);
    startToLobby();
    h.tap("lobby.iconHolder.game3");
    ASSERT_NE(h.tryFind("gameOne"), nullptr);
    EXPECT_TRUE(h.tap("gameOne.lobbyBtn"));
    EXPECT_EQ(shell().machinePage, nullptr);
    h.advance(4000);
    EXPECT_EQ(shell().whatsOpen, "lobby");
}

TEST_F(LobbyTest, LevelReachedInAMachineShowsOnTheNextLobby) {
    startToLobby();
    openFive();
    // Changed while the machine is open and no lobby exists, so the next lobby has to read the
    // level afresh. Level 3 is just enough for tile 3.
    shell().record().set("levelNumber", 3.0);
    shell().record().save();
    EXPECT_TRUE(h.tap("gameFive.lobbyBtn"));
    h.advance(4000);
    EXPECT_EQ(h.find("lobby.iconHolder.lockedOrUnlocked3").currentState(), 2);
    EXPECT_EQ(text("lobby.levelNumberDisplay"), "3");
}

// The stored setting and the switch of the current run are separate: the stored one silences the
// lobby, while activation sets the volume from the run's switch.
TEST_F(LobbyTest, StoredSoundOffMutesTheLobbyAndActivationRestores) {
    h.setRecordValue("soundStatus", std::string("off"));
    startToLobby();
    EXPECT_EQ(h.services().audio.volume(), 0);
    h.activate();  // the run's switch is on
    EXPECT_EQ(h.services().audio.volume(), 1);
}

TEST_F(LobbyTest, SoundSwitchFollowsIntoTheMachineButton) {
    startToLobby();
    MachineScreen& m = openFive();
    ASSERT_NE(m.ui().soundOnOff, nullptr);
    // State 1 of the button shows sound on, state 2 sound off.
    EXPECT_EQ(m.ui().soundOnOff->currentState(), 1);
    h.tap("gameFive.soundOnOff");
    EXPECT_EQ(shell().soundStatus, "off");
    EXPECT_EQ(h.services().audio.volume(), 0);
    EXPECT_EQ(m.ui().soundOnOff->currentState(), 2);
    // Back in a new machine the button shows the switch as it is.
    h.tap("gameFive.lobbyBtn");
    h.advance(4000);
    // Leaving closed the first machine, so its reference must not be used any more; this one is
    // the new screen.
    MachineScreen& again = openFive();
    EXPECT_EQ(again.ui().soundOnOff->currentState(), 2);
    h.tap("gameFive.soundOnOff");
    EXPECT_EQ(shell().soundStatus, "on");
    EXPECT_EQ(h.services().audio.volume(), 1);
    EXPECT_EQ(again.ui().soundOnOff->currentState(), 1);
}

} // namespace
