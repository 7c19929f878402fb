// The decorative effects on virtual time: the sheen's sweep, the glow source's particles and their
// animations, the burst, particles without time to fly, input, the random sources, and a glow
// source that is not on display.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "effects/Effects.h"
#include "effects/glaze.h"
#include "effects/glowContainer.h"
#include "effects/iconburst.h"
#include "platform/Runtime.h"

using namespace vel;

namespace {

constexpr double kFrame = 1000.0 / 60;

// The easings the expected values are built from. Halfway, this one has covered 0.75 of the way
// and the one below 0.96875.
double quadOut(double p) { return 1 - (1 - p) * (1 - p); }
double strongOut(double p) { return 1 - std::pow(1 - p, 5); }

struct EffectsTest : ::testing::Test {
    Runtime rt{Services{}, VELMORA_ASSETS_DIR, 3};
    EffectsTest() { registerEffects(rt); }

    // Queued values are drawn first and in order, so each list must follow the order in which the
    // effect draws. Once the queue is empty, the source goes on with its own values.
    void decorative(std::initializer_list<double> rs) {
        for (double r : rs) rt.decorative().queue(r);
    }
    // To just past ms, so that whatever is due at ms (timers, then the frame) has run.
    void at(double ms) { rt.advance(ms - rt.now() + 1e-7); }
    // Moves to the next whole frame: from 1000 ms, which is frame 60, to frame 61 at about 1016.67
    // ms. The 1e-6 keeps a quotient that rounds to just under 60 from counting as frame 59, which
    // would land on the same frame again.
    void frame() { at((std::floor(rt.now() / kFrame + 1e-6) + 1) * kFrame); }
    DisplayObject& group(const std::string& name, DisplayObject* parent = nullptr) {
        return *(parent ? parent : &rt.stage())->addChild(std::make_unique<DisplayObject>(rt, name));
    }
    DisplayObject& demo() { return *rt.stage().addChild(rt.loadLayout("effectsDemo")); }
    // Counts direct children only, by their dynamic type, so glows and coins under one source can
    // be told apart.
    template <class T> static size_t count(const DisplayObject& parent) {
        size_t n = 0;
        for (auto& c : parent.children()) n += dynamic_cast<const T*>(c.get()) != nullptr;
        return n;
    }
};

}  // namespace

TEST_F(EffectsTest, DemoLayoutPlacesEveryKind) {
    auto& screen = demo();
    EXPECT_NE(dynamic_cast<glaze*>(&screen.find("logoGlaze")), nullptr);
    EXPECT_NE(dynamic_cast<glaze*>(&screen.find("tileGlaze")), nullptr);
    EXPECT_NE(dynamic_cast<glowContainer*>(&screen.find("glowContainer")), nullptr);
    EXPECT_NE(dynamic_cast<iconburst*>(&screen.find("iconburst")), nullptr);
    EXPECT_EQ(screen.find("iconburst").x, 1150);  // the layout's keys apply
    EXPECT_TRUE(screen.find("tileGlaze").clipWindow().has_value());

    // A runtime whose game never registered the effects cannot load a layout that places them.
    Runtime bare{Services{}, VELMORA_ASSETS_DIR, 3};
    EXPECT_THROW(bare.loadLayout("effectsDemo"), LayoutError);
}

TEST_F(EffectsTest, SheenSweepsToItsEndAndStartsAgainFromItsLaidOutPosition) {
    auto& inside = demo().find("tileGlaze.glazeInside");  // laid out at x = -200
    // The sheen moves evenly from -200 to its end in 7000 ms, so at 3500 ms it has covered half
    // the span. One frame before the end it is short by the share kFrame / 7000; at 7000 ms it is
    // back at -200. The late case would show any drift that builds up over repeated sweeps.
    const double span = glaze::kEndX + 200;
    struct Case {
        double ms, x;
    } cases[] = {
        {0, -200},
        {3500, -200 + span / 2},
        {7000 - kFrame, -200 + span * (1 - kFrame / 7000)},
        {7000, -200},  // the second sweep begins
        {10500, -200 + span / 2},
        {70000, -200},  // the tenth
    };
    for (const Case& c : cases) {
        at(c.ms);
        EXPECT_NEAR(inside.x, c.x, 1e-6) << "at " << c.ms << " ms";
    }
}

TEST_F(EffectsTest, GlazeWithoutItsSheenIsALayoutError) {
    // The kind's own check names the screen and the element when a glaze has no glazeInside.
    try {
        // Built by hand, with no layout to load it, so the test calls the layout hook itself; that
        // is where the check for the missing child throws.
        auto e = std::make_unique<glaze>(rt, "bare");
        rt.stage().addChild(std::move(e))->onLayoutBuilt();
        FAIL() << "no error";
    } catch (const LayoutError& e) {
        EXPECT_NE(std::string(e.what()).find("glazeInside"), std::string::npos) << e.what();
    }
}

// Each glow takes four queued values and the coin one, so the nine values are used up exactly at
// 500 ms, which the pending count confirms. By 999 ms there have been glows at 200, 400, 600 and
// 800 ms and one coin; both kinds are next due at 1000 ms.
TEST_F(EffectsTest, GlowSourceReleasesAGlowEvery200msAndACoinEvery500ms) {
    auto& source = *rt.stage().add(std::make_unique<glowContainer>(rt, "glows"));
    source.y = 960;
    // The glow at 200 ms: x, scale, rise time, brightness; the glow at 400 ms; the coin at 500 ms: x.
    decorative({0.25, 0.5, 0.5, 0.8, 0.75, 0.1, 0.2, 0.3, 0.5});
    at(199);
    EXPECT_EQ(source.numChildren(), 0u);
    at(200);
    ASSERT_EQ(source.numChildren(), 1u);
    auto* glow = dynamic_cast<whiteGlow*>(source.childAt(0));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->x, 0.25 * kStageWidth);
    EXPECT_EQ(glow->y, 0);
    EXPECT_EQ(glow->scaleX, 0.5);
    EXPECT_EQ(glow->scaleY, 0.5);
    EXPECT_EQ(glow->alpha, 0);
    EXPECT_FALSE(glow->input);
    at(500);
    ASSERT_EQ(source.numChildren(), 3u);
    EXPECT_EQ(source.childAt(1)->x, 0.75 * kStageWidth);
    EXPECT_EQ(source.childAt(1)->scaleX, 0.1);
    auto* coin = dynamic_cast<coinForAnim*>(source.childAt(2));
    ASSERT_NE(coin, nullptr);
    // The queued 0.5 lands in the middle of a band 400 wide that starts at 654: 854.
    EXPECT_EQ(coin->x, 654 + 0.5 * 400);
    EXPECT_EQ(coin->y, -104);
    EXPECT_EQ(rt.decorative().pending(), 0u);
    at(999);
    EXPECT_EQ(count<whiteGlow>(source), 4u);
    EXPECT_EQ(count<coinForAnim>(source), 1u);
}

TEST_F(EffectsTest, GlowFadesInAndOutOverFourSecondsWhileItRisesThenLeaves) {
    auto& holder = group("holder");
    decorative({0.4, 0.5, 0.8});  // scale 0.4, rise over 7 + 0.5 x 3 = 8.5 s, brightness 0.8
    auto& glow = *holder.add(std::make_unique<whiteGlow>(rt));
    // The glow destroys itself at the end of its rise, so its lifetime is watched and tested
    // before the reference is read.
    auto alive = glow.lifetime();
    auto rise = [](double ms) { return -1300 * quadOut(ms / 8500); };
    // The fade out is the fade in played backwards: 1000 and 3000 ms both give 0.8 x 0.75 = 0.6,
    // where a fresh ease-out down to 0 would give 0.2 at 3000 ms. From 4000 ms the glow is
    // invisible but stays a child until its rise ends at 8500 ms.
    struct Case {
        double ms, alpha;
    } cases[] = {
        {0, 0},    {1000, 0.8 * quadOut(0.5)}, {2000, 0.8}, {3000, 0.8 * quadOut(0.5)}, {4000, 0},
        {4250, 0}, {8500 - kFrame, 0},
    };
    for (const Case& c : cases) {
        at(c.ms);
        ASSERT_FALSE(alive.expired()) << "at " << c.ms << " ms";
        EXPECT_NEAR(glow.alpha, c.alpha, 1e-9) << "at " << c.ms << " ms";
        EXPECT_NEAR(glow.y, rise(c.ms), 1e-9) << "at " << c.ms << " ms";
        EXPECT_EQ(glow.scaleX, 0.4);
    }
    EXPECT_NEAR(rise(4250), -975, 1e-9);
    at(8500);
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(holder.numChildren(), 0u);
    EXPECT_EQ(rt.tweenCount(), 0u);
}

TEST_F(EffectsTest, CoinHopsUpAndBackThenLeavesAfter2400ms) {
    auto& holder = group("holder");
    auto made = std::make_unique<coinForAnim>(rt);
    // The height at which the glow source releases its coins; here the coin is made alone, so the
    // test sets it.
    made->y = -104;
    auto& coin = *holder.add(std::move(made));
    auto alive = coin.lifetime();
    struct Case {
        double ms, y;
    } cases[] = {{0, -104}, {600, -104 - 70 * 0.75}, {1200, -174}, {1800, -104 - 70 * 0.75}};
    for (const Case& c : cases) {
        at(c.ms);
        EXPECT_NEAR(coin.y, c.y, 1e-9) << "at " << c.ms << " ms";
    }
    at(2400 - kFrame);
    ASSERT_FALSE(alive.expired());
    // One frame before the end the coin is still about 1.93 above its start, hence the tolerance
    // of 2.
    EXPECT_NEAR(coin.y, -104, 2);
    at(2400);
    EXPECT_TRUE(alive.expired());
}

TEST_F(EffectsTest, BurstReleases300SparksEachTimeItComesOnDisplay) {
    auto& holder = group("holder");
    // Hiding the parent and not the burst checks that being on display depends on the ancestors
    // too.
    holder.visible = false;
    auto& burst = *holder.add(std::make_unique<iconburst>(rt, "burst"));
    EXPECT_FALSE(burst.input);
    at(1000);
    EXPECT_EQ(burst.numChildren(), 0u);  // on the stage but hidden: nothing yet

    holder.visible = true;
    frame();
    ASSERT_EQ(count<yellowGlow>(burst), 300u);
    for (auto& spark : burst.children()) {
        EXPECT_EQ(spark->x, 0);
        EXPECT_EQ(spark->y, 0);
        EXPECT_EQ(spark->scaleX, 1);
    }
    frame();
    EXPECT_LE(burst.numChildren(), 300u);  // staying on display does not burst again
    // A spark flies for its draw times 3 s, so a few with draws under about 0.0056 are gone after
    // one frame. The lower bound leaves room for them.
    EXPECT_GT(burst.numChildren(), 280u);
    rt.advance(3000);
    EXPECT_EQ(burst.numChildren(), 0u);  // every spark is gone within 3 s

    // Hidden for a frame and shown again: the second round.
    burst.visible = false;
    // The burst has to pass a frame off display before it can fire again, so this step cannot be
    // left out.
    frame();
    EXPECT_EQ(burst.numChildren(), 0u);
    burst.visible = true;
    frame();
    EXPECT_EQ(burst.numChildren(), 300u);
    rt.advance(3000);

    // Taken off the stage and put back: the third.
    auto kept = holder.removeChild(&burst);
    frame();
    holder.addChild(std::move(kept));
    frame();
    EXPECT_EQ(burst.numChildren(), 300u);

    // Destroyed with sparks in flight: nothing of it runs on.
    burst.removeFromParent();
    rt.advance(100);
    EXPECT_EQ(rt.tweenCount(), 0u);
}

TEST_F(EffectsTest, SparkFliesShrinkingToItsPointOfTheBoxThenLeaves) {
    auto& holder = group("holder");
    decorative({0.5, 0.6, 0.75, 0.25});  // 1.5 s, alpha 0.6, x -325 + 0.75 x 650, y -250 + 0.25 x 500
    auto& spark = *holder.add(std::make_unique<yellowGlow>(rt));
    auto alive = spark.lifetime();
    at(750);
    // At half of the 1.5 s, e is 0.96875: x is about 157.4 on its way to 162.5, the scale is
    // 0.03125 and alpha is 0.6125 on its way to 0.6.
    const double e = strongOut(0.5);
    EXPECT_NEAR(spark.x, 162.5 * e, 1e-9);
    EXPECT_NEAR(spark.y, -125 * e, 1e-9);
    EXPECT_NEAR(spark.scaleX, 1 - e, 1e-9);
    EXPECT_NEAR(spark.scaleY, 1 - e, 1e-9);
    EXPECT_NEAR(spark.alpha, 1 - 0.4 * e, 1e-9);
    at(1500 - kFrame);
    EXPECT_FALSE(alive.expired());
    at(1500);
    EXPECT_TRUE(alive.expired());
}

TEST_F(EffectsTest, SparkWithNoTimeToFlyTakesItsEndStateAndLeavesAtOnce) {
    auto& holder = group("holder");
    decorative({0, 0.6, 0.75, 0.25});
    std::weak_ptr<void> alive;
    // Inside an event a removed object is destroyed only when the event ends. That lets the test
    // read the end state of a spark that already has no parent, and find it expired afterwards.
    rt.runEvent([&] {
        auto* spark = holder.add(std::make_unique<yellowGlow>(rt));
        alive = spark->lifetime();
        EXPECT_EQ(spark->parent(), nullptr);
        EXPECT_EQ(spark->x, 162.5);
        EXPECT_EQ(spark->y, -125);
        EXPECT_EQ(spark->scaleX, 0);
        EXPECT_EQ(spark->scaleY, 0);
        EXPECT_EQ(spark->alpha, 0.6);
    });
    EXPECT_TRUE(alive.expired());

    // In a burst, outside any event: its first spark ends at once, the other 299 fly.
    decorative({0, 0.6, 0.75, 0.25});
    auto& burst = *holder.add(std::make_unique<iconburst>(rt, "burst"));
    EXPECT_EQ(burst.numChildren(), 299u);
    EXPECT_EQ(rt.tweenCount(), 299u);
}

TEST_F(EffectsTest, EffectsTakeNoInput) {
    auto& screen = demo();
    int clicks = 0;
    auto under = std::make_unique<DisplayObject>(rt, "under");
    under->setShape(ShapeContent{ShapeContent::Rect, kStageWidth, kStageHeight});
    under->onClick = [&](PointerEvent&) { ++clicks; };
    // At index 0 the button lies beneath everything else in the demo and covers the whole stage,
    // so any particle that took input would be hit in its place.
    DisplayObject* button = screen.addChildAt(std::move(under), 0);
    at(500);  // glows, coins and sparks are out
    auto& burst = screen.find("iconburst");
    auto& glows = screen.find("glowContainer");
    ASSERT_GT(burst.numChildren(), 100u);
    ASSERT_GT(glows.numChildren(), 0u);
    for (auto* holder : {&burst, &glows})
        for (auto& p : holder->children()) {
            double sx, sy;
            p->localToStage(p->pivotX, p->pivotY, sx, sy);
            // The button ends at the stage's edges, so particles beyond them prove nothing and are
            // skipped.
            if (sx < 0 || sy < 0 || sx > kStageWidth || sy > kStageHeight) continue;
            EXPECT_EQ(rt.hitTest(sx, sy), button) << p->name() << " at " << sx << ", " << sy;
        }
    // The same through real pointer events, at the burst's own x: the press and release must reach
    // the button as one click.
    rt.pointerDown(1150, 550);
    rt.pointerUp(1150, 550);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EffectsTest, EffectsDrawOnlyFromTheDecorativeSource) {
    // Built with the same arguments, so its sources give the same values as the other runtime's
    // until one of them is drawn from.
    Runtime twin{Services{}, VELMORA_ASSETS_DIR, 3};
    rt.rules().queue(0.123);
    auto& screen = demo();
    at(15000);
    auto& burst = screen.find("iconburst");
    // Hidden for a frame and shown again, so that a second burst is covered as well.
    burst.visible = false;
    frame();
    burst.visible = true;
    at(20000);
    EXPECT_NE(rt.decorative().next(), twin.decorative().next());  // the effects did draw
    EXPECT_EQ(rt.rules().next(), 0.123);                          // the queued rules value is still next
    EXPECT_EQ(rt.rules().next(), twin.rules().next());            // and nothing else was taken

    // Gone with its screen: no tween, timer or frame callback of an effect runs on.
    screen.removeFromParent();
    at(30000);
    EXPECT_EQ(rt.tweenCount(), 0u);
}

TEST_F(EffectsTest, GlowSourceOnDisplayKeepsBetween35And50GlowsAnd4Or5Coins) {
    auto& source = *rt.stage().add(std::make_unique<glowContainer>(rt, "glows"));
    // A glow lives 7 to 10 s and one comes every 200 ms, which gives 35 to 50 at a time; a coin
    // lives 2.4 s and one comes every 500 ms, which gives 4 or 5. Sampling starts at 10 s, when
    // the first glows can have reached the longest life.
    for (double t = 10000; t <= 60000; t += 250) {
        at(t);
        const size_t glows = count<whiteGlow>(source), coins = count<coinForAnim>(source);
        EXPECT_GE(glows, 35u) << "at " << t << " ms";
        EXPECT_LE(glows, 50u) << "at " << t << " ms";
        EXPECT_GE(coins, 4u) << "at " << t << " ms";
        EXPECT_LE(coins, 5u) << "at " << t << " ms";
    }
}

TEST_F(EffectsTest, GlowSourceNotOnDisplayPilesNothingUpOverAMinute) {
    enum Way { OffStage, Hidden, ParentHidden, ParentTransparent, StateNotShown, ShownThenHidden };
    for (Way way : {OffStage, Hidden, ParentHidden, ParentTransparent, StateNotShown, ShownThenHidden}) {
        SCOPED_TRACE(int(way));
        auto& holder = group("holder");
        auto made = std::make_unique<glowContainer>(rt, "glows");
        // Kept because ownership moves into the scene, in one case only when the source is shown.
        glowContainer* source = made.get();
        std::function<void()> show;
        // Each case builds a scene in which the source is not on display and leaves in show the
        // one step that puts it there. The lambda captures locals by reference, so it is good only
        // within this round of the loop.
        switch (way) {
        case OffStage: show = [&] { holder.addChild(std::move(made)); }; break;
        case Hidden:
        case ShownThenHidden:
            made->visible = false;
            holder.addChild(std::move(made));
            show = [&] { source->visible = true; };
            break;
        case ParentHidden:
            holder.visible = false;
            holder.addChild(std::move(made));
            show = [&] { holder.visible = true; };
            break;
        case ParentTransparent:
            holder.alpha = 0;
            holder.addChild(std::move(made));
            show = [&] { holder.alpha = 1; };
            break;
        case StateNotShown: {
            holder.addState("off", {});
            std::vector<std::unique_ptr<DisplayObject>> on;
            on.push_back(std::move(made));
            holder.addState("on", std::move(on));
            show = [&] { holder.gotoAndStop("on"); };
            break;
        }
        }
        if (way == ShownThenHidden) {
            show();
            rt.advance(5000);
            // By 5 s there have been 25 glows and none is old enough to leave, so there is
            // something to clear when the source is hidden.
            ASSERT_GT(source->numChildren(), 20u);
            source->visible = false;
        }
        rt.advance(60000);
        EXPECT_EQ(source->numChildren(), 0u);
        EXPECT_EQ(rt.tweenCount(), 0u);
        show();
        rt.advance(200);  // on display again: it releases at once
        // Exactly one: the time off display is not made up for. A source that caught up on the
        // minute would release 300 glows here.
        EXPECT_EQ(source->numChildren(), 1u);
        // The visible source would go on adding tweens and spoil the next round's count of zero,
        // so the scene goes and one more frame runs.
        holder.removeFromParent();
        rt.advance(kFrame);
    }
}
