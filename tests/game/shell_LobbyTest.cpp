// The lobby: credits, level bar, the unlock table and opening a machine from a tile.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "machines/Catalogue.h"
#include "machines/Levels.h"
#include "platform/Value.h"
#include "shell_Fixture.h"

namespace {

using LobbyTest = ShellFixture;

TEST_F(LobbyTest, EmptyRecordShowsStartingLobby) {
    startToLobby();
    EXPECT_EQ(text("lobby.totalCredits"), "5,000");
    EXPECT_EQ(text("lobby.levelNumberDisplay"), "1");
    EXPECT_EQ(h.find("lobby.levelBar.levelMask").scaleX, 0);
    // No bonus ever collected: the collect state at once.
    EXPECT_TRUE(h.find("lobby.hourlyBonusMc").visible);
    EXPECT_EQ(h.find("lobby.hourlyBonusMc").currentState(), 2);
    // Only the always-open machine's tile is open.
    for (const vel::CatalogueEntry& row : vel::catalogue())
        EXPECT_EQ(h.find("lobby.iconHolder.lockedOrUnlocked" + std::to_string(row.lobbyTile)).currentState(),
                  row.unlockLevel <= 1 ? 2 : 1)
            << row.lobbyTile;
}

// Every tile shows its lock or its open state for the stored level (absent: no levelNumber key),
// and every tile answers a tap: an open one opens its machine, a locked one gives its hint.
TEST_F(LobbyTest, UnlocksByLevel) {
    const std::vector<std::optional<double>> levels = {std::nullopt, 1, 2, 3, 5, 6, 9, 17, 18, 26, 27, 90};
    for (const auto& level : levels) {
        h.clearRecord();
        if (level) h.setRecordValue("levelNumber", *level);
        h.started() ? h.restart() : h.start();
        h.advance(4000);
        const std::string label = level ? std::to_string(int(*level)) : "absent";
        for (const vel::CatalogueEntry& row : vel::catalogue()) {
            const std::string n = std::to_string(row.lobbyTile);
            const bool open = row.unlockLevel <= 1 || (level && *level >= row.unlockLevel);
            EXPECT_EQ(h.find("lobby.iconHolder.lockedOrUnlocked" + n).currentState(), open ? 2 : 1)
                << "level " << label << " tile " << n;
            EXPECT_TRUE(bool(h.find("lobby.iconHolder.game" + n).onClick)) << "level " << label << " tile " << n;
        }
    }
}

// The table the lobby reads: one tile and one unlock level per machine, one machine open from the
// start, and the lock of every tile says the level that opens it.
TEST_F(LobbyTest, EveryMachineHasItsOwnTileAndLevel) {
    std::set<int> tiles, machines, levels;
    int alwaysOpen = 0;
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        EXPECT_TRUE(tiles.insert(row.lobbyTile).second) << "tile " << row.lobbyTile << " twice";
        EXPECT_TRUE(machines.insert(row.number()).second) << "machine " << row.number() << " twice";
        EXPECT_TRUE(levels.insert(row.unlockLevel).second) << "level " << row.unlockLevel << " twice";
        if (row.unlockLevel <= 1) {
            ++alwaysOpen;
            continue;
        }
        EXPECT_EQ(vel::unlockedAtLevel(row.unlockLevel), &row);
        EXPECT_FALSE(vel::tileUnlocked(row, row.unlockLevel - 0.01));
        EXPECT_TRUE(vel::tileUnlocked(row, row.unlockLevel));
    }
    EXPECT_EQ(alwaysOpen, 1);
    startToLobby();
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        vel::DisplayObject& lock = h.find("lobby.iconHolder.lockedOrUnlocked" + std::to_string(row.lobbyTile));
        lock.gotoAndStop("locked");
        EXPECT_EQ(lock.find("levelNeeded").text(), "LEVEL " + vel::formatNumber(row.unlockLevel));
    }
}

// The grid: five a row, two rows a page, in the order the machines unlock, so today's ten stand where
// they always stood; the pages beyond the first are turned by pagePrev and pageNext, each shown only
// where there is a page to turn to.
TEST_F(LobbyTest, TilesStandInUnlockOrderFiveARowTenAPage) {
    h.setRecordValue("levelNumber", 90.0);
    startToLobby();
    std::vector<const vel::CatalogueEntry*> order;
    for (const vel::CatalogueEntry& row : vel::catalogue()) order.push_back(&row);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->unlockLevel < b->unlockLevel; });
    const int pages = int((order.size() + 9) / 10);
    auto& prev = h.find("lobby.pagePrev");
    auto& next = h.find("lobby.pageNext");
    for (int page = 0; page < pages; ++page) {
        EXPECT_EQ(prev.visible, page > 0) << "page " << page;
        EXPECT_EQ(next.visible, page < pages - 1) << "page " << page;
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string n = std::to_string(order[i]->lobbyTile);
            auto& tile = h.find("lobby.iconHolder.game" + n);
            EXPECT_EQ(tile.visible, int(i / 10) == page) << "tile " << n << " on page " << page;
            EXPECT_EQ(h.find("lobby.iconHolder.lockedOrUnlocked" + n).visible, tile.visible);
            EXPECT_EQ(tile.x, 44 + 330 * double(i % 5)) << "tile " << n;
            EXPECT_EQ(tile.y, 150 + 380 * double(i % 10 / 5)) << "tile " << n;
            EXPECT_EQ(tile.picture()->image,
                      "machines/" + std::string(order[i]->definition->artFolder()) + "/tile.svg");
        }
        if (page < pages - 1) EXPECT_TRUE(h.tap("lobby.pageNext"));
    }
    for (int page = pages - 1; page > 0; --page) EXPECT_TRUE(h.tap("lobby.pagePrev"));
    EXPECT_FALSE(prev.visible);
    // The first page as it has always been laid out.
    EXPECT_EQ(h.find("lobby.iconHolder.game2").x, 44);
    EXPECT_EQ(h.find("lobby.iconHolder.game9").x, 1364);
    EXPECT_EQ(h.find("lobby.iconHolder.game9").y, 530);
}

TEST_F(LobbyTest, LevelBarShowsDiamondsAgainstTheRequirement) {
    struct Case {
        double level, diamond, scale;
    } cases[] = {{1, 25, 0.5},   {2, 25, 0.25},          {17, 425, 0.5},
                 {18, 450, 0.5}, {40, 900 * 0.75, 0.75}, {2, 500, 1} /* more than needed: the bar shows full */};
    for (auto c : cases) {
        h.clearRecord();
        h.setRecordValue("levelNumber", c.level);
        h.setRecordValue("diamond", c.diamond);
        h.started() ? h.restart() : h.start();
        h.advance(4000);
        EXPECT_DOUBLE_EQ(h.find("lobby.levelBar.levelMask").scaleX, c.scale) << c.level << " " << c.diamond;
        EXPECT_EQ(text("lobby.levelNumberDisplay"), vel::formatNumber(c.level));
    }
    EXPECT_EQ(vel::levelRequirement(1), 50);
    EXPECT_EQ(vel::levelRequirement(17), 850);
    EXPECT_EQ(vel::levelRequirement(18), 900);
    EXPECT_EQ(vel::levelRequirement(300), 900);
}

TEST_F(LobbyTest, TilesOpenTheirMachinesAndLockedTilesDoNothing) {
    h.setRecordValue("levelNumber", 3.0);
    startToLobby();
    EXPECT_TRUE(h.tap("lobby.iconHolder.game3"));
    ASSERT_NE(shell().machinePage(), nullptr);
    EXPECT_EQ(shell().machinePage()->name(), "gameOne");
    EXPECT_EQ(shell().place(), Main::Place::Machine);
    EXPECT_EQ(shell().lobbyPage(), nullptr);
    h.advance(1);
    EXPECT_EQ(h.tryFind("lobby"), nullptr);

    h.restart();
    h.advance(4000);
    h.tap("lobby.iconHolder.game1");  // Machine Two: needs level 6
    EXPECT_EQ(shell().machinePage(), nullptr);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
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
    h.advance(40);
    EXPECT_NE(tile.x, x0) << "shaking";
    EXPECT_NE(h.find("lobby.iconHolder.lockedOrUnlocked1").x, x0) << "its lock shakes with it";
    EXPECT_TRUE(hint.visible);
    EXPECT_EQ(text("lobby.lockHint.lockHintText"), "Unlocks at level 6");
    EXPECT_NEAR(hint.x, x0 + tile.width() / 2, 1e-9);
    h.tap("lobby.iconHolder.game5");  // Machine Three: level 21, the plate moves to it
    EXPECT_EQ(text("lobby.lockHint.lockHintText"), "Unlocks at level 21");
    h.advance(2500);
    EXPECT_EQ(tile.x, x0);
    EXPECT_FALSE(hint.visible);
    EXPECT_EQ(shell().machinePage(), nullptr);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
    EXPECT_EQ(stored("balance"), 1234);
    EXPECT_EQ(stored("levelNumber"), 3);
}

TEST_F(LobbyTest, AMachineWithoutAScreenLeavesTheLobbyAsItIs) {
    startToLobby();
    h.calls("log");
    int missing = 1;
    for (const vel::CatalogueEntry& row : vel::catalogue()) missing = std::max(missing, row.number() + 1);
    h.runtime().runEvent([&] { shell().openMachine(missing); });
    EXPECT_EQ(shell().machinePage(), nullptr);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
    EXPECT_NE(h.tryFind("lobby"), nullptr);
    auto lines = h.calls("log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("machine " + std::to_string(missing)), std::string::npos);
}

TEST_F(LobbyTest, LeavingAMachineGoesThroughTheSplashToANewLobby) {
    startToLobby();
    shell().lobbyPage()->totalCredits->setText("old lobby");
    openFive();
    h.calls("sound");
    EXPECT_TRUE(h.tap("gameFive.lobbyBtn"));
    EXPECT_EQ(shell().machinePage(), nullptr);
    EXPECT_NE(shell().splashPage(), nullptr);
    EXPECT_EQ(shell().place(), Main::Place::Machine);
    auto sounds = h.calls("sound");
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "stopAll"), sounds.end());
    h.advance(3999);
    EXPECT_EQ(h.tryFind("lobby"), nullptr);
    EXPECT_EQ(h.tryFind("gameFive"), nullptr);
    h.advance(1);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
    ASSERT_NE(shell().lobbyPage(), nullptr);
    EXPECT_EQ(text("lobby.totalCredits"), Main::formatNumber(stored("balance")));
}

TEST_F(LobbyTest, MachineOnesHouseButtonLeadsToTheLobbyToo) {
    h.setRecordValue("levelNumber", 3.0);
    startToLobby();
    h.tap("lobby.iconHolder.game3");
    ASSERT_NE(h.tryFind("gameOne"), nullptr);
    EXPECT_TRUE(h.tap("gameOne.lobbyBtn"));
    EXPECT_EQ(shell().machinePage(), nullptr);
    h.advance(4000);
    EXPECT_EQ(shell().place(), Main::Place::Lobby);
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
    EXPECT_EQ(m.ui().soundOnOff->currentState(), 1);
    h.tap("gameFive.soundOnOff");
    EXPECT_EQ(shell().sound(), Main::Sound::Off);
    EXPECT_EQ(h.services().audio.volume(), 0);
    EXPECT_EQ(m.ui().soundOnOff->currentState(), 2);
    // Back in a new machine the button shows the switch as it is.
    h.tap("gameFive.lobbyBtn");
    h.advance(4000);
    MachineScreen& again = openFive();
    EXPECT_EQ(again.ui().soundOnOff->currentState(), 2);
    h.tap("gameFive.soundOnOff");
    EXPECT_EQ(shell().sound(), Main::Sound::On);
    EXPECT_EQ(h.services().audio.volume(), 1);
    EXPECT_EQ(again.ui().soundOnOff->currentState(), 1);
}

}  // namespace
