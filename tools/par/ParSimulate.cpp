#include "tools/par/Par.h"

#include "platform/Random.h"


#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace vel::par {

namespace {

struct Counters {
    uint64_t spins = 0, hits = 0, wheels = 0, anims = 0, nudged = 0, paySum = 0, prizeSum = 0;
    unsigned __int128 paySq = 0, prizeSq = 0, winSq = 0;
    void add(const Counters& o) {
        spins += o.spins; hits += o.hits; wheels += o.wheels; anims += o.anims; nudged += o.nudged;
        paySum += o.paySum; prizeSum += o.prizeSum; paySq += o.paySq; prizeSq += o.prizeSq; winSq += o.winSq;
    }
};

// A chunk plays kLanes lanes side by side, each from its own stretch of the seed's generator:
// lane l of chunk c starts (c * kLanes + l) * kLaneDraws values in (a spin takes at most
// 2 + 3 * 2 + 1 values, so stretches never overlap). The lanes' independent chains keep the core
// busy, and the result depends only on the seed and the spin count, never on the threads.
constexpr int kLanes = 4;
constexpr uint64_t kLaneSpins = kSimChunk / kLanes;
constexpr uint64_t kLaneDraws = kLaneSpins * 16;

struct Lane {
    PcgSource src;
    uint64_t sq = 0, wsq = 0; // flushed into the 128-bit sums before they could overflow
    explicit Lane(uint64_t seed) : src(seed) {}
};

FastDraw fastDrawTables(const MachineDefinition& m) {
    FastDraw f;
    f.free = m.freeDraw;
    f.threshold = m.forcedThreshold;
    for (int reel = 1; reel <= 3; ++reel)
        for (int v = 0; v <= 100; ++v) {
            const BandRow* row = forcedRow(m, reel, v);
            f.forcedHalf[size_t(reel - 1)][size_t(v)] = int8_t(row ? halfIndex(row->stop) : -1);
        }
    return f;
}

// One spin: the game's draws in the game's order (oddRandom, oddWinRandom, then each reel's
// range chance and free draw, then the wheel segment when the wheel starts).
inline void playSpin(const MachineDefinition& m, const FastDraw& f, const OutcomeTable& t, Lane& lane,
                     Counters& c) {
    auto next = [&lane] { return lane.src.next(); };
    double r1 = next();
    double r2 = next();
    const SpinRandoms sr = drawSpinRandoms(r1, r2);
    const int k1 = fastReelHalfSteps(f, 1, sr, next);
    const int k2 = fastReelHalfSteps(f, 2, sr, next);
    const int k3 = fastReelHalfSteps(f, 3, sr, next);
    const OutcomeCell& cell = t.at(k1, k2, k3);
    uint64_t pay = uint64_t(cell.pay);
    uint64_t win = pay;
    c.hits += pay > 0;
    c.anims += cell.anim;
    c.nudged += cell.nudged;
    c.paySum += pay;
    lane.sq += pay * pay;
    if (cell.wheel) {
        uint64_t prize = uint64_t(m.wheelPrizes[size_t(wheelSegment(next()))]);
        ++c.wheels;
        c.prizeSum += prize;
        c.prizeSq += prize * prize;
        win += prize;
    }
    lane.wsq += win * win;
}

Counters runChunk(const MachineDefinition& m, const FastDraw& f, const OutcomeTable& t, uint64_t seed,
                  uint64_t chunk, uint64_t spins) {
    std::array<Lane, kLanes> lanes{Lane(seed), Lane(seed), Lane(seed), Lane(seed)};
    std::array<uint64_t, kLanes> todo{};
    for (int l = 0; l < kLanes; ++l) {
        lanes[size_t(l)].src.advance((chunk * kLanes + uint64_t(l)) * kLaneDraws);
        uint64_t first = uint64_t(l) * kLaneSpins;
        todo[size_t(l)] = spins > first ? std::min(kLaneSpins, spins - first) : 0;
    }
    std::array<Counters, kLanes> c{};
    auto flush = [&](int l) {
        c[size_t(l)].paySq += lanes[size_t(l)].sq;
        c[size_t(l)].winSq += lanes[size_t(l)].wsq;
        lanes[size_t(l)].sq = lanes[size_t(l)].wsq = 0;
    };
    const uint64_t together = *std::min_element(todo.begin(), todo.end());
    for (uint64_t i = 0; i < together; ++i) {
        for (int l = 0; l < kLanes; ++l) playSpin(m, f, t, lanes[size_t(l)], c[size_t(l)]);
        if ((i & 0xffff) == 0xffff)
            for (int l = 0; l < kLanes; ++l) flush(l);
    }
    for (int l = 0; l < kLanes; ++l) {
        for (uint64_t i = together; i < todo[size_t(l)]; ++i) {
            playSpin(m, f, t, lanes[size_t(l)], c[size_t(l)]);
            if ((i & 0xffff) == 0xffff) flush(l);
        }
        flush(l);
    }
    Counters all;
    all.spins = spins;
    for (const Counters& x : c) all.add(x);
    return all;
}

} // namespace

SimResult simulate(const MachineDefinition& m, const SimOptions& opt) {
    const OutcomeTable table = outcomeTable(m);
    const FastDraw draw = fastDraw(m);
    const uint64_t chunks = (opt.spins + kSimChunk - 1) / kSimChunk;
    int threads = std::max(1, opt.threads);
    if (uint64_t(threads) > chunks && chunks > 0) threads = int(chunks);
    std::vector<Counters> perChunk(static_cast<size_t>(chunks));
    std::atomic<uint64_t> nextChunk{0};
    auto worker = [&] {
        for (uint64_t k; (k = nextChunk.fetch_add(1)) < chunks;) {
            uint64_t n = std::min<uint64_t>(kSimChunk, opt.spins - k * kSimChunk);
            perChunk[size_t(k)] = runChunk(m, draw, table, opt.seed, k, n);
        }
    };
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& th : pool) th.join();
    auto end = std::chrono::steady_clock::now();

    Counters all;
    for (const Counters& c : perChunk) all.add(c);
    SimResult r;
    r.spins = all.spins; r.hits = all.hits; r.wheels = all.wheels; r.anims = all.anims; r.nudged = all.nudged;
    r.paySum = all.paySum; r.prizeSum = all.prizeSum; r.paySq = all.paySq; r.prizeSq = all.prizeSq; r.winSq = all.winSq;
    r.seconds = std::chrono::duration<double>(end - start).count();
    r.threads = threads;
    return r;
}

std::vector<SimFigure> simFigures(const Sheet& x, const SimResult& r) {
    std::vector<SimFigure> out;
    const double n = double(r.spins);
    if (r.spins == 0) return out;
    auto meanFigure = [&](const std::string& name, double exact, double sum, double sq, double count) {
        double mean = count > 0 ? sum / count : 0;
        double var = count > 1 ? std::max(0.0, (sq - count * mean * mean) / (count - 1)) : 0;
        double half = count > 0 ? kZ99 * std::sqrt(var / count) : 0;
        out.push_back({name, exact, mean, mean - half, mean + half});
    };
    auto rateFigure = [&](const std::string& name, double exact, double hits) {
        double p = hits / n;
        double half = kZ99 * std::sqrt(std::max(p * (1 - p), 0.0) / n);
        out.push_back({name, exact, p, p - half, p + half});
    };
    meanFigure("return (pay + wheel) per spin", x.totalReturn, double(r.paySum + r.prizeSum), double(r.winSq), n);
    meanFigure("mean pay per spin", x.meanPay, double(r.paySum), double(r.paySq), n);
    rateFigure("hit frequency", x.hitFrequency, double(r.hits));
    rateFigure("wheel trigger rate", x.wheelRate, double(r.wheels));
    meanFigure("mean wheel prize", x.meanWheelPrize, double(r.prizeSum), double(r.prizeSq), double(r.wheels));
    rateFigure("jackpot animation rate", x.jackpotAnimationRate, double(r.anims));
    rateFigure("nudge rate", x.nudgeRate, double(r.nudged));
    return out;
}

} // namespace vel::par

namespace vel::par {
FastDraw fastDraw(const MachineDefinition& m) { return fastDrawTables(m); }
} // namespace vel::par
