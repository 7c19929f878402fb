// Machine definitions and the pure reel math every machine shares.
//
// How a machine screen uses this header:
//   const vel::MachineDefinition& m = vel::machineByScreen("gameOne");   // or machineByName("one")
//   spin start:   SpinRandoms sr = vel::drawSpinRandoms(rules.next(), rules.next());
//   reel k stop:  double stop = vel::drawReelStop(m, k, sr, [&] { return rules.next(); });
//                 y = m.baseOffset - 200 * stop;  light = m.landingLights[k-1].contains(stop)
//   after reel 2: if (vel::startsFastSpin(m, stops[0], stops[1])) startFastSpin();
//   reel 3:       if (m.cutSpinSoundAtReel3) stop the spin sound (m.spinSound) first
//   logs:         if (m.logsAtReelStops) logs = vel::reelStopLogText(m, sr, stop)
//   0.2 s later:  if (m.hasNudges) { NudgePlan p = vel::planNudges(m, stops);
//                     animate p.steps (each: arrows at once, 100 px move after startDelay, 0.5 s);
//                     stops = p.stops; evaluate after p.evaluationDelay seconds }
//                 Evaluation e = vel::evaluate(m, stops);
//                 pay = e.pay * bet; if (e.jackpotAnimation) animateJackpot();
//                 highlight reel k when e.highlight[k-1], visual state e.highlightState[k-1]
//                 if (m.logsAtEvaluation) logs = vel::evaluationLogText(e)
//   count-over:   if (stops[2] == m.wheelTriggerStop) start the wheel;
//                 segment = vel::wheelSegment(rules.next()); angle m.wheelAngles[segment],
//                 prize m.wheelPrizes[segment] * bet
// Nothing here draws, waits or owns a random source: every random value is an argument, so the
// screens, velmora-par and the tests run exactly the same math.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vel {

// Three stop indices, reel 1 first. A stop is a multiple of 0.5; a half stop matches no symbol.
using Stops = std::array<double, 3>;

inline constexpr int kMaxTopStop = 12;
inline constexpr int kMaxHalfSteps = 2 * kMaxTopStop + 1;  // stops 0, 0.5, ..., 12

// A set of whole stop indices (landing lights, fast-spin trigger). Half stops are never members.
struct StopSet {
    uint32_t bits = 0;  // bit k set: whole stop k is in the set
    constexpr StopSet() = default;
    constexpr StopSet(std::initializer_list<int> stops) {
        for (int s : stops) bits |= 1u << s;
    }
    constexpr bool contains(double stop) const {
        if (!(stop >= 0) || stop > kMaxTopStop) return false;
        int k = int(stop);
        return double(k) == stop && ((bits >> k) & 1u);
    }
};

// The free draw: one range for every reel, or a chance between two ranges drawn per reel
// (range when 100 * r < rangeBelowPercent, otherRange otherwise).
struct FreeDraw {
    int range = 0;
    int otherRange = 0;           // 0: one range only, no chance drawn
    int rangeBelowPercent = 100;  // only read when otherRange != 0
    constexpr bool twoRanges() const { return otherRange != 0; }
};

// One row of the forced-draw band table: oddRandom in [from, to), optionally one reel only.
struct BandRow {
    int from = 0;
    int to = 0;
    int reel = 0;  // 0: every reel; 1..3: only that reel
    double stop = 0;
    bool catchAll = false;  // matches every value (from/to ignored)
    constexpr bool matches(int oddRandom, int reelNo) const {
        if (reel != 0 && reel != reelNo) return false;
        return catchAll || (oddRandom >= from && oddRandom < to);
    }
};

// One pay line of a machine's rules, as the pay chart and velmora-par list it.
struct PayLine {
    std::string_view id;     // "2.3", or "6a" for Machine Nine's table lines
    std::string_view label;  // "two jackpot, a 1bar present"
    int pay = 0;             // multiple of the bet
    bool jackpotAnimation = false;
};

// How the player is told a symbol, or a group word of the pay lines' labels ("bars", "high"):
// one of it and several of it. The pay chart and velmora-par both show a line this way.
struct SymbolName {
    std::string_view symbol;  // "red7", "bars"
    std::string_view one;     // "Red Seven"
    std::string_view many;    // "Red Sevens"
};

// What the pay rules made of three stops.
struct Evaluation {
    int pay = 0;                             // multiple of the bet; 0 for no win
    int line = -1;                           // index into MachineDefinition::lines, -1 when nothing paid
    bool jackpotAnimation = false;           // this line starts animateJackpot
    std::array<bool, 3> highlight{};         // reels whose highlight shows (all false when pay is 0)
    std::array<double, 3> highlightState{};  // visual state number per reel (stop + 1, or evaluated + 1)
    std::array<double, 3> values{};          // the remapped / evaluated values the rules saw
};

// One nudge of one reel, in the order the nudge step runs its tests.
struct NudgeStep {
    int reel = 0;                 // 1..3
    bool up = true;               // up: stop + 0.5, strip moves 100 px up; down: stop - 0.5, 100 px down
    double from = 0, to = 0;      // stop index before and after
    double startDelay = 0;        // seconds after the nudge step until the 0.5 s movement starts
    std::array<int, 2> arrows{};  // arrowAnimN numbers shown at once when the test runs
    bool arrowsTurned = false;    // turned by 180 degrees (downward nudges)
};

struct NudgePlan {
    Stops stops{};  // the stops after every nudge (what evaluation reads)
    std::array<NudgeStep, 3> steps{};
    int count = 0;               // steps[0 .. count)
    double evaluationDelay = 0;  // seconds from the nudge step to evaluation (0, 0.5 or 1)
    std::span<const NudgeStep> list() const { return {steps.data(), size_t(count)}; }
};

// Constants the pay rules of a design family read (jackpot factor, multiplier, second wild).
struct RuleConstants {
    int jackpotFactor = 0;     // J
    int secondFactor = 0;      // K (Machine Five's secondWild)
    int multiplierFactor = 0;  // M (Machines Two, Six, Seven)
};

// A stop a reel's strip shows as another symbol's picture, where the rules count it as that symbol
// on that reel (Machine Nine's stop 6 "as 2bar" on reels 1 and 3).
struct StripPicture {
    int reel = 0;  // 1..3
    int stop = 0;
    std::string_view symbol;
};

// When a pay chart's clipping window leaves its cached-picture mode: at the press that starts a drag,
// and at the end of a throw.
struct PayChartBitmap {
    bool offOnPress = true;
    bool offAtThrowEnd = true;
};

struct MachineDefinition;
using EvaluateFn = Evaluation (*)(const MachineDefinition&, const Stops&);

struct MachineDefinition {
    // Identity.
    std::string_view name;      // "one", "two" ...
    int number = 0;             // 1 and up, one per machine of the catalogue
    std::string_view screen;    // "gameOne"
    std::string_view paychart;  // "gameOnePaychart"

    // Symbols: the picture at each stop of each reel's strip, and the top stop R.
    std::array<std::array<std::string_view, kMaxTopStop + 1>, 3> symbols{};
    int topStop = 0;
    // Reel base offset B: a reel rests at y = B - 200 * stop.
    int baseOffset = 235;
    // Free draw.
    FreeDraw freeDraw{};
    // Forced draw: oddWinRandom below the threshold walks the band table.
    int forcedThreshold = 15;
    std::span<const BandRow> bands;
    // Landing-light set per reel (lights jackpotLightN and plays bigWinStop).
    std::array<StopSet, 3> landingLights{};
    // Fast spin: reel 1 landed in fastSpin[0] and reel 2 in fastSpin[1].
    std::array<StopSet, 2> fastSpin{};
    // Spin sound and whether reel 3's stop cuts it.
    std::string_view spinSound = "spinSnd";
    bool cutSpinSoundAtReel3 = false;
    // Diagnostic text: at every reel stop (One, Eight) or at evaluation (Nine).
    bool logsAtReelStops = false;
    bool logsAtEvaluation = false;
    // Nudge step between reel 3's stop and evaluation (Three, Four).
    bool hasNudges = false;
    // Remapping, pay rules and highlight rule (evaluate), the pay lines they name, and whether a
    // running jackpot animation is cut when a reel's looping scroll (re)starts.
    EvaluateFn evaluate = nullptr;
    std::span<const PayLine> lines;
    RuleConstants constants{};
    bool cutsJackpotAnimationOnSpin = false;
    // What the player reads for each symbol and group word the labels of `lines` name
    // (machines/PayLineText.h).
    std::span<const SymbolName> symbolNames;
    // Bonus wheel: reel 3's trigger stop and the twelve segments.
    double wheelTriggerStop = 0;
    std::array<int, 12> wheelPrizes{};
    std::array<double, 12> wheelAngles{};
    // Double or nothing measures the stage ratio as height / width (Eight, Nine).
    bool invertedAspect = false;

    // Presentation: the picture folder assets/images/machines/<art>/ ("": the machine's name, so a
    // machine may show another's pictures), the stops a strip shows as another symbol, the symbol
    // each highlight state shows for the value the rules evaluated (empty: the reel's strip, value v
    // showing stop v), and the pay chart's cached-picture rule.
    std::string_view art{};
    std::span<const StripPicture> stripPictures{};
    std::span<const std::string_view> highlightSymbols{};
    PayChartBitmap payChartBitmap{};

    // Name of the symbol a reel shows at a stop ("" for a half stop or a stop off the strip).
    std::string_view symbolName(int reel, double stop) const;
    std::string_view artFolder() const { return art.empty() ? name : art; }
    // The symbol whose picture reel 1..3 shows at whole stop 0..topStop.
    std::string_view stripPicture(int reel, int stop) const;
    // The symbols of reel 1..3's highlight states, state v + 1 for the evaluated value v.
    std::span<const std::string_view> highlightStates(int reel) const;
    // Every pay line whose `jackpotAnimation` is set starts the jackpot animation.
    bool hasJackpotAnimation() const;
};

// ---- The catalogue --------------------------------------------------------------------------

// The definitions of the catalogue's machines (machines/Catalogue.h), in machine-number order.
std::span<const MachineDefinition* const> allMachines();
// By machine name ("one") or screen name ("gameOne"), among the catalogue's; nullptr if unknown.
const MachineDefinition* machineByName(std::string_view name);
const MachineDefinition* machineByScreen(std::string_view screen);

// ---- Spin randoms and stop draws (Part of every spin) ---------------------------------------

// floor(x); for the non-negative values of the draws a plain truncation, which is the same value
// and much cheaper than a library call on targets without a rounding instruction.
inline double floorDraw(double x) { return x >= 0 && x < 9.0e15 ? double(int64_t(x)) : std::floor(x); }

// A spin random: floor(100 r + 0.5), a whole number 0 .. 100.
inline int spinRandom(double r) { return int(floorDraw(100.0 * r + 0.5)); }

struct SpinRandoms {
    int oddRandom = 0;     // picks the band of the forced draw
    int oddWinRandom = 0;  // below the threshold: the spin is forced
};
// Drawn in this order at spin start: oddRandom first, then oddWinRandom.
inline SpinRandoms drawSpinRandoms(double rOdd, double rOddWin) { return {spinRandom(rOdd), spinRandom(rOddWin)}; }

// The free draw with range R: floor(2 R r + 0.5) / 2, one of 0, 0.5, ..., R.
inline double freeDrawStop(int range, double r) { return floorDraw(2.0 * range * r + 0.5) / 2.0; }
// The range of a two-range machine for one reel: range when 100 r < rangeBelowPercent.
inline int freeDrawRange(const FreeDraw& f, double r) {
    if (!f.twoRanges()) return f.range;
    return 100.0 * r < f.rangeBelowPercent ? f.range : f.otherRange;
}

inline bool isForced(const MachineDefinition& m, const SpinRandoms& sr) { return sr.oddWinRandom < m.forcedThreshold; }
// The band row that replaces reel `reel`'s free draw, or nullptr when the free draw stays.
inline const BandRow* forcedRow(const MachineDefinition& m, int reel, int oddRandom) {
    for (const BandRow& row : m.bands)
        if (row.matches(oddRandom, reel)) return &row;
    return nullptr;
}
// The forced draw applied to a free stop: the matching row's stop, else the free stop.
inline double applyForcedDraw(const MachineDefinition& m, int reel, const SpinRandoms& sr, double freeStop) {
    if (!isForced(m, sr)) return freeStop;
    const BandRow* row = forcedRow(m, reel, sr.oddRandom);
    return row ? row->stop : freeStop;
}

// One reel's stop (reel 1..3): the range chance if the machine has two ranges, then the free
// draw, then the forced draw. `next` yields a fresh uniform value in [0, 1) per call; the free
// draw's values are drawn even on a forced spin, as the game does.
template <class Next> double drawReelStop(const MachineDefinition& m, int reel, const SpinRandoms& sr, Next&& next) {
    int range = m.freeDraw.range;
    if (m.freeDraw.twoRanges()) range = freeDrawRange(m.freeDraw, next());
    double stop = freeDrawStop(range, next());
    return applyForcedDraw(m, reel, sr, stop);
}

inline bool startsFastSpin(const MachineDefinition& m, double stop1, double stop2) {
    return m.fastSpin[0].contains(stop1) && m.fastSpin[1].contains(stop2);
}
inline bool landingLight(const MachineDefinition& m, int reel, double stop) {
    return m.landingLights[reel - 1].contains(stop);
}
inline bool triggersWheel(const MachineDefinition& m, double stop3) { return stop3 == m.wheelTriggerStop; }
// The wheel segment: floor(12 r), 0 .. 11.
inline int wheelSegment(double r) {
    int s = int(floorDraw(12.0 * r));
    return s < 0 ? 0 : (s > 11 ? 11 : s);
}

// ---- Evaluation and nudges --------------------------------------------------------------------

// Remapping, pay rules and highlight rule on the stops as they rest (after any nudge).
inline Evaluation evaluate(const MachineDefinition& m, const Stops& stops) { return m.evaluate(m, stops); }

// The nudge step of Machines Three and Four on the landed stops; on other machines an empty plan
// that keeps the stops.
NudgePlan planNudges(const MachineDefinition& m, const Stops& landed);

// Everything a spin's stops lead to: nudges (where the machine has them) then evaluation.
struct SpinOutcome {
    NudgePlan nudges;
    Evaluation evaluation;
    bool wheel = false;  // reel 3 rests on the wheel-trigger stop
};
SpinOutcome landAndEvaluate(const MachineDefinition& m, const Stops& landed);

// ---- Diagnostic texts ---------------------------------------------------------------------------

// Written at every reel stop on Machines One and Eight.
std::string reelStopLogText(const MachineDefinition& m, const SpinRandoms& sr, int reel, double stop);
// Written at evaluation on Machine Nine: the evaluated values joined by "<>".
std::string evaluationLogText(const Evaluation& e);
// A stop, a multiple of 0.5, in its shortest form: "0", "1.5", "12".
std::string formatStop(double v);

}  // namespace vel
