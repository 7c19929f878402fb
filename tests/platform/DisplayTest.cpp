/*
 * Checks the display tree through the runtime: which element a point hits, how pointer events
 * travel, how elements are found by path, and how visual states, stage entry and bounds behave.
 * The tests build small trees with the fixture's box and group helpers, where a box is 100 by 100
 * units, then drive them with pointer calls or by advancing time. Drawing order, visibility and
 * transforms decide the hit element, and events start from it and climb to its ancestors. Time
 * moves only when a test advances it, so frame counts are exact.
 */
#include <string>
#include <vector>

#include "Fixture.h"

using namespace vel;
using vel::test::RuntimeTest;

// The boxes cover 0 to 100 and 50 to 150 on both axes, so (75, 75) lies in both and (25, 25) only
// in the lower one. Each step changes one property and asks again at the shared point.
TEST_F(RuntimeTest, HitTestHonoursDrawingOrderVisibilityAndInput) {
    auto& below = box("below", 0, 0);
    auto& above = box("above", 50, 50);
    EXPECT_EQ(rt.hitTest(75, 75), &above);  // later children are drawn above
    EXPECT_EQ(rt.hitTest(25, 25), &below);
    above.alpha = 0;
    EXPECT_EQ(rt.hitTest(75, 75), &above);  // invisible by alpha still takes taps
    above.visible = false;
    EXPECT_EQ(rt.hitTest(75, 75), &below);
    above.visible = true;
    above.input = false;
    EXPECT_EQ(rt.hitTest(75, 75), &below);  // input off passes the tap to what is below
    EXPECT_EQ(rt.hitTest(500, 500), nullptr);
    // Reordering alone must change the answer. The other box takes input again before the check,
    // so it loses only because it is now underneath.
    rt.stage().bringToFront(&below);
    above.input = true;
    EXPECT_EQ(rt.hitTest(75, 75), &below);
}

TEST_F(RuntimeTest, HiddenOrDisabledParentHidesItsSubtree) {
    auto& g = group("g");
    // The child inherits this offset and covers x 200 to 300 on the stage, so (250, 50) hits it
    // until the group is switched off. The child's own flags never change.
    g.x = 200;
    auto& child = box("child", 0, 0, &g);
    EXPECT_EQ(rt.hitTest(250, 50), &child);
    g.input = false;
    EXPECT_EQ(rt.hitTest(250, 50), nullptr);
    g.input = true;
    g.visible = false;
    EXPECT_EQ(rt.hitTest(250, 50), nullptr);
}

TEST_F(RuntimeTest, HitTestFollowsTransformsAndClipping) {
    auto& g = group("g");
    g.x = 100;
    g.y = 100;
    g.rotation = 90;  // clockwise: local (10, 50) lands at (100 - 50, 100 + 2 * 10)
    // Scale applies before rotation, and the offset comes last. Local (10, 50) scales to (20, 50),
    // turns to (-50, 20) and lands at (50, 120). Going back from (150, 120) gives local (10, -50),
    // which is outside the box.
    g.scaleX = 2;
    auto& child = box("child", 0, 0, &g);
    EXPECT_EQ(rt.hitTest(50, 120), &child);
    EXPECT_EQ(rt.hitTest(150, 120), nullptr);
    double sx, sy;
    child.localToStage(10, 50, sx, sy);
    EXPECT_NEAR(sx, 50, 1e-9);
    EXPECT_NEAR(sy, 120, 1e-9);
    double lx, ly;
    // The inverse conversion must return to the starting point; the tolerance allows for rounding
    // in the rotation.
    child.stageToLocal(sx, sy, lx, ly);
    EXPECT_NEAR(lx, 10, 1e-9);
    EXPECT_NEAR(ly, 50, 1e-9);

    auto& clipped = box("clipped", 1000, 0);
    // The window is in the element's own coordinates and limits hits as well as drawing. (1075,
    // 75) is inside the box but outside the 50 by 50 window, so it hits nothing.
    clipped.setClipWindow(Rect{0, 0, 50, 50});
    EXPECT_EQ(rt.hitTest(1025, 25), &clipped);
    EXPECT_EQ(rt.hitTest(1075, 75), nullptr);
}

TEST_F(RuntimeTest, PressReleaseAndClickBubbleToAncestors) {
    auto& button = group("button");
    auto& face = box("face", 0, 0, &button);
    std::vector<std::string> seen;
    // Makes a handler that records the event, the element handling it and the element it began at.
    // While an event climbs, currentTarget changes and target stays on the face.
    auto log = [&](const char* what) {
        return [&seen, what](PointerEvent& e) {
            seen.push_back(std::string(what) + ":" + e.currentTarget->name() + "<" + e.target->name());
        };
    };
    button.onPress = log("press");
    button.onRelease = log("release");
    button.onClick = log("click");
    face.onClick = log("click");
    rt.pointerDown(10, 10);
    rt.pointerUp(20, 20);
    // The release comes before the click, and the click reaches the face before its parent. Press
    // and release show only the button because the face has no handlers for them.
    EXPECT_EQ(seen, (std::vector<std::string>{"press:button<face", "release:button<face", "click:face<face",
                                              "click:button<face"}));

    // Released elsewhere: no click, but the pressed element hears the release.
    seen.clear();
    rt.pointerDown(10, 10);
    rt.pointerUp(500, 500);
    EXPECT_EQ(seen, (std::vector<std::string>{"press:button<face", "release:button<face"}));
}

TEST_F(RuntimeTest, ClickGoesToTheElementHoldingPressAndRelease) {
    // A button whose pressed state shows other children still gets its click.
    auto& button = group("button");
    // The faces are built by hand because addState takes ownership of a state's children. The
    // first state added is the one shown, so the press lands on the "up" face.
    std::vector<std::unique_ptr<DisplayObject>> up, down;
    auto face = [&](const char* n) {
        auto d = std::make_unique<DisplayObject>(rt, n);
        d->setShape(ShapeContent{ShapeContent::Rect, 100, 100});
        return d;
    };
    up.push_back(face("up"));
    down.push_back(face("down"));
    button.addState("up", std::move(up));
    button.addState("down", std::move(down));
    int clicks = 0;
    // Swaps the children in the middle of the tap: the press hit the "up" face, the release hits
    // the "down" face. Neither face held both, so the click goes to the button that contains them.
    button.onPress = [&](PointerEvent&) { button.gotoAndStop("down"); };
    button.onClick = [&](PointerEvent& e) {
        ++clicks;
        EXPECT_EQ(e.target, &button);
    };
    rt.pointerDown(50, 50);
    rt.pointerUp(50, 50);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RuntimeTest, ElementRemovingItselfFromItsHandlerIsDestroyedAfterTheEvent) {
    auto& b = box("b");
    // Taken before the tap, because the reference to the box dangles once the event is over. The
    // token can still be asked then whether the element exists.
    auto alive = b.lifetime();
    bool ranAfter = false;
    b.onClick = [&](PointerEvent&) {
        b.removeFromParent();
        EXPECT_FALSE(alive.expired());  // still alive inside its own handler
        ranAfter = true;
    };
    rt.pointerDown(5, 5);
    rt.pointerUp(5, 5);
    EXPECT_TRUE(ranAfter);
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(rt.stage().numChildren(), 0u);
}

TEST_F(RuntimeTest, PathsFindNestedAndTopmostSiblings) {
    auto& screen = group("gameFive");
    auto& cont = group("buttonCont", &screen);
    auto& first = box("spinBtn", 0, 0, &cont);
    auto& second = box("spinBtn", 0, 0, &cont);
    // Of two siblings with the same name, the one added later, and so drawn on top, is found.
    EXPECT_EQ(screen.tryFind("buttonCont.spinBtn"), &second);
    EXPECT_EQ(&screen.find("buttonCont"), &cont);
    EXPECT_EQ(screen.tryFind("buttonCont.nothing"), nullptr);
    EXPECT_EQ(screen.tryFind("nothing.spinBtn"), nullptr);
    (void)first;
    // Paths of elements start at the root object's children.
    auto& root = group("Main");
    // The root's own name is left out of paths, so the tile's path begins with lobby, and looking
    // that path up from the root leads back to the same tile.
    auto& lobby = group("lobby", &root);
    auto& tile = box("game2", 0, 0, &group("iconHolder", &lobby));
    EXPECT_EQ(tile.path(), "lobby.iconHolder.game2");
    EXPECT_EQ(root.tryFind("lobby.iconHolder.game2"), &tile);
    try {
        lobby.find("iconHolder.game11");
        FAIL() << "no throw";
    } catch (const LayoutError& e) {
        // The error carries the whole path asked for, not just the part that failed, together with
        // the name of the screen searched.
        EXPECT_EQ(e.element(), "iconHolder.game11");
        EXPECT_EQ(e.screen(), "lobby");
    }
}

TEST_F(RuntimeTest, VisualStatesByNumberAndLabelPlayAndStop) {
    auto& anim = group("animation1");
    for (const char* label : {"empty", "win", ""}) {
        std::vector<std::unique_ptr<DisplayObject>> kids;
        kids.push_back(std::make_unique<DisplayObject>(rt, std::string("in_") + label));
        anim.addState(label, std::move(kids));
    }
    EXPECT_EQ(anim.currentState(), 1);
    EXPECT_EQ(anim.currentLabel(), "empty");
    anim.gotoAndStop("win");
    EXPECT_EQ(anim.currentState(), 2);
    EXPECT_NE(anim.tryFind("in_win"), nullptr);
    EXPECT_EQ(anim.tryFind("in_empty"), nullptr);  // only the current state's children
    // A number beyond the last state stops at the last one, here 3, while an unknown label throws.
    anim.gotoAndStop(99);
    EXPECT_EQ(anim.currentState(), 3);
    EXPECT_EQ(anim.currentLabel(), "");
    EXPECT_THROW(anim.gotoAndStop("nothing"), LayoutError);
    anim.play();
    rt.advance(1000.0 / 60);  // one frame: 3 -> 1
    EXPECT_EQ(anim.currentState(), 1);
    // Two frames from state 1 go through 2 to 3. The frame before went from 3 back to 1, so
    // playing loops.
    rt.advance(2000.0 / 60);
    EXPECT_EQ(anim.currentState(), 3);
    anim.stop();
    rt.advance(1000);
    EXPECT_EQ(anim.currentState(), 3);
    EXPECT_FALSE(anim.playing());
}

namespace {
// Records its name when it enters the stage. It keeps a reference to the log, so the log must
// outlive the element.
struct Screen : DisplayObject {
    Screen(Runtime& rt, std::vector<std::string>& log, std::string n) : DisplayObject(rt, n), log(log) {}
    void onAddedToStage() override { log.push_back(name()); }
    std::vector<std::string>& log;
};
}  // namespace

TEST_F(RuntimeTest, AddedToStageRunsOnceParentsFirst) {
    std::vector<std::string> log;
    auto outer = std::make_unique<Screen>(rt, log, "outer");
    outer->addChild(std::make_unique<Screen>(rt, log, "inner"));
    EXPECT_TRUE(log.empty());  // not on the stage yet
    auto* o = rt.stage().addChild(std::move(outer));
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
    // Taking the element off the stage and putting it back must not run the hook again, so the log
    // stays at two entries. A child added later to a parent already on the stage runs its own hook
    // at once.
    auto moved = rt.stage().removeChild(o);
    rt.stage().addChild(std::move(moved));
    EXPECT_EQ(log.size(), 2u);
    o->addChild(std::make_unique<Screen>(rt, log, "late"));
    EXPECT_EQ(log.back(), "late");
}

TEST_F(RuntimeTest, WidthAndHeightReadAndSetTheScaledBounds) {
    auto& g = group("g");
    box("a", 0, 0, &g);
    box("b", 150, 20, &g);
    EXPECT_EQ(g.width(), 250);
    EXPECT_EQ(g.height(), 120);
    // Setting the height changes the scale, not the children. The boxes span 0 to 100 and 20 to
    // 120, so the unscaled height is 120 and a height of 60 gives scaleY 0.5.
    g.setHeight(60);
    EXPECT_EQ(g.scaleY, 0.5);
    EXPECT_EQ(g.height(), 60);
    Rect r = g.localBounds();
    EXPECT_EQ(r.width, 250);
}
