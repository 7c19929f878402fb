// Rank lookup and board assembly on the in-memory index with one million players.
#include <benchmark/benchmark.h>

#include <random>

#include "RankIndex.h"

using namespace velmora::server;

namespace {

constexpr int players = 1000000;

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

std::vector<std::string> someIds() {
  std::mt19937_64 rng(11);
  std::vector<std::string> ids;
  for (int i = 0; i < 4096; ++i) ids.push_back("bench-" + std::to_string(1 + rng() % players));
  return ids;
}

void rankOf(benchmark::State& state) {
  RankIndex& idx = index();
  auto ids = someIds();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(idx.rankOf(ids[i++ % ids.size()]));
}
BENCHMARK(rankOf);

void boardForPage(benchmark::State& state) {
  RankIndex& idx = index();
  auto ids = someIds();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(idx.board(ids[i++ % ids.size()], 100, 2));
}
BENCHMARK(boardForPage);

void updateBest(benchmark::State& state) {
  RankIndex& idx = index();
  std::mt19937_64 rng(13);
  std::uint64_t seq = players + 1;
  std::vector<std::string> ids = someIds();
  std::size_t i = 0;
  for (auto _ : state) {
    idx.put(ids[i++ % ids.size()], PlayerRecord{static_cast<std::int64_t>(rng() % 100000000), seq++, 2, 0});
  }
}
BENCHMARK(updateBest);

}  // namespace

BENCHMARK_MAIN();
