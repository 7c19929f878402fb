// A machine added to the catalogue plays like the others in the real game: the synthetic machine of
// machines/synthetic/ (Machine Ten's rules with its own pays, Ten's pictures, level 30) is linked into
// this program. Its tile stands on the lobby's second page, opens its screen, and a spin pays its own
// pay line; its pay chart lists its own pays.
#include "engine/PayChart.h"
#include "machines/Catalogue.h"
#include "shell_Fixture.h"

namespace {

struct AddedMachine : ShellFixture {
    const vel::CatalogueEntry& row() {
        const vel::CatalogueEntry* r = vel::catalogueEntry(11);
        EXPECT_NE(r, nullptr) << "the synthetic machine is linked into this program";
        return *r;
    }
};

TEST_F(AddedMachine, OpensFromTheSecondPageSpinsAndPaysItsOwnLines) {
    const vel::MachineDefinition& def = *row().definition;
    h.setRecordValue("levelNumber", double(row().unlockLevel));
    startToLobby();
    const std::string tile = "lobby.iconHolder.game" + std::to_string(row().lobbyTile);
    EXPECT_FALSE(h.find(tile).visible) << "beyond the first page";
    EXPECT_EQ(h.find(tile).picture()->image, "machines/ten/tile.svg") << "the art it reuses";
    ASSERT_TRUE(h.tap("lobby.pageNext"));
    ASSERT_TRUE(h.tap(tile));
    ASSERT_NE(shell().machinePage(), nullptr);
    MachineScreen& s = *shell().machinePage();
    EXPECT_EQ(s.name(), "gameEleven");
    EXPECT_EQ(s.find("background").picture()->image, "machines/ten/background.svg");

    // Two jackpots and a 1bar: 6 x J x J with its own J (5), not Ten's 7; the bet is 3.
    const double before = stored("balance");
    const double stop1bar = (2 * 1 - 0.25) / (2.0 * def.freeDraw.range);
    h.queueRandom({0.5, 0.5, 0, 0, stop1bar});
    ASSERT_TRUE(h.tap("gameEleven.buttonCont.spinBtn"));
    h.advance(10000);
    EXPECT_EQ(s.lastEvaluation().pay, 6 * def.constants.jackpotFactor * def.constants.jackpotFactor);
    EXPECT_EQ(stored("balance"), before - 3 + 3 * 150);

    // The 150 x win's celebration covers the controls: a tap skips it, a second closes it.
    for (int i = 0; i < 2; ++i)
        if (h.tryFind("gameEleven.bigWinCelebration.veil")) h.tap("gameEleven.bigWinCelebration.veil");
    ASSERT_TRUE(h.tap("gameEleven.buttonCont.settingBtn"));
    auto* chart = static_cast<PayChart*>(s.payChart());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->name(), "gameElevenPaychart");
    bool listed = false;
    for (size_t i = 0; i < chart->iconHolder->numChildren(); ++i)
        if (const auto* pay = chart->iconHolder->childAt(i)->tryFind("pay")) listed |= pay->text() == "x 150";
    EXPECT_TRUE(listed) << "the chart shows the machine's own two-jackpot pay";
}

}  // namespace
