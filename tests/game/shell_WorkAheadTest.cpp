// The screens built ahead (in the backend's frames with time to spare) are the screens a tap builds:
// a machine taken from those built while the lobby showed, and a pay chart built while its machine
// showed, draw and play exactly as the ones built at the tap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameRoot.h"
#include "engine/MachineScreen.h"
#include "machines/Catalogue.h"
#include "platform/headless/Harness.h"
#include "shell/Main.h"

namespace {

// A game at the lobby with every machine open; `ahead` runs all the work queued ahead at each place.
struct Game {
    vel::Harness h{[](vel::Runtime& rt) { return vel::makeGameRoot(rt); }};
    bool ahead;
    explicit Game(bool workAhead) : ahead(workAhead) {
        h.setRecordValue("balance", 1e6);
        h.setRecordValue("levelNumber", 30.0);
        h.start();
        h.advance(4000);
        workAheadIfAsked();
    }
    Main& shell() { return static_cast<Main&>(h.root()); }
    void workAheadIfAsked() {
        if (ahead)
            while (h.runtime().runIdleWork()) {}
    }
    // What the frame draws, to the precision a pixel needs.
    std::string frame() {
        std::ostringstream out;
        auto r = [](double v) { return std::lround(v * 100); };
        for (const vel::DrawCommand& c : h.runtime().drawList().commands)
            out << int(c.kind) << ' ' << c.ref << ' ' << r(c.m.a) << ' ' << r(c.m.b) << ' ' << r(c.m.c) << ' '
                << r(c.m.d) << ' ' << r(c.m.tx) << ' ' << r(c.m.ty) << ' ' << r(c.alpha) << ' ' << r(c.width) << ' '
                << r(c.height) << '\n';
        return out.str();
    }
};

TEST(WorkAhead, AMachineBuiltAheadAndItsPayChartDrawAndPlayAsOnesBuiltAtTheTap) {
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        SCOPED_TRACE(std::string(row.screen()));
        Game atTap(false), built(true);
        EXPECT_EQ(atTap.shell().machinesAhead().built(), 0u);
        EXPECT_EQ(built.shell().machinesAhead().built(), vel::catalogue().size());
        const std::string tile = "lobby.iconHolder.game" + std::to_string(row.lobbyTile);
        const std::string screen(row.screen());
        for (Game* g : {&atTap, &built}) {
            if (!g->h.tryFind(tile) || !g->h.find(tile).visible) ASSERT_TRUE(g->h.tap("lobby.pageNext"));
            ASSERT_TRUE(g->h.tap(tile));
            ASSERT_NE(g->shell().machinePage(), nullptr);
            g->h.advance(500);
            g->workAheadIfAsked();  // builds the pay chart ahead
        }
        // The tap took the screen built ahead; the others stay for the next taps.
        EXPECT_EQ(built.shell().machinesAhead().built(), vel::catalogue().size() - 1);
        EXPECT_EQ(atTap.frame(), built.frame());
        // The same spin on both: the same stops, pay, balance and sounds.
        for (Game* g : {&atTap, &built}) {
            g->h.queueRandom({0.5, 0.5, 0.3, 0.3, 0.3});
            ASSERT_TRUE(g->h.tap(screen + ".buttonCont.spinBtn"));
            g->h.advance(8000);
        }
        EXPECT_EQ(atTap.frame(), built.frame());
        EXPECT_EQ(atTap.h.record().number("balance"), built.h.record().number("balance"));
        EXPECT_EQ(atTap.h.log().all("sound"), built.h.log().all("sound"));
        // The pay chart, opened twice: the second one is built ahead again after the first closes.
        for (int opening = 0; opening < 2; ++opening) {
            for (Game* g : {&atTap, &built}) {
                ASSERT_TRUE(g->h.tap(screen + ".buttonCont.settingBtn"));
                ASSERT_NE(g->shell().machinePage()->payChart(), nullptr);
                g->h.advance(300);
            }
            EXPECT_EQ(atTap.frame(), built.frame());
            for (Game* g : {&atTap, &built}) {
                ASSERT_TRUE(g->h.tap(screen + "." + screen + "Paychart.closeBtn"));
                g->h.advance(300);
                g->workAheadIfAsked();
            }
        }
        if (HasFailure()) return;
    }
}

TEST(WorkAhead, WorkQueuedByTheLobbyIsDroppedWhenAMachineOpensFirst) {
    Game g(false);
    EXPECT_EQ(g.h.runtime().idleWorkWaiting(), vel::catalogue().size());
    ASSERT_TRUE(g.h.tap("lobby.iconHolder.game2"));
    // The lobby's pieces went with it; what waits now is the machine's own (its pay chart).
    EXPECT_EQ(g.h.runtime().idleWorkWaiting(), 3u);
    g.ahead = true;
    g.workAheadIfAsked();
    EXPECT_EQ(g.shell().machinesAhead().built(), 0u);
    // The next lobby queues them again, and they are built.
    ASSERT_TRUE(g.h.tap("gameFive.lobbyBtn"));
    g.h.advance(4000);
    g.workAheadIfAsked();
    EXPECT_EQ(g.shell().machinesAhead().built(), vel::catalogue().size());
}

}  // namespace
