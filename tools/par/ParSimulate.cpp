#include "tools/par/Par.h"

#include "platform/Random.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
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

// A chunk plays kLanes lanes, each from its own stretch of the seed's generator: lane l of chunk c
// starts (c * kLanes + l) * kLaneDraws values in (a spin takes at most kMaxSpinDraws values, so
// stretches never overlap). The result depends only on the seed and the spin count, never on the
// threads.
constexpr int kLanes = 4;
constexpr uint64_t kLaneSpins = kSimChunk / kLanes;
constexpr uint64_t kLaneDraws = kLaneSpins * 16;
constexpr int kMaxSpinDraws = 2 + 3 * 2 + 1; // spin randoms, range chance + free draw per reel, wheel
static_assert(kMaxSpinDraws <= 16);

constexpr uint64_t kUnitEnd = uint64_t(1) << 53; // raw 53-bit draws are 0 .. 2^53 - 1

// The first u in [0, 2^53) for which `pred` holds, 2^53 when none; pred is false then true.
uint64_t firstTrue(const std::function<bool(uint64_t)>& pred) {
    uint64_t lo = 0, hi = kUnitEnd; // answer in [lo, hi]
    while (lo < hi) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (pred(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

double unitOf(uint64_t u) { return double(u) * 0x1.0p-53; } // unitFromBits(u << 11)

// Counters of one lane. The squares gather in 64 bits and are flushed into the 128-bit sums
// after every batch (a batch is at most kRefill / 5 spins).
struct LaneSums {
    Counters c;
    uint64_t sq = 0, wsq = 0;
    void flush() {
        c.paySq += sq;
        c.winSq += wsq;
        sq = wsq = 0;
    }
};

inline void count(const MachineDefinition& m, const OutcomeCell& cell, int segment, LaneSums& s) {
    const uint64_t pay = uint64_t(cell.pay);
    uint64_t win = pay;
    s.c.hits += pay > 0;
    s.c.anims += cell.anim;
    s.c.nudged += cell.nudged;
    s.c.paySum += pay;
    s.sq += pay * pay;
    if (segment >= 0) {
        const uint64_t prize = uint64_t(m.wheelPrizes[size_t(segment)]);
        ++s.c.wheels;
        s.c.prizeSum += prize;
        s.c.prizeSq += prize * prize;
        win += prize;
    }
    s.wsq += win * win;
}

// ---- The fast path ------------------------------------------------------------------------------
// Each lane keeps a buffer of raw draws; the four lanes refill together so that their generators'
// independent chains overlap, then each lane plays spins from its buffer in the game's order.

constexpr int kRefill = 512; // draws generated per lane and refill

struct Lane {
    PcgSource src;
    std::array<uint64_t, kRefill + kMaxSpinDraws> u{};
    int pos = 0, end = 0;
    uint64_t todo = 0;
    LaneSums sums;
    explicit Lane(uint64_t seed) : src(seed) {}
    bool needsDraws() const { return todo > 0 && end - pos < kMaxSpinDraws; }
    void compact() {
        std::copy(u.begin() + pos, u.begin() + end, u.begin());
        end -= pos;
        pos = 0;
    }
};

void refill(std::array<Lane, kLanes>& lanes) {
    bool all = true;
    for (Lane& l : lanes) {
        if (l.needsDraws()) l.compact();
        else all = false;
    }
    if (all) { // the common case: every lane at once, four chains side by side
        for (int i = 0; i < kRefill; ++i)
            for (Lane& l : lanes) l.u[size_t(l.end + i)] = rawUnit(l.src.nextBits());
        for (Lane& l : lanes) l.end += kRefill;
        return;
    }
    for (Lane& l : lanes) {
        if (!l.needsDraws()) continue;
        for (int i = 0; i < kRefill; ++i) l.u[size_t(l.end + i)] = rawUnit(l.src.nextBits());
        l.end += kRefill;
    }
}

// One spin from the lane's buffer: oddRandom, oddWinRandom, then each reel's range chance (two-range
// machines) and free draw, then the wheel segment when reel 3 rests on the trigger stop.
template <bool kTwoRanges>
inline void playFast(const MachineDefinition& m, const SimTables& t, const OutcomeTable& o, Lane& lane) {
    const uint64_t* u = lane.u.data() + lane.pos;
    const int odd = t.spinRandom.lookup(u[0]);
    const bool forced = u[1] < t.forcedBelow;
    std::array<int, 3> k{};
    for (int reel = 0; reel < 3; ++reel) {
        int free;
        if constexpr (kTwoRanges)
            free = t.free[size_t(u[2 + 2 * reel] >= t.firstRangeBelow)].lookup(u[3 + 2 * reel]);
        else
            free = t.free[0].lookup(u[2 + reel]);
        const int row = t.rows[size_t(forced)][size_t(reel)][size_t(odd)];
        k[size_t(reel)] = row >= 0 ? row : free;
    }
    lane.pos += kTwoRanges ? 8 : 5;
    const OutcomeCell& cell = o.at(k[0], k[1], k[2]);
    const int segment = cell.wheel ? t.wheel.lookup(lane.u[size_t(lane.pos++)]) : -1;
    count(m, cell, segment, lane.sums);
}

template <bool kTwoRanges>
Counters runChunkFast(const MachineDefinition& m, const SimTables& t, const OutcomeTable& o, uint64_t seed,
                      uint64_t chunk, uint64_t spins) {
    std::array<Lane, kLanes> lanes{Lane(seed), Lane(seed), Lane(seed), Lane(seed)};
    for (int l = 0; l < kLanes; ++l) {
        lanes[size_t(l)].src.advance((chunk * kLanes + uint64_t(l)) * kLaneDraws);
        const uint64_t first = uint64_t(l) * kLaneSpins;
        lanes[size_t(l)].todo = spins > first ? std::min(kLaneSpins, spins - first) : 0;
    }
    for (;;) {
        bool any = false;
        for (Lane& l : lanes) any = any || l.todo > 0;
        if (!any) break;
        refill(lanes);
        for (Lane& l : lanes) {
            for (; l.todo > 0 && l.end - l.pos >= kMaxSpinDraws; --l.todo) playFast<kTwoRanges>(m, t, o, l);
            l.sums.flush();
        }
    }
    Counters all;
    all.spins = spins;
    for (const Lane& l : lanes) all.add(l.sums.c);
    return all;
}

// ---- The reference path: the game's functions, value by value -----------------------------------

Counters runChunkReference(const MachineDefinition& m, const OutcomeTable& o, uint64_t seed, uint64_t chunk,
                           uint64_t spins) {
    Counters all;
    all.spins = spins;
    for (int l = 0; l < kLanes; ++l) {
        PcgSource src(seed);
        src.advance((chunk * kLanes + uint64_t(l)) * kLaneDraws);
        const uint64_t first = uint64_t(l) * kLaneSpins;
        const uint64_t todo = spins > first ? std::min(kLaneSpins, spins - first) : 0;
        auto next = [&src] { return src.next(); };
        LaneSums s;
        for (uint64_t i = 0; i < todo; ++i) {
            const double r1 = next();
            const double r2 = next();
            const SpinRandoms sr = drawSpinRandoms(r1, r2);
            std::array<int, 3> k{};
            for (int reel = 1; reel <= 3; ++reel) k[size_t(reel - 1)] = halfIndex(drawReelStop(m, reel, sr, next));
            const OutcomeCell& cell = o.at(k[0], k[1], k[2]);
            count(m, cell, cell.wheel ? wheelSegment(next()) : -1, s);
            s.flush();
        }
        all.add(s.c);
    }
    return all;
}

SimResult toResult(const std::vector<Counters>& perChunk) {
    Counters all;
    for (const Counters& c : perChunk) all.add(c);
    SimResult r;
    r.spins = all.spins; r.hits = all.hits; r.wheels = all.wheels; r.anims = all.anims; r.nudged = all.nudged;
    r.paySum = all.paySum; r.prizeSum = all.prizeSum; r.paySq = all.paySq; r.prizeSq = all.prizeSq; r.winSq = all.winSq;
    return r;
}

} // namespace

StepTable stepTable(const std::function<int(double)>& f) {
    StepTable t;
    const int first = f(0.0), last = f(unitOf(kUnitEnd - 1));
    for (int v = first + 1; v <= last; ++v)
        t.cuts.push_back(firstTrue([&](uint64_t u) { return f(unitOf(u)) >= v; }));
    constexpr uint64_t width = uint64_t(1) << StepTable::kShift;
    for (size_t b = 0; b < t.buckets.size(); ++b) {
        const uint64_t lo = b * width, hi = lo + width; // [lo, hi)
        StepTable::Bucket& bucket = t.buckets[b];
        bucket.base = f(unitOf(lo));
        for (uint64_t c : t.cuts)
            if (c > lo && c < hi) {
                if (bucket.cut != UINT64_MAX || f(unitOf(c)) != bucket.base + 1)
                    throw std::logic_error("stepTable: two steps in one bucket");
                bucket.cut = c;
            }
    }
    return t;
}

SimTables simTables(const MachineDefinition& m) {
    SimTables t;
    t.spinRandom = stepTable([](double r) { return spinRandom(r); });
    const int threshold = m.forcedThreshold;
    t.forcedBelow = firstTrue([&](uint64_t u) { return spinRandom(unitOf(u)) >= threshold; });
    const FreeDraw& fd = m.freeDraw;
    t.firstRangeBelow = firstTrue([&](uint64_t u) { return freeDrawRange(fd, unitOf(u)) != fd.range; });
    auto freeTable = [](int range) {
        return stepTable([range](double r) { return halfIndex(freeDrawStop(range, r)); });
    };
    t.free[0] = freeTable(fd.range);
    t.free[1] = fd.twoRanges() ? freeTable(fd.otherRange) : t.free[0];
    t.wheel = stepTable([](double r) { return wheelSegment(r); });
    for (auto& reel : t.rows[0]) reel.fill(-1);
    t.rows[1] = fastDraw(m).forcedHalf;
    return t;
}

namespace {

template <class RunChunk>
SimResult runChunks(const SimOptions& opt, RunChunk run) {
    const uint64_t chunks = (opt.spins + kSimChunk - 1) / kSimChunk;
    int threads = std::max(1, opt.threads);
    if (uint64_t(threads) > chunks && chunks > 0) threads = int(chunks);
    std::vector<Counters> perChunk(static_cast<size_t>(chunks));
    std::atomic<uint64_t> nextChunk{0};
    auto worker = [&] {
        for (uint64_t k; (k = nextChunk.fetch_add(1)) < chunks;) {
            uint64_t n = std::min<uint64_t>(kSimChunk, opt.spins - k * kSimChunk);
            perChunk[size_t(k)] = run(k, n);
        }
    };
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& th : pool) th.join();
    auto end = std::chrono::steady_clock::now();
    SimResult r = toResult(perChunk);
    r.seconds = std::chrono::duration<double>(end - start).count();
    r.threads = threads;
    return r;
}

} // namespace

SimResult simulate(const MachineDefinition& m, const SimOptions& opt) {
    const OutcomeTable table = outcomeTable(m);
    const SimTables t = simTables(m);
    const bool two = m.freeDraw.twoRanges();
    return runChunks(opt, [&](uint64_t chunk, uint64_t n) {
        return two ? runChunkFast<true>(m, t, table, opt.seed, chunk, n)
                   : runChunkFast<false>(m, t, table, opt.seed, chunk, n);
    });
}

SimResult simulateReference(const MachineDefinition& m, const SimOptions& opt) {
    const OutcomeTable table = outcomeTable(m);
    return runChunks(opt, [&](uint64_t chunk, uint64_t n) { return runChunkReference(m, table, opt.seed, chunk, n); });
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
FastDraw fastDraw(const MachineDefinition& m) {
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
} // namespace vel::par
