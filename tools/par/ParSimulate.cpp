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
        spins += o.spins;
        hits += o.hits;
        wheels += o.wheels;
        anims += o.anims;
        nudged += o.nudged;
        paySum += o.paySum;
        prizeSum += o.prizeSum;
        paySq += o.paySq;
        prizeSq += o.prizeSq;
        winSq += o.winSq;
    }
};

// A chunk plays kLanes lanes, each from its own stretch of the seed's generator: lane l of chunk c
// starts (c * kLanes + l) * kLaneDraws values in (a spin takes at most kMaxSpinDraws values and a
// lane draws one value ahead, so stretches never overlap). The result depends only on the seed and the spin count,
// never on the threads.
constexpr int kLanes = kSimLanes;
constexpr uint64_t kLaneSpins = kSimChunk / kLanes;
constexpr uint64_t kLaneDraws = kLaneSpins * 16;
constexpr int kMaxSpinDraws = 2 + 3 * 2 + 1;  // spin randoms, range chance + free draw per reel, wheel
static_assert(kMaxSpinDraws < 16);

constexpr uint64_t kUnitEnd = uint64_t(1) << 53;  // raw 53-bit draws are 0 .. 2^53 - 1

// The first u in [0, 2^53) for which `pred` holds, 2^53 when none; pred is false then true.
uint64_t firstTrue(const std::function<bool(uint64_t)>& pred) {
    uint64_t lo = 0, hi = kUnitEnd;  // answer in [lo, hi]
    while (lo < hi) {
        uint64_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

double unitOf(uint64_t u) { return double(u) * 0x1.0p-53; }  // unitFromBits(u << 11)

// Counters of one lane of the reference path. The squares gather in 64 bits and are flushed into the
// 128-bit sums after every spin.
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
// Each lane's generator is a local variable (so its state stays in registers) and two lanes play
// side by side so that their independent chains overlap. A spin's landed triple indexes a table of
// outcome classes (distinct pay, animation, wheel and nudge), and the loop only counts spins by
// class and wheel segment; the sums are formed from those counts at the end, so the loop holds no
// arithmetic on pays.

constexpr int kNoSegment = 12;
constexpr int kSegments = 13;  // wheel segments 0 .. 11, and none

// The outcome table reduced to a class per landed triple, for the loop: the triple (s1, s2, s3) in
// half steps indexes classOf at (s1 << 2b) | (s2 << b) | s3, b = 4 bits per reel for up to 16 half
// steps, 5 for up to 32 (shifts and ors in place of multiplications); the classes that turn the
// wheel come last, from wheelFrom on, so that one comparison tells.
struct ClassTable {
    int bits = 4;
    std::vector<uint8_t> classOf;      // 2^(3 bits) entries, by packed triple
    std::vector<OutcomeCell> classes;  // one cell per class
    unsigned wheelFrom = 0;            // first class that turns the wheel
};

ClassTable classTable(const OutcomeTable& o) {
    if (o.steps > 32) throw std::logic_error("classTable: more than 32 half steps on a reel");
    auto same = [](const OutcomeCell& a, const OutcomeCell& b) {
        return a.pay == b.pay && a.anim == b.anim && a.wheel == b.wheel && a.nudged == b.nudged;
    };
    ClassTable c;
    for (int pass = 0; pass < 2; ++pass) {  // the classes without the wheel, then those with it
        if (pass == 1) c.wheelFrom = unsigned(c.classes.size());
        for (const OutcomeCell& cell : o.cells) {
            if ((cell.wheel != 0) != (pass == 1)) continue;
            if (std::any_of(c.classes.begin(), c.classes.end(), [&](const OutcomeCell& k) { return same(k, cell); }))
                continue;
            if (c.classes.size() == 256) throw std::logic_error("classTable: more than 256 outcome classes");
            OutcomeCell one = cell;
            one.line = -1;
            c.classes.push_back(one);
        }
    }
    c.bits = o.steps <= 16 ? 4 : 5;
    c.classOf.assign(size_t(1) << (3 * c.bits), 0);
    for (int i1 = 0; i1 < o.steps; ++i1)
        for (int i2 = 0; i2 < o.steps; ++i2)
            for (int i3 = 0; i3 < o.steps; ++i3) {
                const OutcomeCell& cell = o.at(i1, i2, i3);
                const auto k = std::find_if(c.classes.begin(), c.classes.end(),
                                            [&](const OutcomeCell& x) { return same(x, cell); });
                c.classOf[(size_t(i1) << (2 * c.bits)) | (size_t(i2) << c.bits) | size_t(i3)] =
                    uint8_t(k - c.classes.begin());
            }
    return c;
}

// A forced spin's rows as one word per [forced][oddRandom], packed as classOf's index: the low half
// keeps the free draws of the reels without a row (all ones in their bits), the high half holds the
// rows' half steps.
std::array<std::array<uint32_t, 101>, 2> rowMix(const SimTables& t, int bits) {
    std::array<std::array<uint32_t, 101>, 2> mix{};
    for (size_t forced = 0; forced < 2; ++forced)
        for (size_t odd = 0; odd < 101; ++odd)
            for (size_t reel = 0; reel < 3; ++reel) {
                const int row = t.rows[forced][reel][odd];
                const unsigned shift = unsigned(bits) * unsigned(2 - reel);
                const uint32_t ones = (1u << bits) - 1;
                mix[forced][odd] |= row < 0 ? ones << shift : uint32_t(row) << (16 + shift);
            }
    return mix;
}

struct LoopTables {
    const SimTables& t;
    const ClassTable& ct;
    std::array<std::array<uint32_t, 101>, 2> mix;
    uint64_t forcedBits = 0;  // a 64-bit draw below this forces the spin (u < forcedBelow)
};

LoopTables loopTables(const SimTables& t, const ClassTable& ct) {
    LoopTables lt{t, ct, rowMix(t, ct.bits)};
    if (t.forcedBelow < kUnitEnd) {
        lt.forcedBits = t.forcedBelow << 11;
    } else {  // every spin forced: the free spin's rows are the forced ones
        lt.mix[0] = lt.mix[1];
    }
    return lt;
}

pcg64 laneGenerator(uint64_t seed, uint64_t chunk, int lane) {
    PcgSource src(seed);
    src.advance(laneOffset(chunk, lane));
    return src.generator();
}

// No batches: each spin draws its values straight from its lane's generator into registers, so the
// generator's multiplications and the spin's table lookups overlap in the core. A lane keeps the one
// value drawn ahead (`carry`): a spin takes it as oddRandom, draws the other values of its spin and
// one more, which is the wheel's segment when the wheel turns (then the lane draws the next carry)
// and the next spin's oddRandom when not. The draws are the game's, in its order.

// Counts of one lane by [segment][class] (kNoSegment: the wheel did not turn), room for every class.
constexpr size_t kLaneCells = kSegments * 256;

template <bool kTwoRanges, unsigned kBits>
inline void spinFused(const LoopTables& lt, unsigned wheelFrom, pcg64& g, uint64_t& carry, uint32_t* counts) {
    const SimTables& t = lt.t;
    const uint64_t u0 = carry, u1 = g();
    unsigned s[3];
    for (int reel = 0; reel < 3; ++reel) {
        if constexpr (kTwoRanges) {
            const uint64_t chance = g();
            s[reel] = unsigned(t.free[size_t((chance >> 11) >= t.firstRangeBelow)].lookupDraw(g()));
        } else {
            s[reel] = unsigned(t.free[0].lookupDraw(g()));
        }
    }
    const uint64_t next = g();
    const unsigned odd = unsigned(t.spinRandom.lookupDraw(u0));
    const uint32_t mix = lt.mix[u1 < lt.forcedBits][odd];
    const unsigned free = (s[0] << (2 * kBits)) | (s[1] << kBits) | s[2];
    const unsigned cls = lt.ct.classOf[(free & mix) | (mix >> 16)];
    if (__builtin_expect(cls >= wheelFrom, 0)) {
        ++counts[unsigned(t.wheel.lookupDraw(next)) * 256 + cls];
        carry = g();
    } else {
        ++counts[kNoSegment * 256 + cls];
        carry = next;
    }
}

template <bool kTwoRanges, unsigned kBits>
std::vector<uint64_t> runChunkFused(const LoopTables& lt, uint64_t seed, uint64_t chunk, uint64_t spins) {
    const unsigned wheelFrom = lt.ct.wheelFrom;  // a local: the counts' stores cannot change it
    std::array<uint64_t, kLanes> todo{};
    for (int l = 0; l < kLanes; ++l) {
        const uint64_t first = uint64_t(l) * kLaneSpins;
        todo[size_t(l)] = spins > first ? std::min(kLaneSpins, spins - first) : 0;
    }
    // Each lane counts into its own table, so that the lanes' increments never wait on each other.
    std::vector<uint32_t> laneCounts(kLaneCells * kLanes, 0);
    for (int l = 0; l < kLanes; l += 2) {  // two lanes side by side, their chains overlapping
        pcg64 ga = laneGenerator(seed, chunk, l), gb = laneGenerator(seed, chunk, l + 1);
        uint64_t ca = ga(), cb = gb();
        uint32_t* const na = laneCounts.data() + size_t(l) * kLaneCells;
        uint32_t* const nb = na + kLaneCells;
        const uint64_t ta = todo[size_t(l)], tb = todo[size_t(l) + 1], both = std::min(ta, tb);
        for (uint64_t i = 0; i < both; ++i) {
            spinFused<kTwoRanges, kBits>(lt, wheelFrom, ga, ca, na);
            spinFused<kTwoRanges, kBits>(lt, wheelFrom, gb, cb, nb);
        }
        for (uint64_t i = both; i < ta; ++i) spinFused<kTwoRanges, kBits>(lt, wheelFrom, ga, ca, na);
        for (uint64_t i = both; i < tb; ++i) spinFused<kTwoRanges, kBits>(lt, wheelFrom, gb, cb, nb);
    }
    const size_t cells = lt.ct.classes.size() * kSegments;
    std::vector<uint64_t> counts(cells, 0);
    for (size_t l = 0; l < kLanes; ++l)
        for (size_t k = 0; k < lt.ct.classes.size(); ++k)
            for (size_t seg = 0; seg < kSegments; ++seg)
                counts[k * kSegments + seg] += laneCounts[l * kLaneCells + seg * 256 + k];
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
        src.advance(laneOffset(chunk, l));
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
    r.spins = all.spins;
    r.hits = all.hits;
    r.wheels = all.wheels;
    r.anims = all.anims;
    r.nudged = all.nudged;
    r.paySum = all.paySum;
    r.prizeSum = all.prizeSum;
    r.paySq = all.paySq;
    r.prizeSq = all.prizeSq;
    r.winSq = all.winSq;
    return r;
}

}  // namespace

StepTable stepTable(const std::function<int(double)>& f) {
    StepTable t;
    const int first = f(0.0), last = f(unitOf(kUnitEnd - 1));
    if (first < 0 || last >= int(StepTable::kMixed)) throw std::logic_error("stepTable: value out of range");
    for (int v = first + 1; v <= last; ++v) t.cuts.push_back(firstTrue([&](uint64_t u) { return f(unitOf(u)) >= v; }));
    constexpr uint64_t width = uint64_t(1) << StepTable::kShift;
    for (size_t b = 0; b < t.words.size(); ++b) {
        const uint64_t lo = b * width, hi = lo + width;  // [lo, hi)
        const int base = f(unitOf(lo));
        uint64_t cut = lo;  // none: every u of the bucket is at or past it
        for (uint64_t c : t.cuts)
            if (c > lo && c < hi) {
                if (cut != lo || f(unitOf(c)) != base + 1) throw std::logic_error("stepTable: two steps in one bucket");
                cut = c;
            }
        t.words[b] = (cut << 11) | uint64_t(cut == lo ? base : base + 1);
    }
    constexpr uint64_t coarseWidth = uint64_t(1) << (53 - StepTable::kCoarseBits);
    for (size_t b = 0; b < t.coarse.size(); ++b) {
        const uint64_t lo = b * coarseWidth, hi = lo + coarseWidth;
        const bool mixed = std::any_of(t.cuts.begin(), t.cuts.end(), [&](uint64_t c) { return c > lo && c < hi; });
        t.coarse[b] = mixed ? StepTable::kMixed : uint8_t(f(unitOf(lo)));
    }
    return t;
}

UnitSplit unitSplit(const std::string& name, const std::function<int(double)>& f,
                    const std::function<double(int)>& idealChance) {
    UnitSplit s;
    s.name = name;
    const int first = f(0.0), last = f(unitOf(kUnitEnd - 1));
    uint64_t from = 0;
    for (int v = first; v <= last; ++v) {
        const uint64_t to = v == last ? kUnitEnd : firstTrue([&](uint64_t u) { return f(unitOf(u)) > v; });
        const double ideal = idealChance(v) * 0x1.0p53;
        s.worst = std::max(s.worst, std::fabs(double(to - from) - ideal));
        ++s.values;
        from = to;
    }
    return s;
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

template <class RunChunk> SimResult runChunks(const SimOptions& opt, RunChunk run) {
    const uint64_t chunks = (opt.spins + kSimChunk - 1) / kSimChunk;
    std::vector<Counters> perChunk(static_cast<size_t>(chunks));
    const ChunkRun timing = runInChunks(opt, [&](uint64_t k, uint64_t n) { perChunk[size_t(k)] = run(k, n); });
    SimResult r = toResult(perChunk);
    r.seconds = timing.seconds;
    r.threads = timing.threads;
    return r;
}

}  // namespace

uint64_t laneOffset(uint64_t chunk, int lane) { return (chunk * kLanes + uint64_t(lane)) * kLaneDraws; }

ChunkRun runInChunks(const SimOptions& opt, const std::function<void(uint64_t chunk, uint64_t spins)>& run) {
    const uint64_t chunks = (opt.spins + kSimChunk - 1) / kSimChunk;
    int threads = std::max(1, opt.threads);
    if (uint64_t(threads) > chunks && chunks > 0) threads = int(chunks);
    std::atomic<uint64_t> nextChunk{0}, spinsDone{0};
    tools::Progress progress("spins", opt.spins, opt.progress);
    auto worker = [&](bool reports) {
        for (uint64_t k; (k = nextChunk.fetch_add(1)) < chunks;) {
            uint64_t n = std::min<uint64_t>(kSimChunk, opt.spins - k * kSimChunk);
            run(k, n);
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
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), threads};
}

SimResult simulate(const MachineDefinition& m, const SimOptions& opt) {
    const SimTables t = simTables(m);
    const ClassTable ct = classTable(outcomeTable(m));
    const LoopTables lt = loopTables(t, ct);
    auto run = m.freeDraw.twoRanges() ? (ct.bits == 4 ? runChunkFused<true, 4> : runChunkFused<true, 5>)
                                      : (ct.bits == 4 ? runChunkFused<false, 4> : runChunkFused<false, 5>);
    return runChunks(opt,
                     [&](uint64_t chunk, uint64_t n) { return fromCounts(m, ct, run(lt, opt.seed, chunk, n), n); });
}

DrawRate drawRate(uint64_t draws, uint64_t seed) {
    // The generators of a chunk's four lanes drawing side by side into registers, as the simulation
    // draws (it plays two lanes side by side; four is the generator's fastest), with every draw read
    // once (summed) so that none is optimised away.
    pcg64 g0 = laneGenerator(seed, 0, 0), g1 = laneGenerator(seed, 0, 1);
    pcg64 g2 = laneGenerator(seed, 0, 2), g3 = laneGenerator(seed, 0, 3);
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const uint64_t rounds = (draws + kLanes - 1) / kLanes;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t r = 0; r < rounds; ++r) {
        s0 += g0();
        s1 += g1();
        s2 += g2();
        s3 += g3();
    }
    DrawRate d;
    d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    d.draws = rounds * kLanes;
    d.checksum = s0 + s1 + s2 + s3;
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

}  // namespace vel::par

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
}  // namespace vel::par
