/*
 * Checks that JSON layouts turn into the right element trees, and that faulty ones end in a
 * LayoutError telling what is wrong and where. Each test writes its layout and picture files into
 * the fixture's own assets folder, loads them through the runtime and reads the tree back by
 * dotted paths. Files must therefore be on disk before the load that needs them, and an element
 * kind must be registered before a layout uses it. Most faulty layouts pass through one helper
 * that turns the exception into text, in which the tests look for an expected fragment.
 */
#include <string>

#include <nlohmann/json.hpp>

#include "Fixture.h"

using namespace vel;
using vel::test::RuntimeTest;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own runtime and
// with the three pictures below already written.
struct LayoutTest : RuntimeTest {
    void SetUp() override {
        // One size has a unit and the other has none: "120px" must be read as 120 and "80" as 80.
        write("images/t/knob.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="120px" height="80">..</svg>)");
        // With no width or height attribute, the size has to come from the viewBox, here 64 by 32.
        // The XML declaration in front must not hide the svg element.
        write("images/t/viewbox.svg",
              R"(<?xml version="1.0"?><svg viewBox="0 0 64 32" xmlns="http://www.w3.org/2000/svg"/>)");
        // Neither a size nor a viewBox: a picture using this file without its own size cannot be
        // laid out, which the error table relies on.
        write("images/t/nosize.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"></svg>)");
    }
    // The message of the LayoutError a layout gives.
    std::string error(const std::string& screen, const std::string& text) {
        // The screen name is also the file name, so calling this twice with one name replaces the
        // earlier layout.
        write("layouts/" + screen + ".json", text);
        try {
            rt.loadLayout(screen);
        } catch (const LayoutError& e) {
            // The text is copied into the returned string while the exception is still alive. An
            // exception of another type is not caught here and fails the calling test.
            return e.what();
        }
        // A layout that loads by mistake gives this text, which contains none of the expected
        // fragments, so the caller's check fails and prints it.
        return "no error";
    }
};

}  // namespace

TEST_F(LayoutTest, BuildsTheElementTree) {
    write("layouts/lobby.json", R"({
      // comments are allowed
      "children": [
        { "name": "bg", "type": "rect", "width": 1708, "height": 960, "fill": "#102030" },
        { "name": "iconHolder", "x": 10, "children": [
            { "name": "game1", "type": "picture", "image": "t/knob.svg", "x": 5, "alpha": 0.5 },
            { "name": "game2", "type": "picture", "image": "t/viewbox.svg", "width": 10, "input": false } ] },
        { "name": "creditText", "type": "text", "text": "5,000", "size": 34, "bold": true, "align": "right", "color": "#80FF0000" },
        { "name": "soundOnOff", "state": "off", "states": [ { "label": "on" }, { "label": "off", "children": [ { "name": "x", "type": "ellipse", "width": 4, "height": 4 } ] } ] },
        { "name": "reel1", "wrap": { "x": 0, "y": 65, "width": 200, "height": 490 } },
        { "name": "chart", "clip": { "x": 0, "y": 0, "width": 50, "height": 60, "cached": true } }
      ]
    })");
    // The returned pointer holds the root, and the references taken below point into its tree, so
    // it has to stay in scope until the last check.
    auto lobby = rt.loadLayout("lobby");
    EXPECT_EQ(lobby->name(), "lobby");
    EXPECT_EQ(lobby->numChildren(), 6u);
    // A colour of six digits is opaque: #102030 gets FF as its alpha in front and becomes
    // 0xFF102030.
    EXPECT_EQ(lobby->find("bg").shape()->fill, 0xFF102030u);
    auto& g1 = lobby->find("iconHolder.game1");
    EXPECT_EQ(g1.picture()->width, 120);  // from the SVG
    EXPECT_EQ(g1.picture()->height, 80);
    EXPECT_EQ(g1.alpha, 0.5);
    auto& g2 = lobby->find("iconHolder.game2");
    // The given width and the file's height are taken separately, without keeping the proportions:
    // 10 wide stays 32 high, where scaling 64 by 32 would give 5.
    EXPECT_EQ(g2.picture()->width, 10);   // given
    EXPECT_EQ(g2.picture()->height, 32);  // from the viewBox
    EXPECT_FALSE(g2.input);
    auto& t = lobby->find("creditText");
    EXPECT_EQ(t.text(), "5,000");
    EXPECT_EQ(t.textContent()->align, TextAlign::Right);
    // With eight digits the alpha comes first, so #80FF0000 is red at alpha 0x80.
    EXPECT_EQ(t.textContent()->color, 0x80FF0000u);
    auto& s = lobby->find("soundOnOff");
    EXPECT_EQ(s.currentLabel(), "off");
    // The path goes straight from the element to the child of its current state; the state's label
    // "off" is no part of it.
    EXPECT_NE(lobby->tryFind("soundOnOff.x"), nullptr);
    EXPECT_EQ(lobby->find("reel1").wrapWindow()->height, 490);
    EXPECT_TRUE(lobby->find("chart").clipCached());
}

TEST_F(LayoutTest, TemplatesAreExtendedAndChangedBySet) {
    write("layouts/machineScreen.json", R"({ "children": [
        { "name": "buttonCont", "children": [ { "name": "spinBtn", "type": "rect", "width": 10, "height": 10, "x": 1 } ] },
        { "name": "winText", "type": "text", "text": "0" } ] })");
    write("layouts/gameFive.json", R"({ "extends": "machineScreen",
        "children": [ { "name": "reel1" } ],
        "set": { "buttonCont.spinBtn": { "x": 1400, "visible": false }, "winText": { "text": "00" } } })");
    // Loading the extending layout pulls in the template by its name, adds the new children and
    // applies "set", whose keys are paths from the root.
    auto screen = rt.loadLayout("gameFive");
    EXPECT_EQ(screen->name(), "gameFive");
    EXPECT_EQ(screen->numChildren(), 3u);
    // Indexes start at 0: buttonCont is 0, winText is 1 and the added reel1 is 2.
    EXPECT_EQ(screen->childAt(2)->name(), "reel1");  // after the template's children
    EXPECT_EQ(screen->find("buttonCont.spinBtn").x, 1400);
    EXPECT_FALSE(screen->find("buttonCont.spinBtn").visible);
    EXPECT_EQ(screen->find("winText").text(), "00");
    try {
        // A lookup with find throws for a path that leads nowhere, so the next line is reached
        // only if it wrongly returned. FAIL records a failure and leaves the test.
        screen->find("buttonCont.betOneBtn");
        FAIL();
    } catch (const LayoutError& e) {
        // The message names the screen that was loaded, not the template the buttonCont element
        // came from, and gives the whole path that was asked for.
        EXPECT_STREQ(e.what(), "layout 'gameFive', element 'buttonCont.betOneBtn': no such element");
    }
}

TEST_F(LayoutTest, ErrorsNameTheScreenTheElementAndTheFault) {
    struct Case {
        // Serves as both the screen and the file name, and so appears in the message.
        const char* screen;
        // Null means that no file is written, which is how the missing layout file is tested.
        const char* text;
        // A fragment of the message, not all of it: the parser's own words or a file path may
        // follow.
        const char* message;
        // clang-format off
    } cases[] = {
        {"nofile", nullptr, "layout 'nofile': layout file "},
        {"broken", "{ \"children\": [ }", "layout 'broken': malformed JSON: "},
        {"notobject", "[]", "layout 'notobject': the layout must be a JSON object"},
        {"badtype", R"({"children":[{"name":"a","children":[{"name":"b","type":"sprite"}]}]})", "layout 'badtype', element 'a.b': unknown type 'sprite'"},
        {"wrongkey", R"({"children":[{"name":"a","x":"10"}]})", "layout 'wrongkey', element 'a': 'x' must be a number"},
        {"unknownkey", R"({"children":[{"name":"a","visble":false}]})", "layout 'unknownkey', element 'a': unknown key 'visble'"},
        {"noimage", R"({"children":[{"name":"p","type":"picture"}]})", "layout 'noimage', element 'p': a picture needs an 'image'"},
        {"nopicture", R"({"children":[{"name":"p","type":"picture","image":"t/missing.svg"}]})", "layout 'nopicture', element 'p': picture file images/t/missing.svg not found"},
        {"nosize", R"({"children":[{"name":"p","type":"picture","image":"t/nosize.svg"}]})", "layout 'nosize', element 'p': picture images/t/nosize.svg has no width/height or viewBox"},
        {"escape", R"({"children":[{"name":"p","type":"picture","image":"../../etc/passwd"}]})", "layout 'escape', element 'p': 'image' must be a path below images/"},
        {"badlabel", R"({"children":[{"name":"s","states":[{"label":"on"}],"state":"off"}]})", "layout 'badlabel', element 's': no visual state labelled 'off'"},
        {"badstate", R"({"children":[{"name":"s","states":[{"label":"on"}],"state":2}]})", "layout 'badstate', element 's': 'state' 2 is out of range (1..1)"},
        {"badset", R"({"children":[{"name":"a"}],"set":{"a.b":{"x":1}}})", "layout 'badset', element 'a.b': 'set' names no element"},
        {"cycleA", R"({"extends":"cycleB"})", "'extends' cycle through 'cycleA'"},
        {"unnamed", R"({"children":[{"name":"a","children":[{},{"type":"text","size":"big"}]}]})", "layout 'unnamed', element 'a.[1]': 'size' must be a number"},
        {"colour", R"({"children":[{"name":"r","type":"rect","fill":"red"}]})", "layout 'colour', element 'r': 'fill' must be a colour"},
    };
    // clang-format on
    write("layouts/cycleB.json", R"({"extends":"cycleA"})");
    // The file cycleB is in place before the loop, as the cycleA case writes only its own half:
    // cycleA extends cycleB, which extends cycleA again.
    for (auto& c : cases) {
        std::string msg;
        if (c.text) {
            msg = error(c.screen, c.text);
        } else {
            // The error helper would create the file, so this case loads directly.
            try {
                rt.loadLayout(c.screen);
                msg = "no error";
            } catch (const LayoutError& e) {
                msg = e.what();
            }
        }
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.screen << ": " << msg;
    }
    // A screen name that climbs out of the layouts folder must end in the same exception type;
    // only the type is checked here.
    EXPECT_THROW(rt.loadLayout("../secret"), LayoutError);
}

// A picture without width and height takes its size from the viewBox's last two of four numbers,
// apart by spaces or commas; anything short of four finite numbers and a positive size is no size.
TEST_F(LayoutTest, ViewBoxGivesThePictureSizeOnlyWhenItIsFourNumbers) {
    struct Case {
        const char* viewBox;
        double w, h;  // 0: the layout fails for want of a size
    } cases[] = {
        {"0,0,64,32", 64, 32},   {"  -10 -5   48.5 16  ", 48.5, 16},
        {"0 0 1e2 20", 100, 20}, {"0 0 64", 0, 0},
        {"0 0 64px 32", 0, 0},   {"0 0 inf 32", 0, 0},
        {"0 0 nan 32", 0, 0},    {"0 0 0 32", 0, 0},
        {"0 0 64 -32", 0, 0},    {"", 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A number in each name gives every case its own layout and picture, vb0 and t/vb0.svg
        // first, so no case can meet a file written for another.
        const std::string screen = "vb" + std::to_string(n++), image = "t/" + screen + ".svg";
        write("images/" + image,
              std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox=")") + c.viewBox + R"("/>)");
        const std::string layout = R"({"children":[{"name":"p","type":"picture","image":")" + image + R"("}]})";
        // Zero is a plain marker from the table, so comparing it exactly is sound. The case with
        // viewBox "0 0 0 32" also lands here, since a width of zero is no size.
        if (c.w == 0) {
            EXPECT_NE(error(screen, layout).find("has no width/height or viewBox"), std::string::npos) << c.viewBox;
            continue;
        }
        // The helper returns only a message and drops the tree, so a case that should succeed
        // writes and loads its layout itself.
        write("layouts/" + screen + ".json", layout);
        auto root = rt.loadLayout(screen);
        const auto& p = root->find("p").picture();
        // Stops the test before the next line reads through an empty picture.
        ASSERT_TRUE(p) << c.viewBox;
        // Exact comparison works because all expected sizes, 48.5 included, have exact binary
        // values; "1e2" must be read as 100.
        EXPECT_EQ(std::pair(p->width, p->height), std::pair(c.w, c.h)) << c.viewBox;
    }
}

// A picture left out of the file system (the web build fetches it by address) takes its size from
// the build's index; one in neither is still an error, and lines that are not sizes are skipped.
TEST_F(LayoutTest, MissingPictureFilesTakeTheirSizeFromTheIndex) {
    // Each line holds a width, a height and a path below images/. The path runs to the end of the
    // line, so "far/with space.svg" keeps its space.
    write("picture-sizes.txt", "200 100 far/wheel.svg\nbroken line\n-5 5 far/negative.svg\n64 32 far/with space.svg\n");
    write("layouts/indexed.json", R"({"children":[{"name":"a","type":"picture","image":"far/wheel.svg"},)"
                                  R"({"name":"b","type":"picture","image":"far/with space.svg"}]})");
    auto root = rt.loadLayout("indexed");
    const auto& a = root->find("a").picture();
    const auto& b = root->find("b").picture();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::pair(a->width, a->height), std::pair(200.0, 100.0));
    EXPECT_EQ(std::pair(b->width, b->height), std::pair(64.0, 32.0));
    // The index line with -5 is skipped, so the picture counts as being in neither place and gives
    // the message for a missing file.
    EXPECT_NE(error("negative", R"({"children":[{"name":"p","type":"picture","image":"far/negative.svg"}]})")
                  .find("picture file images/far/negative.svg not found"),
              std::string::npos);
}

TEST_F(LayoutTest, LoadsIntoAScreenClass) {
    write("layouts/settings.json",
          R"({ "children": [ { "name": "soundOnOff", "type": "rect", "width": 5, "height": 5 } ] })");
    // Created without a name, so the name and screen name checked below can only come from the
    // load.
    DisplayObject screen(rt);
    rt.loadLayoutInto(screen, "settings");
    EXPECT_EQ(screen.name(), "settings");
    EXPECT_EQ(screen.screenName(), "settings");
    EXPECT_NE(screen.tryFind("soundOnOff"), nullptr);
}

TEST_F(LayoutTest, KeysOnlyWhereTheyMayStandAndOnTheirKindOfElement) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"type":"text"})", "'placed0': 'type' cannot be changed here"},
        {R"({"children":[{"name":"a"}],"set":{"a":{"name":"b"}}})", "element 'a': 'name' cannot be changed here"},
        {R"({"children":[{"name":"a","extends":"other"}]})",
         "element 'a': 'extends' is only allowed at the top of a layout"},
        {R"({"children":[{"name":"a"}],"set":{"a":{"set":{}}}})",
         "element 'a': 'set' is only allowed at the top of a layout"},
        {R"({"children":[{"name":"a","states":[{}]}],"set":{"a":{"states":[{}]}}})",
         "element 'a': the element already has its states"},
        {R"({"children":[{"name":"t","type":"text","fill":"#000000"}]})",
         "element 't': 'fill' on an element that is not a shape"},
        {R"({"children":[{"name":"r","type":"rect","bold":true}]})",
         "element 'r': 'bold' on an element that is not a text"},
        {R"({"children":[{"name":"r","type":"ellipse","image":"t/knob.svg"}]})",
         "element 'r': 'image' on an element that is not a picture"},
        {R"({"children":[{"name":"g","height":10}]})", "element 'g': 'height' on a group (it has no size of its own)"},
        {R"({"children":[{"name":"t","type":"text","align":"middle"}]})",
         "element 't': 'align' must be left, center or right"},
        {R"({"children":[{"name":"t","type":"text","font":3}]})", "element 't': 'font' must be a string"},
        {R"({"children":[{"name":"g","input":1}]})", "element 'g': 'input' must be true or false"},
        {R"({"children":[{"name":"g","clip":{"width":1,"height":1,"period":2}}]})",
         "element 'g': unknown key 'clip.period'"},
    };
    // The first case expects 'placed0' in its message, so it must stay at the head of the table
    // while the counter starts at 0.
    int n = 0;
    for (auto& c : cases) {
        std::string msg = error("placed" + std::to_string(n++), c.text);
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.text << ": " << msg;
    }
    // A text's and a shape's own keys apply to their own kind.
    write("layouts/kinds.json",
          R"({"children":[{"name":"t","type":"text","width":50,"color":"#112233","align":"center"},
        {"name":"r","type":"roundRect","width":8,"radius":3,"strokeWidth":2}]})");
    // Width stands on both a text and a shape here, and each element must store it in its own
    // content.
    auto screen = rt.loadLayout("kinds");
    EXPECT_EQ(screen->find("t").textContent()->width, 50);
    EXPECT_EQ(screen->find("t").textContent()->color, 0xFF112233u);
    EXPECT_EQ(screen->find("t").textContent()->align, TextAlign::Center);
    EXPECT_EQ(screen->find("r").shape()->width, 8);
    EXPECT_EQ(screen->find("r").shape()->radius, 3);
    EXPECT_EQ(screen->find("r").shape()->strokeWidth, 2);
}

namespace {

// An element kind that records what it saw when the loader told it the layout was complete.
struct Probe : DisplayObject {
    using DisplayObject::DisplayObject;
    // Counts the calls, so that being told twice, once for the template and once for the extending
    // layout, would show.
    int told = 0;
    // The start value differs from both positions used in the test: -1 means never told, 1 told
    // before "set" was applied, 50 told after it.
    double childXWhenTold = -1;
    void onLayoutBuilt() override {
        ++told;
        // Throws a LayoutError when there is no child of that name; the last check of the next
        // test uses this to make a load fail from within an element.
        childXWhenTold = find("inside").x;
    }
};

}  // namespace

TEST_F(LayoutTest, KindsAreBuiltByTheirFactoryAndToldOnceTheWholeLayoutIsBuilt) {
    // The factory gets the runtime and the element's name and hands over ownership of the new
    // element. It must be registered before the layout is loaded.
    rt.registerKind("probe", [](Runtime& r, const std::string& name) { return std::make_unique<Probe>(r, name); });
    write("layouts/base.json",
          R"({ "children": [ { "name": "shine", "kind": "probe", "type": "rect", "width": 4, "height": 4,
        "x": 7, "children": [ { "name": "inside", "x": 1 } ] } ] })");
    write("layouts/screen.json", R"({ "extends": "base", "set": { "shine.inside": { "x": 50 } } })");
    auto screen = rt.loadLayout("screen");
    // Casting the pointer gives null for an element of the wrong class, which the next line
    // reports; casting a reference would throw instead.
    auto* probe = dynamic_cast<Probe*>(&screen->find("shine"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->name(), "shine");
    EXPECT_EQ(probe->x, 7);  // the layout's keys apply to the kind's element
    EXPECT_EQ(probe->shape()->width, 4);
    EXPECT_EQ(probe->told, 1);
    EXPECT_EQ(probe->childXWhenTold, 50);  // after the extending layout's "set"

    EXPECT_NE(error("unknown", R"({"children":[{"name":"a","kind":"sparkle"}]})")
                  .find("layout 'unknown', element 'a': unknown kind 'sparkle'"),
              std::string::npos);
    // The kind decides which class is constructed, and "set" works on an element that already
    // exists, so even a registered kind is refused.
    EXPECT_NE(error("setkind", R"({"children":[{"name":"a"}],"set":{"a":{"kind":"probe"}}})")
                  .find("element 'a': 'kind' cannot be changed here"),
              std::string::npos);
    // The element's own check fails the load with the screen and path named.
    EXPECT_NE(error("noinside", R"({"children":[{"name":"b","kind":"probe"}]})").find("layout 'noinside'"),
              std::string::npos);
}

// A screen gives an element of its template its states with "set", and a screen class may load its
// layout from a document built on the file: the file's own keys, templates and the added ones apply.
TEST_F(LayoutTest, StatesBySetAndALayoutFromAGivenDocument) {
    write("layouts/plain.json", R"({ "children": [ { "name": "lamp", "x": 3 } ] })");
    write("layouts/lit.json", R"({ "extends": "plain", "set": { "lamp": { "y": 4 } } })");
    // The document is held by value, so the edits below change this copy and not the file.
    nlohmann::json doc = rt.layoutDocument("lit");
    doc["set"]["lamp"]["states"] =
        nlohmann::json::parse(R"([{"label": "off"}, {"label": "on", "children": [{"name": "glow"}]}])");
    // This JSON type keeps its keys sorted, so "state" comes before "states" when the object is
    // walked. The label must still be matched against the states given beside it.
    doc["set"]["lamp"]["state"] = "on";
    DisplayObject screen(rt, "lit");
    rt.loadLayoutInto(screen, "lit", doc);
    DisplayObject& lamp = screen.find("lamp");
    // The x comes from the template and the y from the file's own "set", so the added states have
    // not displaced either.
    EXPECT_EQ(lamp.x, 3);
    EXPECT_EQ(lamp.y, 4);
    EXPECT_EQ(lamp.numStates(), 2u);
    EXPECT_EQ(lamp.currentLabel(), "on");
    EXPECT_EQ(rt.loadLayout("lit")->find("lamp").numStates(), 0u) << "the file itself is left as it is";
    // Neither state has this label. The same document is used again with only the choice changed,
    // so the failure must come from the label.
    doc["set"]["lamp"]["state"] = "dim";
    // A fresh element, because the first screen already has its children and states from the
    // earlier load.
    DisplayObject again(rt, "lit");
    EXPECT_THROW(rt.loadLayoutInto(again, "lit", doc), LayoutError);
}
