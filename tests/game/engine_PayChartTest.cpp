// The pay charts: one per machine from buttonCont.settingBtn, closed by closeBtn; every line of
// every chart equals the definition's pay line and the exact sheet's chance; the drag's dead zone,
// rubber band and throw; the bitmap mode per chart.
#include "engine/PayChart.h"
#include "engine_Fixture.h"
#include "machines/ExactSheet.h"
#include "machines/PayLineText.h"
#include "platform/Runtime.h"

namespace {

struct ChartFixture : MachineFixture {
    PayChart* chart() { return static_cast<PayChart*>(s->payChart()); }
    void press(vel::DisplayObject* e) {
        vel::PointerEvent ev;
        h.runtime().runEvent([&] { e->onClick(ev); });
    }
    void openChart(int machine) {
        open(machine, 5000, 30);
        press(s->ui().buttonCont.settingBtn);
        ASSERT_NE(chart(), nullptr);
    }
    // Pointer events at x = 800 (inside the window), y in stage units.
    void down(double y) { h.runtime().pointerDown(800, y); }
    void move(double y) { h.runtime().pointerMove(800, y); }
    void up(double y) { h.runtime().pointerUp(800, y); }
};

TEST_F(ChartFixture, EveryLineOfEveryChartIsTheDefinitionsPayLineWithItsExactChance) {
    for (const vel::MachineDefinition* m : vel::allMachines()) {
        SCOPED_TRACE(std::string(m->name));
        vel::Harness local{fakeHostRoot};
        local.start();
        auto* fake = static_cast<FakeHost*>(&local.root());
        auto screen = makeMachineScreen(*fake, m->number);
        MachineScreen* ms = screen.get();
        local.runtime().runEvent([&] { fake->addChild(std::move(screen)); });
        local.runtime().runEvent([&] { ms->openPayChart(); });
        auto* c = static_cast<PayChart*>(ms->payChart());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name(), m->paychart);

        std::vector<double> chance = vel::lineChances(*m);
        size_t row = 0;
        for (size_t i = 0; i < m->lines.size(); ++i) {
            const vel::PayLine& l = m->lines[i];
            if (l.pay <= 0) continue;
            ASSERT_LT(row, c->iconHolder->numChildren());
            const vel::DisplayObject* r = c->iconHolder->childAt(row++);
            EXPECT_EQ(r->find("label").text(), vel::showPayLine(*m, l).text) << l.id;
            EXPECT_EQ(r->find("pay").text(), "x " + MachineScreen::formatNumber(l.pay));
            EXPECT_EQ(r->find("chance").text(), payChartChanceText(chance[i])) << l.id;
            // A line the machine can pay is drawn with a chance; each chance is a real one.
            EXPECT_GT(chance[i], 0) << l.id;
            EXPECT_LT(chance[i], 1) << l.id;
        }
        // Then the machine as a whole, from the same enumeration.
        ASSERT_EQ(row + 1, c->iconHolder->numChildren());
        const vel::DisplayObject* last = c->iconHolder->childAt(row);
        EXPECT_EQ(last->name(), "returnRow");
        const vel::MachineReturn ret = vel::machineReturn(*m);
        EXPECT_EQ(last->find("return").text(), payChartReturnText(ret));
        EXPECT_EQ(last->find("rates").text(), payChartRatesText(ret));
        EXPECT_DOUBLE_EQ(last->y, c->iconHolder->childAt(row - 1)->y + PayChart::kRowHeight);
    }
}

TEST(PayChartTexts, TheReturnRowReadsTheSheet) {
    // Machine One's sheet: return 3.160012 per bet, a win 1 in 2.74174, the wheel 1 in 23.7078.
    const vel::MachineReturn one = vel::machineReturn(*vel::machineByName("one"));
    EXPECT_EQ(payChartReturnText(one), "Return to player 316.00 %");
    EXPECT_EQ(payChartRatesText(one), "a win every 2.7 spins \u00b7 bonus wheel 1 in 24");
    // Machine Five's wheel: 5.2575 %, 1 in 19.
    EXPECT_EQ(payChartRatesText(vel::machineReturn(*vel::machineByName("five"))),
              "a win every 5.6 spins \u00b7 bonus wheel 1 in 19");
    vel::MachineReturn none;
    EXPECT_EQ(payChartRatesText(none), "no winning line \u00b7 bonus wheel never");
    EXPECT_EQ(payChartReturnText(none), "Return to player 0.00 %");
}

TEST(PayChartTexts, ChancesReadAsOneInN) {
    EXPECT_EQ(payChartChanceText(0.5), "1 in 2");
    EXPECT_EQ(payChartChanceText(1.0 / 12345.4), "1 in 12,345");
    EXPECT_EQ(payChartChanceText(0.9), "1 in 1");
    EXPECT_EQ(payChartChanceText(0), "never");
    EXPECT_EQ(payChartPayText(1500), "x 1,500");
}

TEST(PayChartLines, TheChancesAddUpToTheSheetsHitFrequency) {
    // The lines a chart lists are every way a spin pays: their chances sum to the chance of a win.
    for (const vel::MachineDefinition* m : vel::allMachines()) {
        vel::LandedDistribution d = vel::landedDistribution(*m);
        vel::OutcomeTable t = vel::outcomeTable(*m);
        double hit = 0;
        for (size_t i = 0; i < d.p.size(); ++i)
            if (t.cells[i].pay > 0) hit += d.p[i];
        double sum = 0;
        for (const PayChartLine& l : payChartLines(*m)) sum += l.chance;
        EXPECT_NEAR(sum, hit, 1e-12) << m->name;
    }
}

TEST_F(ChartFixture, TheButtonOpensOneChartAndCloseBtnRemovesIt) {
    openChart(4);
    auto* first = chart();
    press(s->ui().buttonCont.settingBtn);
    EXPECT_EQ(chart(), first);
    size_t charts = 0;
    for (const auto& c : s->children()) charts += c->name() == "gameFourPaychart";
    EXPECT_EQ(charts, 1u);
    press(chart()->closeBtn);
    h.advance(20);
    EXPECT_EQ(s->payChart(), nullptr);
    EXPECT_EQ(s->tryFind("gameFourPaychart"), nullptr);
    press(s->ui().buttonCont.settingBtn);
    EXPECT_NE(chart(), nullptr);
}

TEST_F(ChartFixture, TheDeadZoneIsFifteenPixelsFromWhereTheContentIs) {
    openChart(1);
    down(600);
    uint64_t redraws = h.runtime().redrawRequests();
    move(600 - 15);
    EXPECT_EQ(chart()->contentY(), 350);
    EXPECT_EQ(h.runtime().redrawRequests(), redraws);
    move(600 + 15);
    EXPECT_EQ(chart()->contentY(), 350);
    move(600 - 16);
    EXPECT_EQ(chart()->contentY(), 334);
    EXPECT_EQ(h.runtime().redrawRequests(), redraws + 1);  // drawn at once, not at the next frame
    // Measured from the content's new place: 15 more is still nothing, 31 more moves.
    move(600 - 31);
    EXPECT_EQ(chart()->contentY(), 334);
    move(600 - 50);
    EXPECT_EQ(chart()->contentY(), 300);
    up(550);
}

TEST_F(ChartFixture, PulledPastTheTopItMovesHalfAsFarAndComesBackToItsLimit) {
    openChart(1);
    down(500);
    move(600);  // wanted y 450
    EXPECT_EQ(chart()->contentY(), 400);
    up(600);
    h.advance(12000);
    EXPECT_EQ(chart()->contentY(), 350);
    EXPECT_FALSE(chart()->iconHolder->hasTweens());
}

TEST_F(ChartFixture, PulledPastTheBottomItRubberBandsAndAFlingRestsWithinTheLimits) {
    openChart(9);
    down(800);
    double bottom = 350 - chart()->overlap();  // taken at the press
    ASSERT_EQ(chart()->overlap(), 160.0 * double(chart()->iconHolder->numChildren()) - 490);
    h.advance(16);
    for (int i = 1; i <= 20; ++i) {
        move(800 - 1000.0 * i);
        h.advance(16);
    }
    double wanted = 350 - 20000;  // the finger moved 20,000 up from where it pressed
    ASSERT_LT(wanted, bottom);
    EXPECT_DOUBLE_EQ(chart()->contentY(), (wanted + bottom) / 2);
    up(0);
    h.advance(12000);
    EXPECT_DOUBLE_EQ(chart()->contentY(), bottom);
    // A quick fling from the middle: fast, yet always at rest within the limits.
    down(700);
    move(600);
    h.advance(20);
    move(300);
    h.advance(20);
    up(300);
    for (int i = 0; i < 1200; ++i) {
        h.advance(10);
        ASSERT_GE(chart()->contentY(), bottom - 1000);  // past a limit by a little at most
    }
    EXPECT_GE(chart()->contentY(), bottom);
    EXPECT_LE(chart()->contentY(), 350);
    EXPECT_FALSE(chart()->iconHolder->hasTweens());
}

TEST_F(ChartFixture, APressDuringAThrowStopsItWhereItIs) {
    openChart(5);
    down(800);
    move(700);
    h.advance(60);
    move(400);
    h.advance(10);
    up(400);
    h.advance(200);
    ASSERT_TRUE(chart()->iconHolder->hasTweens());
    double y = chart()->contentY();
    down(500);
    EXPECT_FALSE(chart()->iconHolder->hasTweens());
    h.advance(500);
    EXPECT_EQ(chart()->contentY(), y);
    // Released without a move: velocity 0, it stays.
    up(500);
    h.advance(11000);
    EXPECT_DOUBLE_EQ(chart()->contentY(), y);
}

TEST_F(ChartFixture, AContentNoTallerThanTheWindowHasNoOverlapAndReturnsToTheTop) {
    openChart(1);
    // Leave two rows: 320 px of content.
    while (chart()->iconHolder->numChildren() > 2) chart()->iconHolder->removeChild(chart()->iconHolder->childAt(2));
    down(500);
    EXPECT_EQ(chart()->overlap(), 0);
    move(300);  // wanted 150: below the bottom limit 350 by 200
    EXPECT_EQ(chart()->contentY(), 250);
    move(700);  // wanted 550
    EXPECT_EQ(chart()->contentY(), 450);
    up(700);
    h.advance(12000);
    EXPECT_EQ(chart()->contentY(), 350);
}

TEST_F(ChartFixture, APressOutsideTheWindowStartsNoDrag) {
    openChart(1);
    h.runtime().pointerDown(800, 300);
    EXPECT_FALSE(chart()->dragging());
    h.runtime().pointerMove(800, 200);
    h.runtime().pointerUp(800, 200);
    EXPECT_EQ(chart()->contentY(), 350);
}

// Every chart leaves its cached-picture mode as its definition says: at the press, at the end of
// the throw, or never; the drag repaints the window either way.
struct ChartBitmap : ChartFixture, ::testing::WithParamInterface<int> {};
TEST_P(ChartBitmap, BitmapModeLeavesPerTheChartsRule) {
    openChart(GetParam());
    const vel::PayChartBitmap rule = s->definition().payChartBitmap;
    EXPECT_TRUE(chart()->bitmapMode());
    uint64_t repaints = chart()->window->repaintCount();
    down(700);
    EXPECT_EQ(chart()->bitmapMode(), !rule.offOnPress);
    move(600);
    EXPECT_GT(chart()->window->repaintCount(), repaints);
    up(600);
    h.advance(12000);
    EXPECT_EQ(chart()->bitmapMode(), !(rule.offOnPress || rule.offAtThrowEnd));
}
INSTANTIATE_TEST_SUITE_P(Charts, ChartBitmap, ::testing::ValuesIn(catalogueNumbers()));

}  // namespace
