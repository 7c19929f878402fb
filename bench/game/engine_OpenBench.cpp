// What a tap that opens a machine, or its pay chart, costs natively: the shell's openMachine (the
// screen built at the tap, or taken from the screens built ahead while the lobby showed) and the
// machine's openPayChart (built at the tap, or ahead in the machine's frames with time to spare).
// The browser's figures are bench/web/opening.mjs's; this one shows what moved out of the tap.
#include <benchmark/benchmark.h>

#include "app/GameRoot.h"
#include "engine/MachineScreen.h"
#include "platform/headless/Harness.h"
#include "shell/Main.h"

namespace {

struct Lobby {
    vel::Harness h{[](vel::Runtime& rt) { return vel::makeGameRoot(rt); }};
    Main* shell = nullptr;
    Lobby() {
        h.setRecordValue("balance", 1e12);
        h.setRecordValue("levelNumber", 30.0);
        h.start();
        h.advance(5000);  // the splash, then the lobby
        shell = static_cast<Main*>(&h.root());
    }
    void workAhead() {
        while (h.runtime().runIdleWork()) {}
    }
    void backToLobby() {
        h.runtime().runEvent([&] { shell->gotoLobby(); });
        h.advance(5000);
    }
};

// state.range(0): the machine; state.range(1): 1 when the work ahead ran before the tap.
void BM_OpenMachine(benchmark::State& state) {
    Lobby g;
    const int machine = int(state.range(0));
    const bool ahead = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (ahead) g.workAhead();
        state.ResumeTiming();
        g.h.runtime().runEvent([&] { g.shell->openMachine(machine); });
        state.PauseTiming();
        if (!g.shell->machinePage()) {
            state.SkipWithError("the machine did not open");
            break;
        }
        g.backToLobby();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMachine)->ArgsProduct({{1, 3, 9}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_OpenPayChart(benchmark::State& state) {
    Lobby g;
    const int machine = int(state.range(0));
    const bool ahead = state.range(1) != 0;
    g.h.runtime().runEvent([&] { g.shell->openMachine(machine); });
    MachineScreen* s = g.shell->machinePage();
    if (!s) {
        state.SkipWithError("the machine did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (ahead) g.workAhead();
        state.ResumeTiming();
        g.h.runtime().runEvent([&] { s->openPayChart(); });
        state.PauseTiming();
        g.h.runtime().runEvent([&] { s->closePayChart(); });
        g.h.advance(20);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPayChart)->ArgsProduct({{1, 3, 9}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
