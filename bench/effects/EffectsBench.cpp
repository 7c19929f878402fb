// One frame natively (the runtime's update for 1/60 s plus the frame's draw list) with the decorative
// effects running: a burst of 300 sparks over Machine One's screen, a new burst every 3 s (each
// timed frame of the cycle, the one that releases the sparks included), the releasing frame alone,
// and the glow and coin source over the lobby at steady state, alone and with two sheens (the effects'
// demo screen). The screens without effects give the base to compare with.
// Run: effects_bench
#include <benchmark/benchmark.h>

#include "effects/Effects.h"
#include "effects/glowContainer.h"
#include "effects/iconburst.h"
#include "platform/Runtime.h"

namespace {

using namespace vel;

constexpr double kFrameMs = 1000.0 / kFrameRate;
constexpr int kBurstCycleFrames = 180;  // a burst's sparks are all gone within 3 s

struct Screen {
    Runtime rt{Services{}, VELMORA_ASSETS_DIR, 1};
    DisplayObject* root = nullptr;
    explicit Screen(const std::string& layout) {
        registerEffects(rt);
        root = rt.stage().addChild(rt.loadLayout(layout));
    }
    size_t frame() {
        rt.advance(kFrameMs);
        const DrawList& list = rt.drawList();
        benchmark::DoNotOptimize(list.commands.data());
        return list.commands.size();
    }
    // A burst over the middle of the reels; on the stage, it releases its sparks at once.
    DisplayObject* addBurst() {
        auto b = std::make_unique<iconburst>(rt, "iconburst");
        b->x = 854;
        b->y = 310;
        return root->addChild(std::move(b));
    }
};

// Frames of a layout as it runs by itself, after warmupMs.
void layoutFrames(benchmark::State& state, const char* layout, double warmupMs) {
    Screen s(layout);
    s.rt.advance(warmupMs);
    size_t commands = 0;
    for (auto _ : state) commands = s.frame();
    state.counters["drawCommands"] = double(commands);
}

void BM_MachineOneFrame(benchmark::State& state) { layoutFrames(state, "gameOne", 0); }
BENCHMARK(BM_MachineOneFrame)->Unit(benchmark::kMicrosecond);

void BM_MachineOneFrameWithBurst(benchmark::State& state) {
    Screen s("gameOne");
    DisplayObject* burst = nullptr;
    int n = 0;
    double sparks = 0, commands = 0;
    for (auto _ : state) {
        if (n == 0) {
            if (burst) burst->removeFromParent();  // empty by now
            burst = s.addBurst();
        }
        commands += double(s.frame());
        sparks += double(burst->numChildren());
        n = (n + 1) % kBurstCycleFrames;
    }
    state.counters["sparksAlive"] = sparks / double(state.iterations());
    state.counters["drawCommands"] = commands / double(state.iterations());
}
BENCHMARK(BM_MachineOneFrameWithBurst)->Unit(benchmark::kMicrosecond);

// The worst frame of a burst: the one whose event puts it on the stage and creates its 300 sparks.
void BM_MachineOneBurstReleaseFrame(benchmark::State& state) {
    Screen s("gameOne");
    for (auto _ : state) {
        DisplayObject* burst = s.addBurst();
        s.frame();
        state.PauseTiming();
        burst->removeFromParent();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MachineOneBurstReleaseFrame)->Unit(benchmark::kMicrosecond);

void BM_LobbyFrame(benchmark::State& state) { layoutFrames(state, "lobby", 0); }
BENCHMARK(BM_LobbyFrame)->Unit(benchmark::kMicrosecond);

void BM_LobbyFrameWithGlowSource(benchmark::State& state) {
    Screen s("lobby");
    auto source = std::make_unique<glowContainer>(s.rt, "glowContainer");
    source->y = 960;
    DisplayObject* glows = s.root->addChild(std::move(source));
    s.rt.advance(12000);  // past the longest glow's life: steady state
    double particles = 0, commands = 0;
    for (auto _ : state) {
        commands += double(s.frame());
        particles += double(glows->numChildren());
    }
    state.counters["particlesAlive"] = particles / double(state.iterations());
    state.counters["drawCommands"] = commands / double(state.iterations());
}
BENCHMARK(BM_LobbyFrameWithGlowSource)->Unit(benchmark::kMicrosecond);

// The effects' demo screen at steady state: the glow source and two sheens over the lobby's background.
void BM_EffectsDemoFrame(benchmark::State& state) { layoutFrames(state, "effectsDemo", 12000); }
BENCHMARK(BM_EffectsDemoFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
