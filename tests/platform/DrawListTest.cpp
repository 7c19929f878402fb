#include <vector>

#include "Fixture.h"

using namespace vel;
using vel::test::RuntimeTest;

namespace {
std::vector<std::string> names(const DrawList& l) {
    std::vector<std::string> out;
    for (auto& c : l.commands) {
        std::string kind = c.kind == DrawCommand::PushClip ? "push:" : c.kind == DrawCommand::PopClip ? "pop:" : "";
        out.push_back(kind + c.source->name());
    }
    return out;
}
}  // namespace

TEST_F(RuntimeTest, DrawListFollowsDrawingOrderAndSkipsWhatCannotBeSeen) {
    auto& a = box("a");
    auto& g = group("g");
    g.alpha = 0.5;
    g.x = 10;
    auto& b = box("b", 5, 0, &g);
    b.alpha = 0.5;
    auto& hidden = box("hidden", 0, 0, &g);
    hidden.visible = false;
    auto& clear = box("clear", 0, 0, &g);
    clear.alpha = 0;
    auto& t = group("t");
    t.setText("hello");
    const DrawList& l = rt.drawList();
    EXPECT_EQ(names(l), (std::vector<std::string>{"a", "b", "t"}));
    EXPECT_EQ(l.commands[1].alpha, 0.25);
    EXPECT_EQ(l.commands[1].m.tx, 15);
    EXPECT_EQ(l.commands[2].kind, DrawCommand::Text);
    EXPECT_EQ(l.commands[2].ref, "hello");
    (void)a;
}

TEST_F(RuntimeTest, TintsCompose) {
    auto& g = group("g");
    g.tint = ColorTransform{0.5, 0.5, 0.5, 10, 20, 30};
    auto& b = box("b", 0, 0, &g);
    b.tint = ColorTransform{0, 0, 0, 100, 100, 100};
    const DrawList& l = rt.drawList();
    ASSERT_EQ(l.commands.size(), 1u);
    // inner first (to 100), then outer: 100 * 0.5 + 10.
    EXPECT_EQ(l.commands[0].tint, (ColorTransform{0, 0, 0, 60, 70, 80}));
}

TEST_F(RuntimeTest, WrapWindowRepeatsTheStripWhereItMeetsTheWindow) {
    // A reel: strip of 5 symbols at 200 px pitch (1000 high), window y 65..555.
    auto& reel = group("reel1");
    for (int k = 0; k < 5; ++k)
        box("sym" + std::to_string(k), 0, 200.0 * k, &reel).setShape(ShapeContent{ShapeContent::Rect, 200, 200});
    reel.setWrapWindow(Rect{0, 65, 200, 490});
    reel.y = 235 - 200 * 4;  // stop 4: the strip starts above the window
    const DrawList& l = rt.drawList();
    ASSERT_GE(l.commands.size(), 3u);
    EXPECT_EQ(l.commands.front().kind, DrawCommand::PushClip);
    EXPECT_EQ(l.commands.front().height, 490);
    EXPECT_EQ(l.commands.back().kind, DrawCommand::PopClip);
    // Every symbol drawn lands on the window, and the window is covered from top to bottom.
    double top = 1e9, bottom = -1e9;
    for (auto& c : l.commands) {
        if (c.kind != DrawCommand::Shape) continue;
        double y0 = c.m.ty, y1 = c.m.ty + 200;
        EXPECT_GT(y1, 65);
        EXPECT_LT(y0, 555);
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
    }
    EXPECT_LE(top, 65);
    EXPECT_GE(bottom, 555);
    // Symbol 4 sits on the line at y = 235 in the first copy; the strip wraps, so symbol 0 follows below.
    bool sym4 = false, sym0Below = false;
    for (auto& c : l.commands) {
        if (c.source->name() == "sym4" && c.m.ty == 235) sym4 = true;
        if (c.source->name() == "sym0" && c.m.ty == 435) sym0Below = true;
    }
    EXPECT_TRUE(sym4);
    EXPECT_TRUE(sym0Below);
}

TEST_F(RuntimeTest, CachedClipCarriesItsRepaintVersion) {
    auto& chart = box("chart");
    chart.setClipWindow(Rect{0, 0, 50, 50}, true);
    uint64_t v0 = rt.drawList().commands.front().version;
    EXPECT_TRUE(rt.drawList().commands.front().cached);
    EXPECT_EQ(rt.drawList().commands.front().version, v0);
    chart.repaint();
    EXPECT_EQ(rt.drawList().commands.front().version, v0 + 1);
    EXPECT_EQ(names(rt.drawList()), (std::vector<std::string>{"push:chart", "chart", "pop:chart"}));
}

TEST_F(RuntimeTest, SteadyFramesReuseTheCommandStorage) {
    for (int i = 0; i < 50; ++i) {
        auto& b = box("b" + std::to_string(i), i, 0);
        b.setPicture(PictureContent{"machines/a-rather-long-picture-path-name.svg", 10, 10});
    }
    const DrawList& first = rt.drawList();
    const DrawCommand* data = first.commands.data();
    const char* ref = first.commands[10].ref.data();
    const DrawList& again = rt.drawList();
    EXPECT_EQ(again.commands.data(), data);
    EXPECT_EQ(again.commands[10].ref.data(), ref);  // the string kept its buffer
    EXPECT_EQ(again.commands.size(), 50u);
}

namespace {
// Widths of 10 units per character at size 20, whatever the font: the backend's measurement.
struct TenPerChar : TextMetrics {
    int calls = 0;
    double lineWidth(const std::string&, double size, bool, const std::string& line) override {
        ++calls;
        return double(line.size()) * 10 * size / 20;
    }
};
}  // namespace

// A text wider than its box is drawn smaller about its alignment's anchor, so it stays whole inside
// the box; a text that fits, or has no box, is drawn as it is.
TEST_F(RuntimeTest, TextsWiderThanTheirBoxShrinkToFitAboutTheirAnchor) {
    struct Case {
        const char* text;
        TextAlign align;
        double scale;    // expected
        double anchorX;  // stage x that stays put: the box's left, centre or right
    };
    const Case cases[] = {
        {"12345", TextAlign::Center, 1, 250},  // 50 wide in a 100 box
        {"999,999,999,999,999", TextAlign::Center, 100.0 / 190 * 0.94, 250},
        {"999,999,999,999,999", TextAlign::Left, 100.0 / 190 * 0.94, 200},
        {"999,999,999,999,999", TextAlign::Right, 100.0 / 190 * 0.94, 300},
        {"short\nmuch longer line", TextAlign::Center, 100.0 / 160 * 0.94, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DisplayObject& t = group(std::string("t") + c.text);
        t.x = 200;
        t.y = 50;
        TextContent tc;
        tc.text = c.text;
        tc.size = 20;
        tc.align = c.align;
        tc.width = 100;
        tc.height = 30;
        t.setTextContent(tc);
        TenPerChar metrics;
        DrawList l;
        buildDrawList(rt.stage(), l, &metrics);
        ASSERT_EQ(l.commands.size(), 1u);
        const DrawCommand& cmd = l.commands[0];
        EXPECT_GT(metrics.calls, 0);
        EXPECT_NEAR(cmd.m.a, c.scale, 1e-9);
        EXPECT_NEAR(cmd.m.d, c.scale, 1e-9);
        // The drawn box (its width in stage units) is the layout's box, and the anchor is where it was.
        EXPECT_NEAR(cmd.width * cmd.m.a, 100, 1e-9);
        double ax = c.align == TextAlign::Left     ? cmd.x
                    : c.align == TextAlign::Center ? cmd.x + cmd.width / 2
                                                   : cmd.x + cmd.width;
        double sx, sy;
        cmd.m.apply(ax, cmd.y, sx, sy);
        EXPECT_NEAR(sx, c.anchorX, 1e-9);
        t.removeFromParent();
    }
}

// Without the backend's metrics the per-character estimate decides; a text without a box never shrinks.
TEST_F(RuntimeTest, TextFitFallsBackToTheEstimateAndNeedsABox) {
    TextContent t;
    t.text = "1234567890";
    t.size = 20;  // 10 x 11 units estimated
    t.width = 55;
    EXPECT_NEAR(textFitScale(t, nullptr), 0.5 * 0.94, 1e-9);
    t.width = 0;
    EXPECT_EQ(textFitScale(t, nullptr), 1);
    t.width = 110;
    EXPECT_EQ(textFitScale(t, nullptr), 1);
}
