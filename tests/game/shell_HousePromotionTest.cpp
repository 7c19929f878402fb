// House ads that lead somewhere: the promotion fits the player (the next machine to unlock with its
// level, or an open one not played for a while), is never stale for the player's level, and a tap
// on it opens its machine once the controls are live, never in the middle of a spin.
#include <algorithm>
#include <map>
#include <optional>

#include "machines/Catalogue.h"

#include "shell/HousePromotion.h"
#include "shell_Fixture.h"

namespace {

TEST(HousePromotion, PromotesTheNextMachineToUnlockOrAnOpenOneNotPlayedForAWhile) {
    struct Case {
        const char* what;
        std::optional<double> level;
        int open;
        std::map<int, double> lastOpened;
        int turn;
        int machine;
        bool unlocked;
        const char* line;
    };
    const char* openLine = "Open for you now: give it a spin!";
    // A level that opens every machine of the catalogue (test programs may link more than ten).
    double allOpen = 1;
    std::map<int, double> allPlayed;  // every machine played, Machine Two longest ago
    for (const vel::CatalogueEntry& e : vel::catalogue()) {
        allOpen = std::max(allOpen, double(e.unlockLevel));
        allPlayed[e.number()] = e.number() == 2 ? 1 : 100 + e.number();
    }
    for (const Case& c : {
             Case{"a new player: the next to unlock",
                  std::nullopt,
                  5,
                  {},
                  0,
                  1,
                  false,
                  "Opens at level 3: 2 levels to go!"},
             Case{"a new player's other turn: nothing else is open",
                  1.0,
                  5,
                  {},
                  1,
                  1,
                  false,
                  "Opens at level 3: 2 levels to go!"},
             Case{"level 5, next to unlock", 5.0, 5, {}, 0, 2, false, "Opens at level 6: 1 level to go!"},
             Case{"level 5, an open one", 5.0, 5, {}, 1, 1, true, openLine},
             Case{"everything open: one never played", allOpen, 5, {{1, 10}, {2, 20}}, 0, 3, true, openLine},
             Case{"the one played longest ago", allOpen, 5, allPlayed, 1, 2, true, openLine},
             Case{"never the machine on screen", allOpen, 1, {}, 1, 2, true, openLine},
         }) {
        const vel::AdPromotion p = choosePromotion(c.level, c.open, c.lastOpened, c.turn);
        EXPECT_EQ(p.machine, c.machine) << c.what;
        EXPECT_EQ(p.unlocked, c.unlocked) << c.what;
        EXPECT_EQ(p.line, c.line) << c.what;
        EXPECT_FALSE(p.title.empty()) << c.what;
        EXPECT_EQ(p.picture.rfind("images/machines/", 0), 0u) << c.what;
    }
}

struct PromotionFixture : ShellFixture {
    const vel::AdPromotion& promotion() { return h.services().ads.promotion(); }
    void tapPromotion(int machine) {
        h.runtime().runEvent([&] { h.services().ads.onPromotionTapped(machine); });
    }
    void startAt(double level, double diamond = 0) {
        h.clearRecord();
        h.setRecordValue("balance", 5000.0);
        h.setRecordValue("levelNumber", level);
        h.setRecordValue("diamond", diamond);
        startToLobby();
    }
    void losingSpin(MachineScreen& m) {
        h.queueRandom({0.5, 0.5, 0, 0.05, 0.1});
        ASSERT_TRUE(h.tap(std::string(m.definition().screen) + ".buttonCont.spinBtn"));
    }
};

TEST_F(PromotionFixture, TheCopyFollowsALevelReachedOnTheMachine) {
    startAt(2, 99);  // the next count-over reaches level 3, which opens Machine One
    MachineScreen& five = openFive();
    EXPECT_EQ(promotion().machine, 1);
    EXPECT_FALSE(promotion().unlocked);
    losingSpin(five);
    h.advance(3000);
    ASSERT_EQ(stored("levelNumber"), 3);
    // Machine One is open now: it is never promoted again as "Opens at level 3".
    EXPECT_FALSE(promotion().machine == 1 && !promotion().unlocked);
    EXPECT_EQ(promotion().line.find("level 3"), std::string::npos);
}

TEST_F(PromotionFixture, ATapDuringASpinWaitsForTheControlsThenOpensTheMachineThroughTheLobby) {
    startAt(27);
    MachineScreen& five = openFive();
    losingSpin(five);
    h.advance(300);
    tapPromotion(1);
    h.advance(0);
    // The spin goes on: its bet is taken and nothing leaves the machine until its count is over.
    ASSERT_EQ(shell().machinePage(), &five);
    EXPECT_EQ(stored("balance"), 5000 - 3);
    h.advance(3000);
    EXPECT_EQ(shell().machinePage(), nullptr);  // left for the lobby once the controls were live
    h.advance(4000);
    ASSERT_NE(shell().machinePage(), nullptr);
    EXPECT_EQ(shell().machinePage()->definition().number, 1);
}

TEST_F(PromotionFixture, ALockedOrUnknownMachineOpensNothing) {
    startAt(1);
    MachineScreen& five = openFive();
    for (int machine : {1, 8, 0, 99}) {
        tapPromotion(machine);
        h.advance(5000);
        EXPECT_EQ(shell().machinePage(), &five) << machine;
    }
}

}  // namespace
