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

#include "tools/common/Progress.h"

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
// Each lane's generator is a local variable (so its state stays in registers) and fills a batch of
// raw draws; the four lanes fill side by side so that their independent chains overlap. Each lane
// then plays spins from its batch in the game's order. A spin's outcome is counted by its class
// (distinct pay, animation, wheel and nudge) and wheel segment; the sums are formed from those
// counts at the end, so the loop holds no arithmetic on pays.

constexpr int kRefill = 512; // draws generated per lane and refill
constexpr int kNoSegment = 12;
constexpr int kSegments = 13; // wheel segments 0 .. 11, and none

// The outcome table reduced to a class per landed triple.
struct ClassTable {
    std::vector<uint8_t> classOf;     // per cell of the outcome table
    std::vector<OutcomeCell> classes; // one cell per class
    std::vector<uint8_t> wheel;       // per class: 1 when the wheel turns
};

ClassTable classTable(const OutcomeTable& o) {
    ClassTable c;
    c.classOf.resize(o.cells.size());
    for (size_t i = 0; i < o.cells.size(); ++i) {
        const OutcomeCell& cell = o.cells[i];
        size_t k = 0;
        while (k < c.classes.size() && !(c.classes[k].pay == cell.pay && c.classes[k].anim == cell.anim &&
                                         c.classes[k].wheel == cell.wheel && c.classes[k].nudged == cell.nudged))
            ++k;
        if (k == c.classes.size()) {
            if (k == 256) throw std::logic_error("classTable: more than 256 outcome classes");
            OutcomeCell one = cell;
            one.line = -1;
            c.classes.push_back(one);
            c.wheel.push_back(cell.wheel ? 1 : 0);
        }
        c.classOf[i] = uint8_t(k);
    }
    return c;
}

struct LaneBuffer {
    std::array<uint64_t, kRefill + kMaxSpinDraws> u;
    int pos = 0, end = 0;
    uint64_t todo = 0;
    bool needsDraws() const { return todo > 0 && end - pos < kMaxSpinDraws; }
    void compact() {
        std::copy(u.begin() + pos, u.begin() + end, u.begin());
        end -= pos;
        pos = 0;
    }
};

pcg64 laneGenerator(uint64_t seed, uint64_t chunk, int lane) {
    PcgSource src(seed);
    src.advance((chunk * kLanes + uint64_t(lane)) * kLaneDraws);
    return src.generator();
}

inline void fill(pcg64& g, LaneBuffer& b) {
    uint64_t* out = b.u.data() + b.end;
    for (int i = 0; i < kRefill; ++i) out[i] = rawUnit(g());
    b.end += kRefill;
}

// One spin from draws `u`: oddRandom, oddWinRandom, then each reel's range chance (two-range
// machines) and free draw, then the wheel segment when the outcome turns the wheel. Returns the
// number of draws it took.
template <bool kTwoRanges>
inline int playFast(const SimTables& t, const ClassTable& ct, int steps, const uint64_t* u, uint64_t* counts) {
    const int odd = t.spinRandom.lookup(u[0]);
    const size_t forced = u[1] < t.forcedBelow;
    const uint32_t rows = t.rowWords[forced][size_t(odd)];
    int k[3];
    for (int reel = 0; reel < 3; ++reel) {
        int free;
        if constexpr (kTwoRanges)
            free = t.free[size_t(u[2 + 2 * reel] >= t.firstRangeBelow)].lookup(u[3 + 2 * reel]);
        else
            free = t.free[0].lookup(u[2 + reel]);
        const int row = int((rows >> (8 * reel)) & 0xff);
        k[reel] = row != 0xff ? row : free;
    }
    constexpr int used = kTwoRanges ? 8 : 5;
    const unsigned cls = ct.classOf[(size_t(k[0]) * size_t(steps) + size_t(k[1])) * size_t(steps) + size_t(k[2])];
    const int wheel = ct.wheel[cls];
    const int segment = t.wheel.lookup(u[used]); // read always (the batch holds it), used when the wheel turns
    ++counts[cls * kSegments + unsigned(wheel ? segment : kNoSegment)];
    return used + wheel;
}

template <bool kTwoRanges>
std::vector<uint64_t> runChunkFast(const SimTables& t, const ClassTable& ct, int steps, uint64_t seed,
                                   uint64_t chunk, uint64_t spins) {
    pcg64 g0 = laneGenerator(seed, chunk, 0), g1 = laneGenerator(seed, chunk, 1);
    pcg64 g2 = laneGenerator(seed, chunk, 2), g3 = laneGenerator(seed, chunk, 3);
    std::array<LaneBuffer, kLanes> lanes;
    for (int l = 0; l < kLanes; ++l) {
        const uint64_t first = uint64_t(l) * kLaneSpins;
        lanes[size_t(l)].todo = spins > first ? std::min(kLaneSpins, spins - first) : 0;
    }
    std::vector<uint64_t> counts(ct.classes.size() * kSegments, 0);
    uint64_t* const c = counts.data();
    // Spins a lane can surely play from its batch (each takes at most kMaxSpinDraws).
    auto playable = [](const LaneBuffer& l) {
        const int room = l.end - l.pos;
        return room < kMaxSpinDraws ? uint64_t(0) : std::min<uint64_t>(l.todo, uint64_t((room - kMaxSpinDraws) / kMaxSpinDraws + 1));
    };
    for (;;) {
        bool all = true, any = false;
        for (LaneBuffer& l : lanes) {
            any = any || l.todo > 0;
            if (l.needsDraws()) l.compact();
            else all = false;
        }
        if (!any) break;
        if (all) { // the common case: every lane at once, four chains side by side
            uint64_t* o0 = lanes[0].u.data() + lanes[0].end;
            uint64_t* o1 = lanes[1].u.data() + lanes[1].end;
            uint64_t* o2 = lanes[2].u.data() + lanes[2].end;
            uint64_t* o3 = lanes[3].u.data() + lanes[3].end;
            for (int i = 0; i < kRefill; ++i) {
                o0[i] = rawUnit(g0());
                o1[i] = rawUnit(g1());
                o2[i] = rawUnit(g2());
                o3[i] = rawUnit(g3());
            }
            for (LaneBuffer& l : lanes) l.end += kRefill;
        } else {
            if (lanes[0].needsDraws()) fill(g0, lanes[0]);
            if (lanes[1].needsDraws()) fill(g1, lanes[1]);
            if (lanes[2].needsDraws()) fill(g2, lanes[2]);
            if (lanes[3].needsDraws()) fill(g3, lanes[3]);
        }
        // The four lanes' spins in turn, so that their chains of lookups overlap (a spin's draws
        // start where the previous spin of its lane ended); then each lane alone to its batch's end.
        for (uint64_t n; (n = std::min({playable(lanes[0]), playable(lanes[1]), playable(lanes[2]),
                                         playable(lanes[3])})) > 0;) {
            const uint64_t *u0 = lanes[0].u.data(), *u1 = lanes[1].u.data();
            const uint64_t *u2 = lanes[2].u.data(), *u3 = lanes[3].u.data();
            int p0 = lanes[0].pos, p1 = lanes[1].pos, p2 = lanes[2].pos, p3 = lanes[3].pos;
            for (uint64_t i = 0; i < n; ++i) {
                p0 += playFast<kTwoRanges>(t, ct, steps, u0 + p0, c);
                p1 += playFast<kTwoRanges>(t, ct, steps, u1 + p1, c);
                p2 += playFast<kTwoRanges>(t, ct, steps, u2 + p2, c);
                p3 += playFast<kTwoRanges>(t, ct, steps, u3 + p3, c);
            }
            lanes[0].pos = p0; lanes[1].pos = p1; lanes[2].pos = p2; lanes[3].pos = p3;
            for (LaneBuffer& l : lanes) l.todo -= n;
        }
        for (LaneBuffer& l : lanes)
            for (; l.todo > 0 && l.end - l.pos >= kMaxSpinDraws; --l.todo)
                l.pos += playFast<kTwoRanges>(t, ct, steps, l.u.data() + l.pos, c);
    }
    return counts;
}

// The counters of a chunk from its class and segment counts.
Counters fromCounts(const MachineDefinition& m, const ClassTable& ct, const std::vector<uint64_t>& counts,
                    uint64_t spins) {
    Counters c;
    c.spins = spins;
    for (size_t k = 0; k < ct.classes.size(); ++k) {
        const OutcomeCell& cell = ct.classes[k];
        const uint64_t pay = uint64_t(cell.pay);
        for (int seg = 0; seg < kSegments; ++seg) {
            const uint64_t n = counts[k * kSegments + size_t(seg)];
            if (n == 0) continue;
            c.hits += pay > 0 ? n : 0;
            c.anims += cell.anim ? n : 0;
            c.nudged += cell.nudged ? n : 0;
            c.paySum += pay * n;
            c.paySq += (unsigned __int128)(pay * pay) * n;
            uint64_t win = pay;
            if (seg != kNoSegment) {
                const uint64_t prize = uint64_t(m.wheelPrizes[size_t(seg)]);
                c.wheels += n;
                c.prizeSum += prize * n;
                c.prizeSq += (unsigned __int128)(prize * prize) * n;
                win += prize;
            }
            c.winSq += (unsigned __int128)(win * win) * n;
        }
    }
    return c;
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
    for (size_t forced = 0; forced < 2; ++forced)
        for (size_t odd = 0; odd < 101; ++odd)
            for (size_t reel = 0; reel < 3; ++reel)
                t.rowWords[forced][odd] |= uint32_t(uint8_t(t.rows[forced][reel][odd])) << (8 * reel);
    return t;
}

namespace {

template <class RunChunk>
SimResult runChunks(const SimOptions& opt, RunChunk run) {
    const uint64_t chunks = (opt.spins + kSimChunk - 1) / kSimChunk;
    int threads = std::max(1, opt.threads);
    if (uint64_t(threads) > chunks && chunks > 0) threads = int(chunks);
    std::vector<Counters> perChunk(static_cast<size_t>(chunks));
    std::atomic<uint64_t> nextChunk{0}, spinsDone{0};
    tools::Progress progress("spins", opt.spins, opt.progress);
    auto worker = [&](bool reports) {
        for (uint64_t k; (k = nextChunk.fetch_add(1)) < chunks;) {
            uint64_t n = std::min<uint64_t>(kSimChunk, opt.spins - k * kSimChunk);
            perChunk[size_t(k)] = run(k, n);
            const uint64_t done = spinsDone.fetch_add(n, std::memory_order_relaxed) + n;
            if (reports) progress.update(done);
        }
    };
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker, false);
    worker(true);
    for (auto& th : pool) th.join();
    progress.finish();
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
    const ClassTable ct = classTable(table);
    const bool two = m.freeDraw.twoRanges();
    return runChunks(opt, [&](uint64_t chunk, uint64_t n) {
        return fromCounts(m, ct, two ? runChunkFast<true>(t, ct, table.steps, opt.seed, chunk, n)
                                     : runChunkFast<false>(t, ct, table.steps, opt.seed, chunk, n), n);
    });
}

DrawRate drawRate(uint64_t draws, uint64_t seed) {
    // The generators of a chunk's four lanes, filling batches side by side as the simulation does,
    // with every draw read once (summed) so that none is optimised away.
    pcg64 g0 = laneGenerator(seed, 0, 0), g1 = laneGenerator(seed, 0, 1);
    pcg64 g2 = laneGenerator(seed, 0, 2), g3 = laneGenerator(seed, 0, 3);
    std::array<std::array<uint64_t, kRefill>, kLanes> u;
    uint64_t sum = 0;
    const uint64_t rounds = (draws + kLanes * kRefill - 1) / (kLanes * kRefill);
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t r = 0; r < rounds; ++r) {
        for (int i = 0; i < kRefill; ++i) {
            u[0][size_t(i)] = rawUnit(g0());
            u[1][size_t(i)] = rawUnit(g1());
            u[2][size_t(i)] = rawUnit(g2());
            u[3][size_t(i)] = rawUnit(g3());
        }
        for (const auto& lane : u)
            for (uint64_t x : lane) sum += x;
    }
    DrawRate d;
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    d.draws = rounds * kLanes * kRefill;
    d.checksum = sum;
    return d;
}

double drawsPerSpin(const MachineDefinition& m, const SimResult& r) {
    if (r.spins == 0) return 0;
    return (m.freeDraw.twoRanges() ? 8.0 : 5.0) + double(r.wheels) / double(r.spins);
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
