// velmora-par's engine: exact figures of a machine by enumerating every draw, a seeded,
// thread-count-independent simulation of the same draws, the fairness run that tests the game's
// draws against the exact chances, and the rules' generator for outside batteries. All run the
// machine definitions that the game plays (drawReelStop, planNudges, evaluate).
#pragma once

#include "machines/ExactSheet.h"
#include "machines/MachineDefinition.h"
#include "platform/Random.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vel::par {

inline constexpr double kZ90 = 1.6448536269514722;
inline constexpr double kZ95 = 1.959963984540054;
inline constexpr double kZ99 = 2.5758293035489004;

// The exact enumeration lives with the machines (the pay charts read it too).
using vel::forcedChance;
using vel::freeDrawChances;
using vel::halfIndex;
using vel::LandedDistribution;
using vel::landedDistribution;
using vel::OutcomeCell;
using vel::OutcomeTable;
using vel::outcomeTable;
using vel::spinRandomChance;

struct LineFigure {
    std::string id, label;
    std::string text;  // the line as the player reads it, on the pay chart too (vel::showPayLine)
    int pay = 0;
    bool jackpotAnimation = false;
    double probability = 0;
    double hits = 0;         // landed combinations paying this line in one cycle (see Sheet::cycle)
    double returnShare = 0;  // share of the return including the wheel
};

struct WinBucket {
    double win = 0;  // multiple of the bet
    double probability = 0;
};

struct Interval {
    double spins = 0;
    double level = 0;  // 0.90, 0.95, 0.99
    double low = 0, high = 0;
};

struct Sheet {
    std::string machine, screen;
    int topStop = 0;
    double forcedRate = 0;
    double hitFrequency = 0;  // spin pays something (before the wheel)
    double meanPay = 0;       // spin pay per spin, in bets
    double wheelRate = 0;
    double meanWheelPrize = 0;
    double wheelReturn = 0;  // wheelRate * meanWheelPrize
    double totalReturn = 0;  // meanPay + wheelReturn
    double jackpotAnimationRate = 0;
    double nudgeRate = 0;
    double sd = 0;  // of the whole win of a spin (pay + wheel prize)
    double vi90 = 0, vi95 = 0, vi99 = 0;
    std::vector<Interval> intervals;              // return after 10^3 .. 10^7 spins at 90/95/99 %
    double largestPay = 0, largestPayChance = 0;  // largest spin pay
    double largestWin = 0, largestWinChance = 0;  // largest pay + wheel prize
    double cycle = 0;                             // equally likely elementary outcomes behind `hits`
    std::vector<LineFigure> lines;                // every pay line, in rule order
    std::vector<WinBucket> payDistribution;       // spin pay only
    std::vector<WinBucket> winDistribution;       // pay + wheel prize
};
Sheet computeSheet(const MachineDefinition& m);

// The stop draw of drawReelStop with the band table walked once per (reel, oddRandom) up front:
// the same free draw (freeDrawRange, freeDrawStop) and the same rows (forcedRow), without the walk.
// Returns the stop in half steps. The simulation takes its rows from here (see SimTables).
struct FastDraw {
    FreeDraw free;
    int threshold = 15;
    std::array<std::array<int8_t, 101>, 3> forcedHalf{};  // half steps of the row's stop, -1: keep
};
FastDraw fastDraw(const MachineDefinition& m);
template <class Next> inline int fastReelHalfSteps(const FastDraw& f, int reel, const SpinRandoms& sr, Next& next) {
    int range = f.free.range;
    if (f.free.twoRanges()) range = freeDrawRange(f.free, next());
    int k = halfIndex(freeDrawStop(range, next()));
    int forced = f.forcedHalf[size_t(reel - 1)][size_t(sr.oddRandom)];
    return (sr.oddWinRandom < f.threshold && forced >= 0) ? forced : k;
}

// A draw turned into a whole number is a nondecreasing step function of the raw 53-bit integer u
// behind r = u * 2^-53 (every formula of the draws is built from correctly rounded, hence monotone,
// operations). A StepTable holds the first u of every step, found by bisection on the game's own
// formula, so the simulation compares raw draws against cut points instead of converting them to
// doubles: lookup(u) equals the formula for every u (tests check both sides of every cut and both
// ends of every coarse bucket).
// Two levels. The top 12 bits of the draw pick a coarse bucket that holds its value, or kMixed when
// a step falls inside it (a few buckets in a hundred: a rare branch). The top 8 bits pick a fine
// bucket holding at most one step (steps are at least 2^53 / 128 apart; building a closer table
// throws), in one word: (c << 11) | v, v the value at the bucket's end and c the first u of its step,
// or the bucket's first u when it has none. The value of a 64-bit draw x (u = x >> 11) is then
// v - ((x | 0x7ff) < word).
struct StepTable {
    static constexpr int kBucketBits = 8;
    static constexpr int kShift = 53 - kBucketBits;
    static constexpr uint64_t kLow = 0x7ff;  // the 11 bits of a draw below u
    static constexpr int kCoarseBits = 12;
    static constexpr uint8_t kMixed = 0xff;  // values are below this
    std::array<uint8_t, 1u << kCoarseBits> coarse{};
    std::array<uint64_t, 1u << kBucketBits> words{};
    std::vector<uint64_t> cuts;  // every step's first u, in order (for tests)
    // The value of the 64-bit draw `bits` (as the generator returns it).
    int lookupDraw(uint64_t bits) const {
        const unsigned v = coarse[bits >> (64 - kCoarseBits)];
        if (__builtin_expect(v != kMixed, 1)) return int(v);
        return fineDraw(bits);
    }
    int fineDraw(uint64_t bits) const {
        const uint64_t w = words[bits >> (64 - kBucketBits)];
        return int(w & kLow) - int((bits | kLow) < w);
    }
    // The value of the raw 53-bit u.
    int lookup(uint64_t u) const { return lookupDraw(u << 11); }
};
// The table of f(r) over every r = u * 2^-53; f must be nondecreasing in r (built once, not in the loop).
StepTable stepTable(const std::function<int(double)>& f);

// Everything the simulation's spin needs, precomputed from the machine's draws.
struct SimTables {
    StepTable spinRandom;           // floor(100 r + 0.5)
    uint64_t forcedBelow = 0;       // oddWinRandom < threshold  <=>  u < forcedBelow
    uint64_t firstRangeBelow = 0;   // two ranges: the reel draws `range`  <=>  u < firstRangeBelow
    std::array<StepTable, 2> free;  // free-draw half steps with `range` [0], with `otherRange` [1]
    StepTable wheel;                // floor(12 r)
    // The stop in half steps that replaces reel k's free draw, by [forced][k][oddRandom]; -1 keeps
    // the free draw (always on a free spin). Indexing by `forced` keeps the loop free of branches.
    std::array<std::array<std::array<int8_t, 101>, 3>, 2> rows{};
};
SimTables simTables(const MachineDefinition& m);

struct SimOptions {
    uint64_t spins = 0;
    int threads = 1;
    uint64_t seed = 1;
    bool progress = false;  // a progress line on stderr (the caller checks that it is a terminal)
};
struct SimResult {
    uint64_t spins = 0, hits = 0, wheels = 0, anims = 0, nudged = 0;
    uint64_t paySum = 0, prizeSum = 0;
    unsigned __int128 paySq = 0, prizeSq = 0, winSq = 0;
    double seconds = 0;
    int threads = 1;
};
inline constexpr uint64_t kSimChunk = 1u << 20;  // spins per chunk; chunk c jumps ahead c * 16 * kSimChunk values
SimResult simulate(const MachineDefinition& m, const SimOptions& opt);

// How the simulations cut a run: chunk c of kSimChunk spins plays kSimLanes lanes, lane l starting
// laneOffset(c, l) values into the seed's sequence, so a run's spins depend only on the seed and
// the spin count. runInChunks calls run(chunk, spins) for every chunk on opt.threads threads (any
// chunk on any thread) and shows the progress line when opt.progress is set.
inline constexpr int kSimLanes = 4;
uint64_t laneOffset(uint64_t chunk, int lane);
struct ChunkRun {
    double seconds = 0;
    int threads = 1;
};
ChunkRun runInChunks(const SimOptions& opt, const std::function<void(uint64_t chunk, uint64_t spins)>& run);
// The same spins, lanes and chunks played through the game's own functions (drawSpinRandoms,
// drawReelStop, wheelSegment on PcgSource::next): slow, the yardstick of `simulate`.
SimResult simulateReference(const MachineDefinition& m, const SimOptions& opt);

// The generator alone, as the simulation draws: the lanes' generators drawing side by side, every
// draw read, on the calling thread. The yardstick of `simulate`'s speed (bench/compare).
struct DrawRate {
    uint64_t draws = 0;
    double seconds = 0;
    uint64_t checksum = 0;
};
DrawRate drawRate(uint64_t draws, uint64_t seed = 1);
// Draws a spin of the machine takes on average in the simulation `r` (the wheel's draw included).
double drawsPerSpin(const MachineDefinition& m, const SimResult& r);

// A figure of the simulation with its 99 % interval, against the exact value.
struct SimFigure {
    std::string name;
    double exact = 0, estimate = 0, low = 0, high = 0;
    bool inside() const { return exact >= low && exact <= high; }
};
std::vector<SimFigure> simFigures(const Sheet& exact, const SimResult& r);

// The rules' generator stream for outside batteries: PcgSource(seed)'s 64-bit outputs, least
// significant byte first; `words` of them, or until the output fails (a closed pipe) when 0.
// Returns the words written.
uint64_t writeRawStream(uint64_t seed, uint64_t words, std::FILE* out);
// Counts of `draws` unit values of PcgSource(seed) (PcgSource::next, as the game draws) in `bins`
// equal bins of [0, 1).
std::vector<uint64_t> unitBinCounts(uint64_t seed, uint64_t draws, unsigned bins);

// ---- Fairness: the game's draws against the exact math ----------------------------------------

// A source of uniform values that starts `offset` values into the seed's sequence; the fairness run
// draws each lane from one. The default is the game's PcgSource.
class RandomSourceFactory {
public:
    virtual ~RandomSourceFactory() = default;
    virtual std::unique_ptr<RandomSource> make(uint64_t seed, uint64_t offset) const = 0;
};

// Counts of a run played through the game's own functions (drawSpinRandoms, drawReelStop and
// wheelSegment on RandomSource::next), in the lanes and chunks of `simulate`: with the same seed
// and spin count both play the very same spins.
struct FairnessCounts {
    uint64_t spins = 0, seed = 0;
    int steps = 0;                        // half steps per reel (2R + 1)
    std::vector<uint64_t> triples;        // spins by landed triple, before nudges (LandedDistribution::index)
    std::array<uint64_t, 12> segments{};  // wheel turns by segment
    double seconds = 0;
    int threads = 1;
};
FairnessCounts fairnessCounts(const MachineDefinition& m, const SimOptions& opt);
FairnessCounts fairnessCounts(const MachineDefinition& m, const SimOptions& opt, const RandomSourceFactory& source);

// Pearson's chi-square of observed counts against expected ones. Cells expected below kMinExpected
// are pooled into one (and that pool into the smallest other cell while it is still below), so the
// chi-square law holds far into its tail; a cell expected 0 that was seen gives p = 0.
struct ChiSquare {
    static constexpr double kMinExpected = 20;
    double statistic = 0;
    int df = 0;
    int cells = 0;  // after pooling
    double p = 1;
};
ChiSquare chiSquare(const std::vector<double>& observed, const std::vector<double>& expected);
// P(X >= x) for a chi-square variable with df degrees of freedom.
double chiSquareTail(double x, int df);

struct FairnessTest {
    std::string name;
    double statistic = 0;  // chi-square, or |z| for the return
    int df = 0;            // 0 for the return
    double p = 1;
};
struct FairnessReport {
    std::string machine, screen;
    uint64_t spins = 0, seed = 0;
    double seconds = 0;
    int threads = 1;
    std::vector<FairnessTest> tests;  // three reels' landed stops, pay lines, wheel segments, return
    double exactReturn = 0, simReturn = 0, low = 0, high = 0;  // 99 % interval around simReturn
};
// The tests of one run against the machine's exact sheet.
FairnessReport fairnessReport(const MachineDefinition& m, const Sheet& exact, const FairnessCounts& c);
// The family verdict over every test of `reports`: each p at least alpha / (number of tests)
// (Bonferroni), so a sound generator fails a run with a chance below alpha whatever the tests'
// dependence.
bool fairnessPasses(const std::vector<FairnessReport>& reports, double alpha);
std::string fairnessText(const FairnessReport& r);
std::string fairnessSummary(const std::vector<FairnessReport>& reports, double alpha);

// ---- The unit-value mapping ----------------------------------------------------------------------

// How evenly a formula of the draws splits the 2^53 unit values: for each value v of f (nondecreasing
// in r = u 2^-53, values first .. last), the number of u with f = v, against its ideal share given.
struct UnitSplit {
    std::string name;
    double worst = 0;  // largest |count - ideal 2^53 share|, in unit values (1 = 2^-53 of chance)
    int values = 0;
};
UnitSplit unitSplit(const std::string& name, const std::function<int(double)>& f,
                    const std::function<double(int)>& idealChance);

// Output.
std::string sheetText(const Sheet& s);
std::string sheetJson(const std::vector<Sheet>& sheets, bool single);
std::string sheetSvg(const std::vector<Sheet>& sheets);
std::string simulationText(const MachineDefinition& m, const SimOptions& opt, const std::vector<SimFigure>& f,
                           const SimResult& r);
// One line per landed triple: s1 s2 s3 n1 n2 n3 pay anim wheel h1 h2 h3.
std::string vectorsText(const MachineDefinition& m);

}  // namespace vel::par
