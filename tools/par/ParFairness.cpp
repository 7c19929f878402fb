// The fairness run: spins played through the game's own draw functions, each reel's landed stops,
// the pay lines and the wheel segments tested against their exact chances by chi-square, and the
// return against the exact return.
#include "tools/par/Par.h"

#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sstream>

namespace vel::par {

namespace {

// Spins one lane plays in a full chunk. kSimChunk must divide evenly by kSimLanes, or the
// remainder of a full chunk would be counted in the spins yet not played.
constexpr uint64_t kLaneSpins = kSimChunk / kSimLanes;

// One lane's spins, value by value through the game's functions. Src is the concrete source type,
// so the game's PcgSource is called without a virtual call.
template <class Src> void playLane(const MachineDefinition& m, const OutcomeTable& outcome, Src& src, uint64_t spins,
                                   std::vector<uint64_t>& triples, std::array<uint64_t, 12>& segments) {
    const size_t steps = size_t(outcome.steps);
    auto next = [&src] { return src.next(); };
    for (uint64_t spin = 0; spin < spins; ++spin) {
        // The two values are drawn into named locals because C++ leaves the evaluation order of
        // function arguments open. Swapping or merging these draws would change what a seed
        // produces.
        const double rOdd = next();
        const double rOddWin = next();
        const SpinRandoms sr = drawSpinRandoms(rOdd, rOddWin);
        const int a = halfIndex(drawReelStop(m, 1, sr, next));
        const int b = halfIndex(drawReelStop(m, 2, sr, next));
        const int c = halfIndex(drawReelStop(m, 3, sr, next));
        // Packs the three half-stop indexes into one, reel 1 slowest. With 21 steps, indexes 1, 2,
        // 3 give (1 * 21 + 2) * 21 + 3 = 486. outcome.cells, and the distribution read in
        // fairnessReport, must use this same order.
        const size_t i = (size_t(a) * steps + size_t(b)) * steps + size_t(c);
        ++triples[i];
        // The wheel turns when reel 3 rests on its trigger after any nudge (landAndEvaluate).
        if (outcome.cells[i].wheel) ++segments[size_t(wheelSegment(next()))];
    }
}

template <class MakeSource>
FairnessCounts countRun(const MachineDefinition& m, const SimOptions& opt, MakeSource make) {
    // Shared body of both fairnessCounts overloads; make returns an owning pointer to a source
    // already placed at the given offset. Each chunk fills its own counters and takes the lock
    // just once, to add them to the totals. make itself runs outside the lock, so it must allow
    // calls from several threads at once.
    FairnessCounts out;
    out.spins = opt.spins;
    out.seed = opt.seed;
    // Reels can rest on half stops, so stops 0 to topStop give 2 * topStop + 1 positions: 21 for a
    // topStop of 10, and 9261 triples.
    out.steps = 2 * m.topStop + 1;
    const size_t cells = size_t(out.steps) * size_t(out.steps) * size_t(out.steps);
    out.triples.assign(cells, 0);
    const OutcomeTable outcome = outcomeTable(m);
    std::mutex sum;
    const ChunkRun timing = runInChunks(opt, [&](uint64_t chunk, uint64_t n) {
        std::vector<uint64_t> triples(cells, 0);
        std::array<uint64_t, 12> segments{};
        for (int l = 0; l < kSimLanes; ++l) {
            const uint64_t first = uint64_t(l) * kLaneSpins;
            // Lanes fill in order and the last used one may be short: with L spins per lane, a
            // chunk of L + 5 gives lane 0 L spins and lane 1 the other 5. The comparison comes
            // before the subtraction because n - first is unsigned and would wrap.
            const uint64_t todo = n > first ? std::min(kLaneSpins, n - first) : 0;
            if (todo == 0) continue;
            // The start depends on the chunk and lane numbers, not on the thread, which keeps a
            // lane's spins the same however the work is shared out.
            auto src = make(laneOffset(chunk, l));
            playLane(m, outcome, *src, todo, triples, segments);
        }
        // Whole-number sums: the order in which chunks arrive cannot change them.
        std::lock_guard<std::mutex> lock(sum);
        for (size_t i = 0; i < cells; ++i) out.triples[i] += triples[i];
        for (size_t s = 0; s < 12; ++s) out.segments[s] += segments[s];
    });
    out.seconds = timing.seconds;
    out.threads = timing.threads;
    return out;
}

}  // namespace

FairnessCounts fairnessCounts(const MachineDefinition& m, const SimOptions& opt) {
    // Builds a fresh generator from the seed for each lane and skips ahead to the lane's offset,
    // so no generator state is shared between threads.
    return countRun(m, opt, [&](uint64_t offset) {
        auto src = std::make_unique<PcgSource>(opt.seed);
        src->advance(offset);
        return src;
    });
}

FairnessCounts fairnessCounts(const MachineDefinition& m, const SimOptions& opt, const RandomSourceFactory& source) {
    return countRun(m, opt, [&](uint64_t offset) { return source.make(opt.seed, offset); });
}

double chiSquareTail(double x, int df) {
    if (df <= 0) return 1;
    if (!(x > 0)) return 1;
    // The upper tail of chi-square is the regularized incomplete gamma Q(df / 2, x / 2). For df 2
    // it reduces to exp(-x / 2), so x = 4.6 gives about 0.10.
    return boost::math::gamma_q(df / 2.0, x / 2.0);
}

ChiSquare chiSquare(const std::vector<double>& observed, const std::vector<double>& expected) {
    // Both vectors hold counts, not chances, and observed must be at least as long as expected.
    // Cells with small expected counts are pooled first, since the chi-square approximation is
    // poor for them.
    ChiSquare r;
    std::vector<std::pair<double, double>> cells;  // expected, observed
    double poolE = 0, poolO = 0;
    bool impossibleSeen = false;
    for (size_t i = 0; i < expected.size(); ++i) {
        const double e = expected[i], o = observed[i];
        if (!(e > 0)) {
            // A count where none is possible cannot enter the statistic, as it would divide by
            // zero. It forces p to 0 at the end instead, whatever the other cells say.
            if (o > 0) impossibleSeen = true;
            continue;
        }
        if (e < ChiSquare::kMinExpected) {
            poolE += e;
            poolO += o;
        } else {
            cells.emplace_back(e, o);
        }
    }
    if (poolE > 0) {
        // A large enough pool becomes a cell of its own, and so does a small one when there is
        // nothing to join. Were the minimum 5, expected counts 40, 30, 3 and 1 would pool to 4,
        // which joins the 30 and leaves two cells, 40 and 34.
        if (poolE >= ChiSquare::kMinExpected || cells.empty()) {
            cells.emplace_back(poolE, poolO);
        } else {  // a pool still too small joins the smallest cell
            auto smallest = std::min_element(cells.begin(), cells.end());
            smallest->first += poolE;
            smallest->second += poolO;
        }
    }
    for (const auto& [e, o] : cells) r.statistic += (o - e) * (o - e) / e;
    r.cells = int(cells.size());
    // One degree is lost because the observed and expected totals agree. A single cell, or none,
    // leaves df 0 and so p 1.
    r.df = std::max(0, r.cells - 1);
    r.p = impossibleSeen ? 0.0 : chiSquareTail(r.statistic, r.df);
    return r;
}

FairnessReport fairnessReport(const MachineDefinition& m, const Sheet& exact, const FairnessCounts& c) {
    // m, exact and c must all describe the same machine. Six tests are added per report: three
    // reels, pay lines, wheel and return.
    FairnessReport r;
    r.machine = exact.machine;
    r.screen = exact.screen;
    r.spins = c.spins;
    r.seed = c.seed;
    r.seconds = c.seconds;
    r.threads = c.threads;
    const double n = double(c.spins);
    const int steps = c.steps;
    const LandedDistribution d = landedDistribution(m);
    const OutcomeTable t = outcomeTable(m);
    // Everything below indexes the counts, the distribution and the outcome table with one shared
    // index, so the shapes must match before any loop runs.
    if (d.steps != steps || d.p.size() != c.triples.size())
        throw std::logic_error("fairnessReport: counts of another machine");

    // Each reel's landed stops: the marginals of the triples.
    for (int reel = 0; reel < 3; ++reel) {
        std::vector<double> obs(size_t(steps), 0), expd(size_t(steps), 0);
        for (int a = 0; a < steps; ++a)
            for (int b = 0; b < steps; ++b)
                for (int k = 0; k < steps; ++k) {
                    const size_t i = d.index(a, b, k);
                    const int at = reel == 0 ? a : reel == 1 ? b : k;
                    obs[size_t(at)] += double(c.triples[i]);
                    expd[size_t(at)] += n * d.p[i];
                }
        const ChiSquare x = chiSquare(obs, expd);
        r.tests.push_back({"reel " + std::to_string(reel + 1) + " landed stops", x.statistic, x.df, x.p});
    }

    // Pay lines (and no pay) as the rules resolve each landed triple, after any nudge.
    const size_t lines = m.lines.size();
    // The extra last class collects the triples that pay nothing, so the classes cover every
    // triple and the totals agree.
    std::vector<double> obs(lines + 1, 0), expd(lines + 1, 0);
    uint64_t paySum = 0;
    for (size_t i = 0; i < c.triples.size(); ++i) {
        const OutcomeCell& cell = t.cells[i];
        const size_t k = cell.pay > 0 && cell.line >= 0 ? size_t(cell.line) : lines;
        obs[k] += double(c.triples[i]);
        expd[k] += n * d.p[i];
        paySum += uint64_t(cell.pay) * c.triples[i];
    }
    const ChiSquare lx = chiSquare(obs, expd);
    r.tests.push_back({"pay lines (" + std::to_string(lx.cells) + " classes)", lx.statistic, lx.df, lx.p});

    // Wheel segments, twelve equally likely, given the turns seen.
    uint64_t turns = 0, prizeSum = 0;
    std::vector<double> segObs(12), segExp(12);
    for (size_t s = 0; s < 12; ++s) {
        turns += c.segments[s];
        prizeSum += uint64_t(m.wheelPrizes[s]) * c.segments[s];
        segObs[s] = double(c.segments[s]);
    }
    // The expected count comes from the turns seen, so this tests how turns spread, not how often
    // they happen. When turns / 12 is below the pooling minimum, all twelve segments merge into
    // one cell and p is 1.
    for (double& e : segExp) e = double(turns) / 12;
    const ChiSquare wx = chiSquare(segObs, segExp);
    r.tests.push_back({"wheel segments", wx.statistic, wx.df, wx.p});

    // The return per spin against the exact one, with the exact standard deviation of a spin's win.
    r.exactReturn = exact.totalReturn;
    r.simReturn = n > 0 ? double(paySum + prizeSum) / n : 0;
    // Standard error of the mean win: the deviation of one spin divided by the square root of the
    // spin count.
    const double se = n > 0 ? exact.sd / std::sqrt(n) : 0;
    r.low = r.simReturn - kZ99 * se;
    r.high = r.simReturn + kZ99 * se;
    const double z = se > 0 ? std::fabs(r.simReturn - r.exactReturn) / se : 0;
    // Two-sided normal tail: z = 1.96 gives p of about 0.05. The df of 0 makes fairnessText print
    // the statistic as a z value.
    r.tests.push_back({"return per spin", z, 0, std::erfc(z / std::sqrt(2.0))});
    return r;
}

bool fairnessPasses(const std::vector<FairnessReport>& reports, double alpha) {
    size_t tests = 0;
    for (const FairnessReport& r : reports) tests += r.tests.size();
    if (tests == 0) return false;
    // Splitting alpha over the tests keeps the chance that a sound generator fails any of them at
    // about alpha or less. With alpha 0.01 and 60 tests, each p must reach about 0.000167.
    const double each = alpha / double(tests);
    for (const FairnessReport& r : reports)
        for (const FairnessTest& t : r.tests)
            if (!(t.p >= each)) return false;
    return true;
}

namespace {
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}
// Small values switch to scientific form so they do not print as 0.0000: 0.00002 becomes 2.00e-05.
std::string pText(double p) { return p >= 1e-4 ? fmt("%.4f", p) : fmt("%.2e", p); }
}  // namespace

std::string fairnessText(const FairnessReport& r) {
    std::ostringstream o;
    o << "Machine " << r.machine << " (" << r.screen << "): " << r.spins << " spins, seed " << r.seed << "\n";
    o << "  test                          statistic    df  p-value     at 99 %\n";
    for (const FairnessTest& t : r.tests) {
        char line[160];
        // The pass mark here is a fixed 0.01 per row, looser on the generator's luck than the
        // shared threshold in fairnessPasses, so one FAIL row need not fail the whole run.
        std::snprintf(line, sizeof line, "  %-29s %-12s %-3s %-11s %s\n", t.name.c_str(),
                      (t.df > 0 ? fmt("%.2f", t.statistic) : "z " + fmt("%.2f", t.statistic)).c_str(),
                      t.df > 0 ? std::to_string(t.df).c_str() : "-", pText(t.p).c_str(), t.p >= 0.01 ? "pass" : "FAIL");
        o << line;
    }
    char ret[200];
    std::snprintf(ret, sizeof ret,
                  "  return per spin: exact %.6f, simulated %.6f, 99 %% interval [%.6f, %.6f], exact %s\n",
                  r.exactReturn, r.simReturn, r.low, r.high,
                  r.exactReturn >= r.low && r.exactReturn <= r.high ? "inside" : "OUTSIDE");
    o << ret;
    return o.str();
}

std::string fairnessSummary(const std::vector<FairnessReport>& reports, double alpha) {
    size_t tests = 0, under = 0;
    double seconds = 0;
    uint64_t spins = 0;
    int threads = 1;
    for (const FairnessReport& r : reports) {
        tests += r.tests.size();
        for (const FairnessTest& t : r.tests) under += t.p < 0.01;
        seconds += r.seconds;
        spins += r.spins;
        // Seconds and spins add up over the reports, while threads takes the largest count, so the
        // speed printed below is an average over the whole run.
        threads = std::max(threads, r.threads);
    }
    std::ostringstream o;
    o << tests << " tests, " << under << " with p below 0.01 (a sound generator: about "
      << fmt("%.1f", 0.01 * double(tests)) << " on average)\n";
    // An alpha of 0.01 prints as 99 %. With no tests the divisor is held at 1, and the verdict is
    // FAIL because fairnessPasses rejects an empty run.
    o << "verdict at " << fmt("%g", 100 * (1 - alpha)) << " % over all " << tests << " tests (each p at least "
      << fmt("%.3g", alpha / double(std::max<size_t>(1, tests)))
      << "): " << (fairnessPasses(reports, alpha) ? "pass" : "FAIL") << "\n";
    o << fmt("%.1f", seconds) << " s, " << fmt("%.1f", seconds > 0 ? double(spins) / seconds / 1e6 : 0)
      << " M spins/s on " << threads << " thread(s)\n";
    return o.str();
}

}  // namespace vel::par
