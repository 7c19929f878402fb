// The display tree: named elements with ordered children (later ones drawn above), a transform,
// alpha, visibility, an input flag, a colour tint, content to draw, and numbered visual states.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services.h"
#include "Tween.h"

namespace vel {

class Runtime;

// The colour transform of an element: out = in * mul + off (channels 0..255).
struct ColorTransform {
    double rMul = 1, gMul = 1, bMul = 1;
    double rOff = 0, gOff = 0, bOff = 0;
    bool identity() const { return rMul == 1 && gMul == 1 && bMul == 1 && rOff == 0 && gOff == 0 && bOff == 0; }
    bool operator==(const ColorTransform&) const = default;
};

enum class TextAlign { Left, Center, Right };

struct PictureContent {
    std::string image;  // path under assets/images/, e.g. "lobby/tile5.svg"
    double width = 0, height = 0;
};
struct ShapeContent {
    enum Kind { Rect, RoundRect, Ellipse } kind = Rect;
    double width = 0, height = 0, radius = 0;
    uint32_t fill = 0xFFFFFFFF;  // 0xAARRGGBB; alpha 0 = no fill
    uint32_t stroke = 0;         // 0xAARRGGBB; alpha 0 = no stroke
    double strokeWidth = 0;
};
struct TextContent {
    std::string text;
    std::string font = "sans-serif";
    double size = 24;
    bool bold = false;
    uint32_t color = 0xFFFFFFFF;  // 0xAARRGGBB
    TextAlign align = TextAlign::Left;
    double width = 0, height = 0;  // the text box; 0 = sized by the text
};

// One visual state of a multi-state element: its own children, shown while it is the current state.
struct VisualState;

struct PointerEvent {
    double stageX = 0, stageY = 0;
    class DisplayObject* target = nullptr;         // the element hit
    class DisplayObject* currentTarget = nullptr;  // the element whose handler runs (bubbling)
};
using PointerHandler = std::function<void(PointerEvent&)>;

class DisplayObject {
public:
    explicit DisplayObject(Runtime& rt, std::string name = "");
    virtual ~DisplayObject();  // kills the element's tweens and throws; drops its handlers
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    Runtime& runtime() const { return *rt_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    DisplayObject* parent() const { return parent_; }

    // --- children ------------------------------------------------------------------------------
    // Takes ownership; later children are drawn above earlier ones. Returns the raw pointer.
    DisplayObject* addChild(std::unique_ptr<DisplayObject> child);
    DisplayObject* addChildAt(std::unique_ptr<DisplayObject> child, size_t index);
    template <class T> T* add(std::unique_ptr<T> child) { return static_cast<T*>(addChild(std::move(child))); }
    // Detaches and returns a child (nothing when it is not a child of this element).
    std::unique_ptr<DisplayObject> removeChild(DisplayObject* child);
    // Detaches this element from its parent and destroys it. Safe to call from its own handlers:
    // destruction is deferred to the end of the current event or frame.
    void removeFromParent();
    size_t numChildren() const { return children_.size(); }
    DisplayObject* childAt(size_t i) const;
    const std::vector<std::unique_ptr<DisplayObject>>& children() const { return children_; }
    // Moves a child to the top of the drawing order.
    void bringToFront(DisplayObject* child);

    // Finds a descendant by dotted path ("buttonCont.spinBtn"), looking in the children of the
    // current visual state too; where siblings share a name the topmost is meant.
    DisplayObject* tryFind(const std::string& path) const;
    // As tryFind, but a missing element throws LayoutError naming the screen and the path.
    DisplayObject& find(const std::string& path) const;
    // The names of the ancestors up to the root, dotted ("gameFive.buttonCont.spinBtn").
    std::string path() const;

    // --- transform and appearance --------------------------------------------------------------
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0 /* degrees */, alpha = 1;
    double pivotX = 0, pivotY = 0;  // registration point in local units: rotation and scale centre
    bool visible = true;
    bool input = true;  // false: neither this element nor its subtree takes pointer input
    ColorTransform tint;

    // width/height read the scaled bounds; setting one changes the scale.
    double width() const;
    double height() const;
    void setWidth(double w);
    void setHeight(double h);
    // Bounds of the content and children in local coordinates (before this element's transform).
    Rect localBounds() const;
    // Maps a local point to stage coordinates, and back.
    void localToStage(double lx, double ly, double& sx, double& sy) const;
    // The box round localBounds() in stage coordinates (turned or scaled: the box of its corners),
    // and the stage point of its centre (where a tap on the element lands).
    Rect stageBounds() const;
    void stageCentre(double& sx, double& sy) const;
    void stageToLocal(double sx, double sy, double& lx, double& ly) const;

    // --- content -------------------------------------------------------------------------------
    void setPicture(PictureContent p);
    void setShape(ShapeContent s);
    void setTextContent(TextContent t);
    const std::optional<PictureContent>& picture() const { return picture_; }
    const std::optional<ShapeContent>& shape() const { return shape_; }
    const std::optional<TextContent>& textContent() const { return text_; }
    // Text of a text element ("" for others); setting it on a non-text element makes it one.
    const std::string& text() const;
    void setText(const std::string& t);

    // --- visual states (numbered from 1, optionally labelled) ----------------------------------
    size_t numStates() const;
    int currentState() const { return state_; }  // 1-based; 0 for an element without states
    std::string currentLabel() const;            // "" when the state has none
    // Adds a state with its own children (built by the layout loader).
    void addState(std::string label, std::vector<std::unique_ptr<DisplayObject>> children);
    void gotoAndStop(int state);                 // out-of-range numbers are clamped
    void gotoAndStop(const std::string& label);  // an unknown label throws LayoutError
    void play();                                 // steps one state per frame and loops
    void stop();
    bool playing() const { return playing_; }

    // --- windows -------------------------------------------------------------------------------
    // Shows this element through a window (a rectangle in its parent's coordinates) that repeats it
    // endlessly in the vertical direction, with the given period (0 = the element's own height).
    void setWrapWindow(Rect window, double period = 0);
    // Clips this element's subtree to a rectangle in its own coordinates. In cached mode its drawing
    // is kept as a picture until repaint() is called.
    void setClipWindow(Rect window, bool cached = false);
    void clearWindow();
    void repaint();
    const std::optional<Rect>& wrapWindow() const { return wrap_; }
    double wrapPeriod() const { return wrapPeriod_; }
    const std::optional<Rect>& clipWindow() const { return clip_; }
    bool clipCached() const { return clipCached_; }
    uint64_t repaintCount() const { return repaints_; }

    // --- input ---------------------------------------------------------------------------------
    PointerHandler onClick, onPress, onMove, onRelease;

    // --- animation -----------------------------------------------------------------------------
    TweenHandle tween(double seconds, TweenProps props, TweenOptions options = {});
    TweenHandle throwProperty(const std::string& property, ThrowOptions options);
    void killTweens();  // stops them where they are, without their callbacks
    bool hasTweens() const;

    // A token that expires when this element is destroyed; wrap callbacks with guard() so that a
    // screen that is gone never receives them.
    std::weak_ptr<void> lifetime() const { return alive_; }
    template <class F> auto guard(F f) const {
        return [w = lifetime(), f = std::move(f)](auto&&... a) {
            if (!w.expired()) f(std::forward<decltype(a)>(a)...);
        };
    }

    // Called once when this element first lands under the stage (directly or with an ancestor):
    // parents before their children. Screens wire themselves up here.
    virtual void onAddedToStage() {}
    // Called by the layout loader on an element it built from a registered kind ("kind" in a
    // layout), once the whole layout (templates and "set" included) is built. May throw LayoutError.
    virtual void onLayoutBuilt() {}
    // Whether the element is under the stage now.
    bool onStage() const;
    // The screen (layout name) this element was loaded from, for error messages; "" for others.
    const std::string& screenName() const { return screen_; }

    // Called once per frame while playing states (internal) — public for the runtime.
    void stepStates();
    const std::vector<std::unique_ptr<DisplayObject>>* stateChildren() const;
    const std::string& stateLabel(int state) const;  // "" for none or out of range

private:
    Runtime* rt_;
    std::string name_;
    DisplayObject* parent_ = nullptr;
    std::vector<std::unique_ptr<DisplayObject>> children_;
    std::optional<PictureContent> picture_;
    std::optional<ShapeContent> shape_;
    std::optional<TextContent> text_;
    std::vector<std::unique_ptr<VisualState>> states_;
    int state_ = 0;
    bool playing_ = false;
    std::optional<Rect> wrap_;
    double wrapPeriod_ = 0;
    std::optional<Rect> clip_;
    bool clipCached_ = false;
    uint64_t repaints_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    std::string screen_;                // set by the layout loader on a screen's root
    std::vector<uint32_t> tweenSlots_;  // the runtime's tween slots animating this element
    bool addedToStage_ = false;
    bool inPlayingList_ = false;
    void notifyAddedToStage();
    friend class Runtime;
    friend struct RuntimeAccess;
};

}  // namespace vel
