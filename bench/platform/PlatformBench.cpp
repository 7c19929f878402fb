// Per-frame costs of the runtime, so later work can keep them low. Run: platform_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/Runtime.h"

using namespace vel;

namespace {

constexpr double kFrameMs = 1000.0 / kFrameRate;

// One frame of updating N running tweens (each element has one forever tween on y, and every
// tenth a forever yoyo tween on alpha as well).
void BM_FrameWithRunningTweens(benchmark::State& state) {
    Runtime rt(Services{}, "assets", 1);
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto* d = rt.stage().addChild(std::make_unique<DisplayObject>(rt, "e"));
        TweenOptions o;
        o.ease = i % 2 ? Ease::Linear : Ease::QuadOut;
        o.repeat = -1;
        d->tween(2.0, TweenProps{.y = by(5000)}, o);
        if (i % 10 == 0) d->tween(0.5, TweenProps{.alpha = 0.2}, TweenOptions{.repeat = -1, .yoyo = true});
    }
    for (auto _ : state) rt.advance(kFrameMs);
    state.counters["tweens"] = double(rt.tweenCount());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithRunningTweens)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One frame in which N repeating timers all fire (each due once per frame).
void BM_FrameDispatchingTimers(benchmark::State& state) {
    Runtime rt(Services{}, "assets", 1);
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<Timer>> timers;
    uint64_t fired = 0;
    for (int i = 0; i < n; ++i) {
        timers.push_back(std::make_unique<Timer>(rt, kFrameMs));
        timers.back()->onTimer = [&fired] { ++fired; };
        timers.back()->start();
    }
    for (auto _ : state) rt.advance(kFrameMs);
    state.counters["firedPerFrame"] = double(fired) / double(state.iterations());
    state.SetItemsProcessed(int64_t(fired));
}
BENCHMARK(BM_FrameDispatchingTimers)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Starting and completing short tweens: the churn of a count-up or a landing bounce.
void BM_TweenStartAndComplete(benchmark::State& state) {
    Runtime rt(Services{}, "assets", 1);
    auto* d = rt.stage().addChild(std::make_unique<DisplayObject>(rt, "e"));
    int done = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            d->tween(0.0, TweenProps{.x = double(i)}, TweenOptions{.onComplete = [&done] { ++done; }});
        rt.advance(kFrameMs);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TweenStartAndComplete)->Unit(benchmark::kMicrosecond);

// The draw list of a machine-sized screen: three wrapped reels of 20 symbols, 150 other pictures,
// 20 texts, a clipped pay chart of 60 rows, with the reels scrolling.
void BM_MachineScreenDrawList(benchmark::State& state) {
    Runtime rt(Services{}, "assets", 1);
    auto* screen = rt.stage().addChild(std::make_unique<DisplayObject>(rt, "gameOne"));
    auto pic = [&](DisplayObject* parent, double x, double y, double w, double h) {
        auto d = std::make_unique<DisplayObject>(rt, "p");
        d->setPicture(PictureContent{"machines/one/symbol.svg", w, h});
        d->x = x;
        d->y = y;
        return parent->addChild(std::move(d));
    };
    for (int i = 0; i < 150; ++i) pic(screen, (i * 37) % 1700, (i * 53) % 950, 80, 80);
    for (int r = 0; r < 3; ++r) {
        auto* reel = screen->addChild(std::make_unique<DisplayObject>(rt, "reel" + std::to_string(r + 1)));
        for (int k = 0; k < 20; ++k) pic(reel, 0, 200.0 * k, 200, 200);
        reel->x = 300 + 250 * r;
        reel->setWrapWindow(Rect{reel->x, 65, 200, 490});
        TweenOptions o;
        o.ease = Ease::Linear;
        o.repeat = -1;
        reel->tween(2.0, TweenProps{.y = by(5000)}, o);
    }
    for (int i = 0; i < 20; ++i) {
        auto* t = screen->addChild(std::make_unique<DisplayObject>(rt, "t"));
        t->setText("12,345,678");
        t->x = 50.0 * i;
    }
    auto* chart = screen->addChild(std::make_unique<DisplayObject>(rt, "chart"));
    chart->setClipWindow(Rect{0, 0, 800, 600}, true);
    for (int i = 0; i < 60; ++i) pic(chart, 0, 60.0 * i, 700, 55);
    size_t commands = 0;
    for (auto _ : state) {
        rt.advance(kFrameMs);
        const DrawList& l = rt.drawList();
        commands = l.commands.size();
        benchmark::DoNotOptimize(l.commands.data());
    }
    state.counters["commands"] = double(commands);
}
BENCHMARK(BM_MachineScreenDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
