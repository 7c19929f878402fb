// The game's runtime: the stage, the clock with its timers and frames, tweens, input dispatch,
// layouts, random sources and the services of the chosen backend. One per program; the backend
// feeds it time and input.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "DisplayObject.h"
#include "DrawList.h"
#include "LayoutError.h"
#include "Random.h"
#include "Services.h"
#include "Timer.h"

namespace vel {

constexpr double kStageWidth = 1708;
constexpr double kStageHeight = 960;
constexpr double kFrameRate = 60;

class Runtime;
// Builds an element of a registered kind, named as the layout names it.
using ElementFactory = std::function<std::unique_ptr<DisplayObject>(Runtime&, const std::string& name)>;

class Runtime {
public:
    // assetsDir: where layouts/, images/ and sounds/ are found.
    Runtime(Services services, std::string assetsDir, uint64_t seed);
    ~Runtime();

    const Services& services() const { return services_; }
    DisplayObject& stage() { return *stage_; }

    // --- time ----------------------------------------------------------------------------------
    double now() const;            // milliseconds since start
    DateTime dateTime() const;     // the device's date and time
    void setDateTime(DateTime t);  // the device clock then runs on with the runtime clock
    // Advances the clock to now() + ms: timers fire at their due times in order (same time: in
    // scheduling order), frames run at kFrameRate between them.
    void advance(double ms);
    // The web backend: advance to an absolute time and run one frame there.
    void advanceTo(double ms, bool frame);
    void runFrame();
    uint64_t frameCount() const;

    // Per-frame callbacks, run in the order they were added; the returned handle (never 0) removes
    // one, and matches nothing once it is removed. Guard captured pointers with lifetime(), or give
    // the owner: its callback is never called once the owner is destroyed, and goes with it.
    uint64_t addFrameCallback(std::function<void()> fn);
    uint64_t addFrameCallback(const DisplayObject& owner, std::function<void()> fn);
    void removeFrameCallback(uint64_t handle);

    // A one-shot call after ms, tied to an owner element: dropped if the owner is destroyed first.
    void after(double ms, const DisplayObject& owner, std::function<void()> fn);
    // A one-shot call after ms with no owner (backends: sound completion, HTTP answers). Returns an
    // id for cancel(); 0 is never returned.
    uint64_t schedule(double ms, std::function<void()> fn);
    void cancel(uint64_t id);
    // Work that may be done ahead of need, in a frame with time to spare: the web backend runs one
    // piece after a frame whose own work left room; the headless backend only when a test asks
    // (runIdleWork). A piece whose owner is destroyed first is dropped. The game must behave the
    // same whether a piece ran or not: it only prepares what would otherwise be made when needed.
    void whenIdle(const DisplayObject& owner, std::function<void()> fn);
    // Runs the oldest waiting piece whose owner is alive, as one event; false when none waited.
    bool runIdleWork();
    size_t idleWorkWaiting() const;
    // Hands the backend what an element not shown yet will draw, so it can get its pictures ready
    // ahead (the web backend defines them on the page); does nothing without a preparer.
    void prepareDrawing(const DisplayObject& root);
    void setDrawingPreparer(std::function<void(const DrawList&)> preparer) { preparer_ = std::move(preparer); }

    // Runs fn as one event of the program: elements removed during it are destroyed at its end.
    // Backends deliver service callbacks (dialog answers, ad events) through it.
    void runEvent(const std::function<void()>& fn);

    // --- tweens by handle ----------------------------------------------------------------------
    bool tweenRunning(TweenHandle h) const;
    void killTween(TweenHandle h);  // without its callback
    size_t tweenCount() const;      // running tweens and throws, all elements

    // --- randomness ----------------------------------------------------------------------------
    QueuedSource& rules();       // every draw that decides an outcome
    QueuedSource& decorative();  // effects only

    // --- layouts -------------------------------------------------------------------------------
    // Builds the element tree of assets/layouts/<screen>.json; the root is named after the screen.
    // Throws LayoutError for a missing or malformed layout or element.
    std::unique_ptr<DisplayObject> loadLayout(const std::string& screen);
    // Builds into an existing element (a screen class that derives from DisplayObject).
    void loadLayoutInto(DisplayObject& target, const std::string& screen);
    // The same from `layout`, a document in the layout format that stands for the screen's own
    // file (a screen that adds what its definition holds to its file's art).
    void loadLayoutInto(DisplayObject& target, const std::string& screen, const nlohmann::json& layout);
    // The parsed file assets/layouts/<screen>.json (read once); throws LayoutError.
    const nlohmann::json& layoutDocument(const std::string& screen);
    const std::string& assetsDir() const { return assetsDir_; }
    // Element kinds a layout can name ("kind": "glaze"): the loader builds such an element with the
    // factory registered under the name, applies its keys, and calls its onLayoutBuilt() once the
    // whole layout is built. Registering a name again replaces its factory.
    void registerKind(const std::string& kind, ElementFactory factory);

    // --- input (stage coordinates) -------------------------------------------------------------
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    // The topmost visible element that takes input under a stage point (nullptr if none).
    DisplayObject* hitTest(double x, double y);
    void keyDown(const std::string& key);  // forwards to the lifecycle's onKeyDown
    // The sound every tap that reaches a click handler plays ("" for none, the default).
    void setTapSound(std::string name) { tapSound_ = std::move(name); }

    // --- drawing -------------------------------------------------------------------------------
    const DrawList& drawList();  // the current frame's commands
    // Asks the backend to draw at the end of the current event instead of at the next frame
    // (a drag that must follow the finger at event rate).
    void requestRedraw() {
        ++redrawRequests_;
        redrawPending_ = true;
    }
    uint64_t redrawRequests() const { return redrawRequests_; }
    // The backend: whether a redraw was asked for since the last call.
    bool takeRedrawRequest() { return std::exchange(redrawPending_, false); }

    // Internal, for DisplayObject and Timer.
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Services services_;
    std::string assetsDir_;
    std::unique_ptr<DisplayObject> stage_;
    std::unique_ptr<Impl> impl_;
    uint64_t redrawRequests_ = 0;
    bool redrawPending_ = false;
    std::string tapSound_;
    std::function<void(const DrawList&)> preparer_;
};

}  // namespace vel
