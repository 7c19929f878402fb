// What sets the catalogue's screens apart on screen: every machine opens with its definition's
// strips, highlights and wheel; the spin sounds and their cut; the diagnostic text of Eight and Nine; the jackpot
// animation's start and its cut at the next spin; the lobby button; the inverted screen ratio.
#include <cmath>
#include <map>
#include <vector>

#include "catalogue_Fixture.h"
#include "machines/Machines.h"

namespace {

struct Catalogue : CatalogueFixture, ::testing::WithParamInterface<int> {};

// The symbol of the picture that sits on the pay line when the reel rests at a stop.
std::string symbolOnPayLine(MachineScreen& s, int reel, int stop) {
    vel::DisplayObject& r = *s.ui().reels[reel - 1];
    r.y = s.definition().baseOffset - 200.0 * stop;
    for (const auto& c : r.children()) {
        double x, y;
        c->localToStage(0, 100, x, y);  // a symbol's middle row
        if (c->picture() && std::abs(y - 310) < 1) return c->picture()->image;
    }
    return "";
}

// The pictures a highlight state shows, back to front.
std::vector<std::string> highlightPictures(vel::DisplayObject& animation, int state) {
    animation.gotoAndStop(state);
    std::vector<std::string> out;
    if (const auto* kids = animation.stateChildren())
        for (const auto& c : *kids) out.push_back(c->picture() ? c->picture()->image : "");
    return out;
}

// The screen is built from its definition: each reel at rest on any stop shows on the pay line the
// symbol the rules pay for that stop (or the one the rules count it as on that reel), and the
// highlight of every value the rules can evaluate shows that value's symbol in the machine's frame.
TEST_P(Catalogue, ShowsTheDefinitionsSymbolsOnTheReelsAndTheHighlights) {
    open(GetParam());
    const vel::MachineDefinition& d = s->definition();
    EXPECT_EQ(s->name(), std::string(d.screen));
    const std::string art = "machines/" + std::string(d.artFolder()) + "/";
    for (int reel = 1; reel <= 3; ++reel) {
        EXPECT_EQ(s->ui().reels[reel - 1]->numChildren(), size_t(d.topStop + 1)) << "reel " << reel;
        for (int stop = 0; stop <= d.topStop; ++stop) {
            std::string paid(d.symbolName(reel, stop));
            for (const vel::StripPicture& p : d.stripPictures)
                if (p.reel == reel && p.stop == stop) paid = p.symbol;
            EXPECT_EQ(symbolOnPayLine(*s, reel, stop), art + paid + ".svg")
                << d.screen << " reel " << reel << " stop " << stop;
        }
        vel::DisplayObject& a = *s->ui().animation[reel - 1];
        EXPECT_EQ(a.stateLabel(int(a.numStates())), "empty");
        ASSERT_EQ(a.numStates(), d.highlightStates(reel).size() + 1);
        for (size_t v = 0; v < d.highlightStates(reel).size(); ++v) {
            const std::vector<std::string> shown = highlightPictures(a, int(v + 1));
            ASSERT_EQ(shown.size(), 2u) << "state " << v + 1;
            EXPECT_EQ(shown[0], art + "symbolHighlight.svg");
            // A whole stop's highlight shows the symbol paid there, unless the machine's rules
            // evaluate values of their own (then state v + 1 is value v's symbol).
            if (d.highlightSymbols.empty())
                EXPECT_EQ(shown[1], art + std::string(d.symbolName(reel, int(v))) + ".svg") << "reel " << reel;
            else
                EXPECT_EQ(shown[1], art + std::string(d.highlightSymbols[v]) + ".svg") << "reel " << reel;
        }
        EXPECT_TRUE(highlightPictures(a, int(a.numStates())).empty());
    }
}

// Each machine of the catalogue opens with its reels resting on stops of the definition's geometry
// (y = B - 200 x stop, the layout's choice), and the line they show pays nothing and holds no wild,
// wheel or three of a kind: a machine never opens on what looks like a jackpot.
struct RestLine : CatalogueFixture, ::testing::WithParamInterface<int> {};
TEST_P(RestLine, PaysNothingAndLooksLikeNoJackpot) {
    open(GetParam());
    const vel::MachineDefinition& d = s->definition();
    vel::Stops rest{};
    std::vector<std::string> shown;
    for (int reel = 1; reel <= 3; ++reel) {
        const double stop = (d.baseOffset - s->ui().reels[reel - 1]->y) / 200;
        EXPECT_EQ(std::fmod(stop * 2, 1.0), 0) << "reel " << reel << " rests between stops";
        EXPECT_GE(stop, 0);
        EXPECT_LE(stop, d.topStop);
        rest[size_t(reel - 1)] = stop;
        const std::string sym(d.symbolName(reel, stop));
        for (const char* wild : {"jackpot", "secondWild", "double", "spinWheel"})
            EXPECT_NE(sym, wild) << "reel " << reel;
        shown.push_back(sym);
    }
    EXPECT_EQ(d.evaluate(d, rest).pay, 0) << "the rest line pays";
    EXPECT_FALSE(!shown[0].empty() && shown[0] == shown[1] && shown[1] == shown[2]) << "three of a kind at rest";
}
INSTANTIATE_TEST_SUITE_P(Catalogue, RestLine, ::testing::ValuesIn(catalogueNumbers()));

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
            double sx, sy;
            c->stageCentre(sx, sy);
            double dist = std::hypot(sx - w->x, sy - (w->y - 135));
            if (dist < bestDist) bestDist = dist, best = c.get();
        }
        ASSERT_NE(best, nullptr);
        EXPECT_LT(bestDist, 20) << "segment " << seg;
        EXPECT_EQ(best->text(), vel::formatNumber(s->wheelPrizes()[size_t(seg)]) + "X") << "segment " << seg;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Catalogue, ::testing::ValuesIn(catalogueNumbers()));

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
INSTANTIATE_TEST_SUITE_P(Catalogue, LobbyButton, ::testing::ValuesIn(catalogueNumbers()));

TEST_F(CatalogueFixture, FactoryBuildsTheSharedScreenWithNudgesWhereTheDefinitionHasThem) {
    open(catalogueNumbers().front());
    for (const vel::CatalogueEntry& row : vel::catalogue()) {
        auto screen = makeMachineScreen(*host, row.number());
        ASSERT_NE(screen, nullptr) << row.number();
        EXPECT_EQ(screen->name(), std::string(row.definition->screen));
        EXPECT_EQ(&screen->definition(), row.definition);
        EXPECT_EQ(dynamic_cast<nudgeScreen*>(screen.get()) != nullptr, row.definition->hasNudges);
    }
    for (int n : {-1, 0, numberNotInCatalogue()}) EXPECT_EQ(makeMachineScreen(*host, n), nullptr) << n;
}

// ---- spin sounds --------------------------------------------------------------------------------

// Each machine's sound and whether reel 3 cuts it are the definition's (the machines' own values are
// checked in tests/machines/PayTableTest.cpp).
struct SpinSound : CatalogueFixture, ::testing::WithParamInterface<int> {};
TEST_P(SpinSound, PlaysAndIsCutAtReelThreeWhereTheMachineSaysSo) {
    open(GetParam());
    const std::string sound(s->definition().spinSound);
    const bool cut = s->definition().cutSpinSoundAtReel3;
    queueStops({2, 1.5, 2});
    h.log().take("sound");
    press(s->ui().buttonCont.spinBtn);
    EXPECT_TRUE(has(sounds(), "play " + sound));
    h.advance(1499);
    EXPECT_FALSE(has(sounds(), "stop " + sound));
    h.advance(1);  // reel 3 stops: the cut comes before the landing sound
    auto atStop = sounds();
    auto stop = std::find(atStop.begin(), atStop.end(), "stop " + sound);
    EXPECT_EQ(stop != atStop.end(), cut);
    if (cut) EXPECT_NE(std::find(stop, atStop.end(), "play reelStopSnd"), atStop.end());
}
INSTANTIATE_TEST_SUITE_P(Catalogue, SpinSound, ::testing::ValuesIn(catalogueNumbers()));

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
TEST_P(NoLogs, OtherCatalogueMachinesWriteNoLogsAndMeasureTheirRatio) {
    open(GetParam());
    queueStops({0, 0, 0});
    press(s->ui().buttonCont.spinBtn);
    h.advance(7000);
    EXPECT_EQ(s->ui().logs->text(), "");
    EXPECT_DOUBLE_EQ(s->aspectRatio(), s->definition().invertedAspect ? vel::kStageHeight / vel::kStageWidth
                                                                      : vel::kStageWidth / vel::kStageHeight);
}
INSTANTIATE_TEST_SUITE_P(Catalogue, NoLogs, ::testing::ValuesIn(catalogueNumbersWhere([](const auto& d) {
                             return !d.logsAtReelStops && !d.logsAtEvaluation;
                         })));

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
INSTANTIATE_TEST_SUITE_P(Catalogue, JackpotCut, ::testing::ValuesIn(catalogueNumbersWhere([](const auto& d) {
                             return d.cutsJackpotAnimationOnSpin;
                         })));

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

}  // namespace
