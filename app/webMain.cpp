// The web entry point: builds the browser services, the runtime and the root screen, and serves the
// page's events. The page (web/js/main.js) drives the frames: each animation frame calls vel_frame with
// the page's clock; input and service events arrive through the other vel_* exports.
// The test build (VELMORA_TEST_BUILD, build/web-test) also reads the test switches of the page's
// address (?seed=, ?rules=, ?bench=, ?screen=test) and exports the test hook's readers; the shipped
// build has none of that code, so no address can choose an outcome or fix the random sequence.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <string>

#include "Host.h"
#include "platform/Runtime.h"
#include "WebDraw.h"
#include "WebServices.h"

#ifdef VELMORA_TEST_BUILD
#include "BenchScreen.h"
#include "TestHook.h"
#include "app/EffectsBenchScreen.h"
#endif
#ifdef VELMORA_HAS_TEST_SCREEN
#include "platform/TestScreen.h"
#endif
#ifdef VELMORA_HAS_GAME
#include "app/GameRoot.h"
#endif

namespace {

struct WebApp {
    vel::WebPlatform platform;
    std::unique_ptr<vel::Runtime> runtime;
    vel::DisplayObject* root = nullptr;
    vel::WebDraw draw;
};

// The program's one instance; everything else hangs off it.
WebApp* app = nullptr;

#ifdef VELMORA_TEST_BUILD
// The test hook's record of the last press: the path of the element it landed on ("" for none).
std::string lastPressPath;
#endif

uint64_t chooseSeed() {
#ifdef VELMORA_TEST_BUILD
    // ?seed=N makes a run repeatable (tests); otherwise the browser's random source.
    const std::string s = vel::host::query("seed");
    if (!s.empty()) {
        try {
            return std::stoull(s);
        } catch (const std::exception&) {}
    }
#endif
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd();
}

#ifdef VELMORA_TEST_BUILD
// ?rules=r1,r2,... (tests): values queued on the rules' source, returned in order by its first draws
// (then the seeded generator goes on). Each must be a number in [0, 1); any other entry is left out
// with a line in the console. Read once at start, before the root screen exists.
void queueRules(vel::Runtime& rt, vel::DebugLog& log) {
    const std::string list = vel::host::query("rules");
    if (list.empty()) return;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
        item = b == std::string::npos ? "" : item.substr(b, e - b + 1);
        char* end = nullptr;
        const double r = item.empty() ? NAN : std::strtod(item.c_str(), &end);
        if (!item.empty() && end == item.c_str() + item.size() && r >= 0 && r < 1)
            rt.rules().queue(r);
        else
            log.line("?rules: ignored \"" + item + "\" (not a number in [0, 1))");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}
#endif

std::unique_ptr<vel::DisplayObject> makeRoot(vel::Runtime& rt) {
#ifndef VELMORA_TEST_BUILD
    return vel::makeGameRoot(rt);
#else
    const std::string bench = vel::host::query("bench");
    if (bench == "burst" || bench == "glow")
        return std::make_unique<vel::EffectsBenchScreen>(
            rt, bench == "burst" ? vel::EffectsBenchScreen::Effect::Burst : vel::EffectsBenchScreen::Effect::Glow);
    if (bench == "tweens") {
        int n = 10000;
        try {
            n = std::stoi(vel::host::query("n"));
        } catch (const std::exception&) {}
        return std::make_unique<vel::TweenBenchScreen>(rt, n);
    }
    if (!bench.empty()) {
        int n = 500;
        try {
            n = std::stoi(bench);
        } catch (const std::exception&) {}
        const std::string m = vel::host::query("motion");
        using Motion = vel::BenchScreen::Motion;
        auto motion = m == "none"     ? Motion::None
                      : m == "rotate" ? Motion::Rotate
                      : m == "scale"  ? Motion::Scale
                      : m == "mix"    ? Motion::Mix
                                      : Motion::Move;
        return std::make_unique<vel::BenchScreen>(rt, n, motion);
    }
    // ?screen=test: the runtime's test screen (the browser tests of the platform use it).
#ifdef VELMORA_HAS_GAME
    if (vel::host::query("screen") != "test") return vel::makeGameRoot(rt);
#endif
#ifdef VELMORA_HAS_TEST_SCREEN
    return std::make_unique<vel::TestScreen>(rt);
#else
    return std::make_unique<vel::DisplayObject>(rt, "empty");
#endif
#endif
}

// Runs one event from the page at time t (ms on the runtime's clock): timers due before it fire
// first; a failure is logged and the game goes on.
template <class F> void event(double t, const char* what, F&& f) {
    if (!app) return;
    try {
        app->runtime->advanceTo(t, false);
        app->runtime->runEvent(f);
        if (app->runtime->takeRedrawRequest()) app->draw.draw(app->runtime->drawList());
    } catch (const std::exception& e) {
        app->platform.log.line(std::string(what) + " failed: " + e.what());
    }
}

}  // namespace

extern "C" {

// resync: the page skipped a gap in its clock; the device's date is set from the browser again.
EMSCRIPTEN_KEEPALIVE void vel_frame(double t, int resync) {
    if (!app) return;
    try {
        if (resync) app->runtime->setDateTime(vel::DateTime{int64_t(emscripten_date_now())});
        app->runtime->advanceTo(t, true);
        app->draw.draw(app->runtime->drawList());
    } catch (const std::exception& e) {
        app->platform.log.line(std::string("frame failed: ") + e.what());
    }
}

// A frame left time to spare: one piece of the work ahead (Runtime::whenIdle). 1 when a piece ran.
EMSCRIPTEN_KEEPALIVE int vel_idle(double t) {
    bool ran = false;
    event(t, "work ahead", [&] { ran = app->runtime->runIdleWork(); });
    return ran ? 1 : 0;
}

// type: 0 down, 1 move, 2 up, 3 cancel (released away from everything: no click).
EMSCRIPTEN_KEEPALIVE void vel_pointer(int type, double x, double y, double t) {
    event(t, "pointer", [&] {
        vel::Runtime& rt = *app->runtime;
#ifdef VELMORA_TEST_BUILD
        if (type == 0) {
            const vel::DisplayObject* hit = rt.hitTest(x, y);
            lastPressPath = hit ? hit->path() : "";
        }
#endif
        switch (type) {
        case 0: rt.pointerDown(x, y); break;
        case 1: rt.pointerMove(x, y); break;
        case 2: rt.pointerUp(x, y); break;
        default: rt.pointerUp(-1e9, -1e9); break;
        }
    });
}

EMSCRIPTEN_KEEPALIVE void vel_key(const char* key, double t) {
    std::string k = key ? key : "";
    event(t, "key", [&] { app->runtime->keyDown(k); });
}

EMSCRIPTEN_KEEPALIVE void vel_visibility(int visible, double t) {
    event(t, "lifecycle", [&] {
        vel::Lifecycle& l = app->platform.lifecycle;
        auto h = visible ? l.onActivate : l.onDeactivate;
        if (h) h();
    });
}

EMSCRIPTEN_KEEPALIVE void vel_sound_ended(int id, double t) {
    event(t, "sound", [&] { app->platform.audio.deliverEnded(id); });
}

EMSCRIPTEN_KEEPALIVE void vel_http_done(int id, int status, const char* body, double t) {
    std::string b = body ? body : "";
    event(t, "http", [&] { app->platform.http.deliverResponse(id, status, b); });
}

EMSCRIPTEN_KEEPALIVE void vel_dialog_done(int id, const char* label, double t) {
    std::string l = label ? label : "";
    event(t, "dialog", [&] { app->platform.dialogs.deliverChoice(id, l); });
}

EMSCRIPTEN_KEEPALIVE void vel_notification(int id, int resumed, double t) {
    event(t, "notification", [&] {
        vel::Notifications& n = app->platform.notifications;
        auto h = resumed ? n.onResumed : n.onReceived;
        if (h) h(id);
    });
}

EMSCRIPTEN_KEEPALIVE void vel_ad_event(int which, double t) {
    event(t, "ads", [&] { app->platform.ads.deliverEvent(which); });
}

// A tap on a house ad's call to action, with the promoted machine's number.
EMSCRIPTEN_KEEPALIVE void vel_ad_promotion(int machine, double t) {
    event(t, "ads", [&] { app->platform.ads.deliverEvent(vel::HouseAdNetwork::PromotionTapped, machine); });
}

#ifdef VELMORA_TEST_BUILD
// The test hook (read-only). The returned text lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* vel_test_element(const char* path) {
    static std::string out;
    out = app && app->root ? vel::describeElement(*app->root, path ? path : "") : "null";
    return out.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vel_test_controls(const char* path) {
    static std::string out;
    out = app && app->root ? vel::describeControls(*app->root, path ? path : "") : "null";
    return out.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vel_test_last_press() { return lastPressPath.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* vel_test_record(const char* name) {
    static std::string out;
    std::string n = name && *name ? name : "myScoresObject";
    out = app ? vel::describeRecord(n) : "null";
    return out.c_str();
}
#endif

}  // extern "C"

int main() {
    try {
        app = new WebApp();
        app->runtime = std::make_unique<vel::Runtime>(app->platform.services(), "assets", chooseSeed());
        // The device's date and time: the browser's clock, then running on with the runtime's.
        app->runtime->setDateTime(vel::DateTime{int64_t(emscripten_date_now())});
        app->runtime->setDrawingPreparer([](const vel::DrawList& list) { app->draw.prepare(list); });
#ifdef VELMORA_TEST_BUILD
        queueRules(*app->runtime, app->platform.log);
        // ?adCaps=off (tests of the ads themselves): the house network fills every interstitial.
        if (vel::host::query("adCaps") == "off")
            app->platform.ads.setCapFigures(
                {.noneInFirstSession = false, .sessionStartMs = 0, .minGapMs = 0, .afterVideoMs = 0});
#endif
        app->root = app->runtime->stage().addChild(makeRoot(*app->runtime));
    } catch (const std::exception& e) {
        vel::host::fatal(std::string("The game could not start.\n\n") + e.what());
        return 1;
    }
    vel::host::start();
    return 0;
}
