// What sets the catalogue's screens apart on screen: every lobby machine opens with its own layout,
// strip and wheel; the spin sounds and their cut; the diagnostic text of Eight and Nine; the jackpot
// animation's start and its cut at the next spin; the lobby button; the inverted screen ratio.
#include <cmath>
#include <map>

#include "catalogue_Fixture.h"
#include "machines/Machines.h"

namespace {

struct Catalogue : CatalogueFixture, ::testing::WithParamInterface<int> {};

// The picture a strip shows at a stop: the strip child whose rest puts it on the pay line.
std::string stripPicture(MachineScreen& s, int reel, int stop) {
    const vel::MachineDefinition& d = s.definition();
    double top = d.baseOffset == 235 ? -25 : -37;
    for (const auto& c : s.ui().reels[reel - 1]->children())
        if (c->picture() && c->y == top + 200.0 * stop) return c->picture()->image;
    return "";
}

TEST_P(Catalogue, OpensItsOwnScreenWithItsOwnStrip) {
    int n = GetParam();
    open(n);
    const vel::MachineDefinition& d = s->definition();
    EXPECT_EQ(d.number, n);
    EXPECT_EQ(s->name(), std::string(d.screen));
    std::string folder = "machines/" + std::string(d.name) + "/";
    EXPECT_EQ(s->find("background").picture()->image, folder + "background.svg");
    EXPECT_EQ(s->find("title").picture()->image, folder + "title.svg");
    for (int reel = 1; reel <= 3; ++reel) {
        EXPECT_EQ(s->ui().reels[reel - 1]->numChildren(), size_t(d.topStop + 1)) << "reel " << reel;
        // The wheel-trigger stop shows the wheel symbol on reel 3; jackpot sits at stop 0.
        EXPECT_EQ(stripPicture(*s, reel, 0), folder + "jackpot.svg");
        // Every highlight state the rules can ask for exists and "empty" is there too.
        EXPECT_NO_THROW(s->ui().animation[reel - 1]->gotoAndStop("empty"));
    }
    EXPECT_EQ(stripPicture(*s, 3, int(d.wheelTriggerStop)), folder + "spinWheel.svg");
    // Each reel opens resting on a stop of the definition's geometry (y = B - 200 x stop), and the
    // line they show pays nothing and holds no wild, wheel or three of a kind: a machine never opens
    // on what looks like a jackpot.
    vel::Stops rest{};
    std::vector<std::string> shown;
    for (int reel = 1; reel <= 3; ++reel) {
        const double stop = (d.baseOffset - s->ui().reels[reel - 1]->y) / 200;
        EXPECT_EQ(std::fmod(stop * 2, 1.0), 0) << "reel " << reel << " rests between stops";
        EXPECT_GE(stop, 0);
        EXPECT_LE(stop, d.topStop);
        rest[size_t(reel - 1)] = stop;
        const std::string sym(d.symbolName(reel, stop));
        for (const char* wild : {"jackpot", "secondWild", "double", "spinWheel"}) EXPECT_NE(sym, wild) << "reel " << reel;
        shown.push_back(sym);
    }
    EXPECT_EQ(d.evaluate(d, rest).pay, 0) << "the rest line pays";
    EXPECT_FALSE(!shown[0].empty() && shown[0] == shown[1] && shown[1] == shown[2]) << "three of a kind at rest";
}

// Every stop of every reel strip in the machine's layout shows the definition's symbol at that stop,
// so the pictures a player sees and the symbols that are paid cannot drift apart. Where a machine's
// rules count a stop as another symbol on a reel, the layout may show that symbol instead
// (docs/art.md): only at those stops.
TEST_P(Catalogue, EveryStripStopShowsTheDefinitionsSymbol) {
    struct CountsAs {
        int machine, reel, stop;
        const char* symbol;
    };
    static constexpr CountsAs kCountsAs[] = {{9, 1, 6, "2bar"}, {9, 3, 6, "2bar"}, {9, 1, 8, "1bar"}};
    open(GetParam());
    const vel::MachineDefinition& d = s->definition();
    std::string folder = "machines/" + std::string(d.name) + "/";
    for (int reel = 1; reel <= 3; ++reel)
        for (int stop = 0; stop <= d.topStop; ++stop) {
            std::string shown = stripPicture(*s, reel, stop);
            std::string expected = folder + std::string(d.symbolName(reel, stop)) + ".svg";
            for (const CountsAs& c : kCountsAs)
                if (c.machine == d.number && c.reel == reel && c.stop == stop && shown == folder + c.symbol + ".svg")
                    expected = shown;
            EXPECT_EQ(shown, expected) << d.screen << " reel " << reel << " stop " << stop;
        }
}

// With the pointer at the top, the label under it when the wheel rests at a segment's angle shows
// that segment's prize: the wheel picture agrees with the machine's tables on every machine.
TEST_P(Catalogue, WheelLabelsAgreeWithThePrizeTable) {
    open(GetParam());
    vel::DisplayObject* w = s->ui().wheel;
    for (int seg = 0; seg < 12; ++seg) {
        w->rotation = spinWheelTarget(*s, seg);
        const vel::DisplayObject* best = nullptr;
        double bestDist = 1e9;
        for (const auto& c : w->children()) {
            if (!c->textContent()) continue;
            vel::Rect b = c->localBounds();
            double sx, sy;
            c->localToStage(b.x + b.width / 2, b.y + b.height / 2, sx, sy);
            double dist = std::hypot(sx - w->x, sy - (w->y - 135));
            if (dist < bestDist) bestDist = dist, best = c.get();
        }
        ASSERT_NE(best, nullptr);
        EXPECT_LT(bestDist, 20) << "segment " << seg;
        EXPECT_EQ(best->text(), vel::formatNumber(s->wheelPrizes()[size_t(seg)]) + "X") << "segment " << seg;
    }
}

INSTANTIATE_TEST_SUITE_P(AllTen, Catalogue, ::testing::Range(1, 11));

struct LobbyButton : CatalogueFixture, ::testing::WithParamInterface<int> {};
TEST_P(LobbyButton, LeadsToTheLobbyOnlyWhileIdle) {
    open(GetParam());
    press(s->ui().lobbyBtn);
    EXPECT_EQ(calls("gotoLobby"), 1);
    queueStops({1.5, 1.5, 1.5});
    press(s->ui().buttonCont.spinBtn);
    h.advance(1000);
    press(s->ui().lobbyBtn);  // mid-spin: the shell refuses, the button takes no input
    EXPECT_FALSE(s->ui().lobbyBtn->input);
    EXPECT_EQ(calls("gotoLobby"), 1);
}
INSTANTIATE_TEST_SUITE_P(Catalogue, LobbyButton, ::testing::Values(2, 3, 4, 6, 7, 8, 9, 10));

TEST_F(CatalogueFixture, FactoryBuildsEachCatalogueClass) {
    open(2);
    std::map<int, std::string> screens{{2, "gameTwo"},   {3, "gameThree"}, {4, "gameFour"}, {6, "gameSix"},
                                       {7, "gameSeven"}, {8, "gameEight"}, {9, "gameNine"}, {10, "gameTen"}};
    for (auto& [n, name] : screens) {
        auto screen = makeMachineScreen(*host, n);
        ASSERT_NE(screen, nullptr) << n;
        EXPECT_EQ(screen->name(), name);
        EXPECT_EQ(dynamic_cast<nudgeScreen*>(screen.get()) != nullptr, n == 3 || n == 4);
    }
    EXPECT_EQ(makeCatalogueScreen(*host, 1), nullptr);
    EXPECT_EQ(makeCatalogueScreen(*host, 11), nullptr);
}

// ---- spin sounds --------------------------------------------------------------------------------

struct SoundCase {
    int machine;
    const char* sound;
    bool cut;
};
struct SpinSound : CatalogueFixture, ::testing::WithParamInterface<SoundCase> {};
TEST_P(SpinSound, PlaysAndIsCutAtReelThreeWhereTheMachineSaysSo) {
    auto c = GetParam();
    open(c.machine);
    queueStops({2, 1.5, 2});
    h.log().take("sound");
    press(s->ui().buttonCont.spinBtn);
    EXPECT_TRUE(has(sounds(), std::string("play ") + c.sound));
    h.advance(1499);
    EXPECT_FALSE(has(sounds(), std::string("stop ") + c.sound));
    h.advance(1);  // reel 3 stops: the cut comes before the landing sound
    auto atStop = sounds();
    auto stop = std::find(atStop.begin(), atStop.end(), std::string("stop ") + c.sound);
    EXPECT_EQ(stop != atStop.end(), c.cut);
    if (c.cut) EXPECT_NE(std::find(stop, atStop.end(), "play reelStopSnd"), atStop.end());
}
INSTANTIATE_TEST_SUITE_P(Catalogue, SpinSound,
                         ::testing::Values(SoundCase{2, "spinSnd1", true}, SoundCase{6, "spinSnd1", true},
                                           SoundCase{7, "spinSnd", true}, SoundCase{8, "spinSnd1", true},
                                           SoundCase{9, "spinSnd", true}, SoundCase{10, "spinSnd", false},
                                           SoundCase{3, "spinSnd1", false}, SoundCase{4, "spinSnd", false}));

// ---- the diagnostic text and the screen ratio -----------------------------------------------------

TEST_F(CatalogueFixture, EightWritesTheSpinRandomsAndReelThreesSymbolAtEveryStop) {
    open(8);
    queueStops({2, 6, 3}, 37, 62);
    press(s->ui().buttonCont.spinBtn);
    h.advance(1000);
    EXPECT_EQ(s->ui().logs->text(), "overall: 62\n winRandom :37\n selected: double");
    h.advance(500);
    EXPECT_EQ(s->ui().logs->text(), "overall: 62\n winRandom :37\n selected: cherry");
    EXPECT_FALSE(s->ui().logs->visible) << "the diagnostic text is written, never shown to players";
    EXPECT_DOUBLE_EQ(s->aspectRatio(), vel::kStageHeight / vel::kStageWidth);
}

TEST_F(CatalogueFixture, NineWritesTheEvaluatedValuesAtEvaluation) {
    open(9);
    queueStops({1.5, 8, 6});
    press(s->ui().buttonCont.spinBtn);
    h.advance(1600);
    EXPECT_EQ(s->ui().logs->text(), "");  // nothing at the reel stops
    h.advance(100);
    EXPECT_EQ(s->ui().logs->text(), "1.5<>9<>4");
    h.advance(2000);
    queueStops({0, 0, 0});
    press(s->ui().buttonCont.spinBtn);
    h.advance(6000);
    EXPECT_EQ(s->ui().logs->text(), "0<>10<>0");
    EXPECT_FALSE(s->ui().logs->visible) << "the diagnostic text is written, never shown to players";
    // The middle jackpot shows its own highlight state, evaluated value 10 + 1.
    EXPECT_EQ(s->ui().animation[1]->currentState(), 11);
    EXPECT_DOUBLE_EQ(s->aspectRatio(), vel::kStageHeight / vel::kStageWidth);
}

struct NoLogs : CatalogueFixture, ::testing::WithParamInterface<int> {};
TEST_P(NoLogs, OtherCatalogueMachinesWriteNoLogsAndMeasureWidthOverHeight) {
    open(GetParam());
    queueStops({0, 0, 0});
    press(s->ui().buttonCont.spinBtn);
    h.advance(7000);
    EXPECT_EQ(s->ui().logs->text(), "");
    EXPECT_DOUBLE_EQ(s->aspectRatio(), vel::kStageWidth / vel::kStageHeight);
}
INSTANTIATE_TEST_SUITE_P(Catalogue, NoLogs, ::testing::Values(2, 3, 4, 6, 7, 10));

// ---- the jackpot animation ------------------------------------------------------------------------

struct JackpotCut : CatalogueFixture, ::testing::WithParamInterface<int> {};
TEST_P(JackpotCut, StartsAtEvaluationAndTheNextSpinCutsIt) {
    open(GetParam());
    const vel::MachineDefinition& d = s->definition();
    // A forced spin on the machine's three-jackpot band (row 2 of every table here).
    int odd = d.bands[1].from;
    queueStops({1.5, 1.5, 1.5}, odd, 10);
    press(s->ui().buttonCont.spinBtn);
    h.advance(4800 + 199);  // two jackpots on reels 1 and 2: reel 3 stops at 4.8 s
    for (auto* l : s->ui().jackpotWinLight) EXPECT_FALSE(l->visible);
    h.advance(d.hasNudges ? 2 : 1);  // a nudge step without nudges evaluates at the next tick
    for (auto* l : s->ui().jackpotWinLight) {
        EXPECT_TRUE(l->visible);
        EXPECT_TRUE(l->playing());
    }
    h.advance(600);  // the count is over; the animation still runs (3 s)
    ASSERT_TRUE(s->controlsEnabled());
    queueStops({1.5, 1.5, 1.5});
    press(s->ui().buttonCont.spinBtn);
    for (auto* l : s->ui().jackpotWinLight) {
        EXPECT_FALSE(l->visible);
        EXPECT_FALSE(l->playing());
    }
}
INSTANTIATE_TEST_SUITE_P(Catalogue, JackpotCut, ::testing::Values(2, 3, 4, 6, 7, 8, 9));

TEST_F(CatalogueFixture, JackpotAnimationEndsByItselfAfterThreeSeconds) {
    open(2);
    queueStops({2, 3, 4}, 8, 10);  // jackpot, jackpot, multiplier
    press(s->ui().buttonCont.spinBtn);
    h.advance(5000);
    EXPECT_TRUE(s->ui().jackpotWinLight[0]->visible);
    h.advance(2999);
    EXPECT_TRUE(s->ui().jackpotWinLight[2]->visible);
    h.advance(1);
    for (auto* l : s->ui().jackpotWinLight) EXPECT_FALSE(l->visible);
}

TEST_F(CatalogueFixture, TenNeverStartsTheJackpotAnimation) {
    open(10);
    Watched w = spinAndWatch({0, 0, 0});
    EXPECT_EQ(w.paid, 300);
    EXPECT_FALSE(w.jackpotAnimation);
}

} // namespace
