// Rank lookup and board assembly on the in-memory index, one million players by default
// (VELMORA_BENCH_PLAYERS sets another size). Every call asks for another player, in a random order
// over the whole board, so the figures include the cache misses a real board has.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "RankIndex.h"

using namespace velmora::server;

namespace {

const int players = [] {
    const char* env = std::getenv("VELMORA_BENCH_PLAYERS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 1000000;
}();

RankIndex& index() {
    static RankIndex* built = [] {
        auto* idx = new RankIndex;
        idx->reserve(players);
        std::mt19937_64 rng(7);
        for (int i = 1; i <= players; ++i) {
            idx->put("bench-" + std::to_string(i),
                     PlayerRecord{static_cast<std::int64_t>(rng() % 100000000), static_cast<std::uint64_t>(i), 1, 0});
        }
        return idx;
    }();
    return *built;
}

// Every player once, shuffled.
const std::vector<std::string>& someIds() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> all;
        all.reserve(static_cast<std::size_t>(players));
        for (int i = 1; i <= players; ++i) all.push_back("bench-" + std::to_string(i));
        std::shuffle(all.begin(), all.end(), std::mt19937_64(11));
        return all;
    }();
    return ids;
}

void rankOf(benchmark::State& state) {
    RankIndex& idx = index();
    const auto& ids = someIds();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(idx.rankOf(ids[i++ % ids.size()]));
}
BENCHMARK(rankOf);

void boardForPage(benchmark::State& state) {
    RankIndex& idx = index();
    const auto& ids = someIds();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(idx.board(ids[i++ % ids.size()], 100, 2));
}
BENCHMARK(boardForPage);

void updateBest(benchmark::State& state) {
    RankIndex& idx = index();
    std::mt19937_64 rng(13);
    std::uint64_t seq = players + 1;
    const auto& ids = someIds();
    std::size_t i = 0;
    for (auto _ : state) {
        idx.put(ids[i++ % ids.size()], PlayerRecord{static_cast<std::int64_t>(rng() % 100000000), seq++, 2, 0});
    }
}
BENCHMARK(updateBest);

// A start's fill: every player added once, then the order built (the lookup table and the sorted
// runs are made on the fill's own thread, so the figure is the process's CPU time).
void fill(benchmark::State& state) {
    const auto& ids = someIds();
    std::mt19937_64 rng(17);
    std::vector<std::int64_t> bests(ids.size());
    for (auto& b : bests) b = static_cast<std::int64_t>(rng() % 100000000);
    for (auto _ : state) {
        RankIndex idx;
        idx.reserve(ids.size());
        idx.beginFill();
        for (std::size_t i = 0; i < ids.size(); ++i) idx.add(ids[i], PlayerRecord{bests[i], i + 1, 1, 0});
        idx.endFill();
        benchmark::DoNotOptimize(idx.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(fill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
