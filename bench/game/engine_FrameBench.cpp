// One frame of a machine screen natively: the runtime's update for 1/60 s (timers, tweens,
// visual states) plus building the frame's draw list, during a spin and during a win
// presentation (highlight blinks, win box, count-up, level bar). The goal is under 1 ms.
#include <benchmark/benchmark.h>

#include "engine/MachineScreen.h"
#include "app/GameRoot.h"
#include "platform/headless/Harness.h"
#include "shell/Main.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

struct Game {
    vel::Harness h{[](vel::Runtime& rt) { return vel::makeGameRoot(rt); }};
    Main* shell = nullptr;
    MachineScreen* screen = nullptr;

    explicit Game(int machine) {
        h.setRecordValue("balance", 1e12);
        h.setRecordValue("levelNumber", 30.0);
        h.setRecordValue("diamond", 0.0);
        h.start();
        h.advance(5000);  // the splash, then the lobby
        shell = static_cast<Main*>(&h.root());
        h.runtime().runEvent([&] { shell->openMachine(machine); });
        h.advance(5000);  // the lobby -> machine hand-over
        screen = shell->machinePage();
    }
    // A spin whose draws land on the stops (free draws) or, with oddWinRandom < 15, on a band.
    void spin(double r1, double r2, double r3, int oddRandom = 50, int oddWinRandom = 50) {
        h.queueRandom({oddRandom / 100.0, oddWinRandom / 100.0, r1, r2, r3});
        h.runtime().runEvent([&] { screen->moveReel(); });
    }
    void frame(benchmark::State& state) {
        h.advance(kFrameMs);
        const vel::DrawList& list = h.runtime().drawList();
        benchmark::DoNotOptimize(list.commands.data());
        state.counters["drawCommands"] = double(list.commands.size());
    }
};

// Frames from 0.1 s to 1.4 s of a spin: three reels scrolling, then stopping and settling.
void BM_MachineFiveFrameDuringSpin(benchmark::State& state) {
    Game g(5);
    if (!g.screen) {
        state.SkipWithError("Machine Five did not open");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (n == 0) {
            state.PauseTiming();
            g.h.advance(4000);                    // the previous spin and its count are over
            g.spin(2 / 9.0, 1 / 9.0, 4.5 / 9.0);  // no fast spin, no pay
            g.h.advance(100);
            state.ResumeTiming();
        }
        g.frame(state);
        n = (n + 1) % 78;  // 1.3 s of frames
    }
}
BENCHMARK(BM_MachineFiveFrameDuringSpin);

// Frames of a forced three-of-a-kind win (three high3, 30 x bet): win box, highlight blinks, count-up, level-bar tween.
void BM_MachineFiveFrameDuringWin(benchmark::State& state) {
    Game g(5);
    if (!g.screen) {
        state.SkipWithError("Machine Five did not open");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (n == 0) {
            state.PauseTiming();
            g.h.advance(6000);
            g.spin(0.3, 0.3, 0.3, 15, 0);  // band 14..19: three high3 (no fast spin)
            g.h.advance(1700 + kFrameMs);  // evaluation has started the presentation
            if (!g.screen->ui().winBoxAnim->visible) {
                state.SkipWithError("the forced spin did not win");
                break;
            }
            state.ResumeTiming();
        }
        g.frame(state);
        n = (n + 1) % 96;  // 1.6 s of presentation
    }
}
BENCHMARK(BM_MachineFiveFrameDuringWin);

// The same for Machine One, whose reels write the diagnostic text at each stop.
void BM_MachineOneFrameDuringSpin(benchmark::State& state) {
    Game g(1);
    if (!g.screen) {
        state.SkipWithError("Machine One did not open");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        if (n == 0) {
            state.PauseTiming();
            g.h.advance(4000);
            g.spin(2 / 6.0, 4 / 6.0, 4.5 / 6.0);
            g.h.advance(100);
            state.ResumeTiming();
        }
        g.frame(state);
        n = (n + 1) % 78;
    }
}
BENCHMARK(BM_MachineOneFrameDuringSpin);

}  // namespace

BENCHMARK_MAIN();
