/*
 * Answers questions about a machine definition and turns three landed stops into a spin's outcome.
 * Landed stops pass through the nudge plan first, and the plan's adjusted stops then feed both the
 * pay rules and the wheel test. No state is kept between calls: everything is worked out from the
 * definition and the arguments.
 */
#include "machines/MachineDefinition.h"

#include <cstdio>

namespace vel {

std::string_view MachineDefinition::symbolName(int reel, double stop) const {
    // Written as !(stop >= 0) so that NaN is turned away too, before the cast to int.
    if (reel < 1 || reel > 3 || !(stop >= 0) || stop > topStop) return {};
    int k = int(stop);
    if (double(k) != stop) return {};
    return symbols[size_t(reel - 1)][size_t(k)];
}

std::string_view MachineDefinition::stripPicture(int reel, int stop) const {
    for (const StripPicture& p : stripPictures)
        if (p.reel == reel && p.stop == stop) return p.symbol;
    // Stops without an override fall back to the strip's own symbol.
    return symbolName(reel, stop);
}

std::span<const std::string_view> MachineDefinition::highlightStates(int reel) const {
    if (!highlightSymbols.empty()) return highlightSymbols;
    if (reel < 1 || reel > 3) return {};
    // The array has room for kMaxTopStop + 1 symbols, so the span is cut to stops 0..topStop. It
    // points into this definition and must not outlive it.
    return std::span<const std::string_view>(symbols[size_t(reel - 1)]).first(size_t(topStop + 1));
}

bool MachineDefinition::hasJackpotAnimation() const {
    for (const PayLine& l : lines)
        if (l.jackpotAnimation) return true;
    return false;
}

const MachineDefinition* machineByName(std::string_view name) {
    for (const MachineDefinition* m : allMachines())
        if (m->name == name) return m;
    return nullptr;
}

const MachineDefinition* machineByScreen(std::string_view screen) {
    for (const MachineDefinition* m : allMachines())
        if (m->screen == screen) return m;
    return nullptr;
}

namespace {
// Exact comparison works because multiples of 0.5 have exact binary forms. The two sets share no
// stop, so a reel moves at most once and a plan fits its three steps.
bool nudgesUp(double s) { return s == 0.5 || s == 9.5 || s == 11.5; }
bool nudgesDown(double s) { return s == 2.5 || s == 3.5 || s == 4.5; }
}  // namespace

// The nudge step runs six tests in order: reels 1, 2, 3 upward, then reels 1, 2, 3 downward.
// Reel 1 always moves at once; reels 2 and 3 wait for the running delay. Nudges of reels 1 and 2
// add 0.5 s to that delay; reel 3's adds nothing, so evaluation may start while reel 3 moves.
NudgePlan planNudges(const MachineDefinition& m, const Stops& landed) {
    NudgePlan plan;
    plan.stops = landed;
    if (!m.hasNudges) return plan;
    double d = 0;
    for (int pass = 0; pass < 2; ++pass) {
        bool up = pass == 0;
        for (int reel = 1; reel <= 3; ++reel) {
            double s = landed[size_t(reel - 1)];
            if (up ? !nudgesUp(s) : !nudgesDown(s)) continue;
            NudgeStep& step = plan.steps[size_t(plan.count++)];
            step.reel = reel;
            step.up = up;
            step.from = s;
            step.to = up ? s + 0.5 : s - 0.5;
            // Landed {2.5, 0.5, 3.5}: reel 2 goes up at 0 s, reel 1 down at 0 s, reel 3 down at 1
            // s, and evaluation follows at 1 s.
            step.startDelay = reel == 1 ? 0.0 : d;
            step.arrows = {reel, reel + 1};
            step.arrowsTurned = !up;
            plan.stops[size_t(reel - 1)] = step.to;
            if (reel != 3) d += 0.5;
        }
    }
    plan.evaluationDelay = d;
    return plan;
}

SpinOutcome landAndEvaluate(const MachineDefinition& m, const Stops& landed) {
    SpinOutcome out;
    out.nudges = planNudges(m, landed);
    out.evaluation = evaluate(m, out.nudges.stops);
    // Tests the nudged stop, so a nudge can bring reel 3 onto the trigger or off it.
    out.wheel = triggersWheel(m, out.nudges.stops[2]);
    return out;
}

std::string formatStop(double v) {
    char buf[32];
    // %.15g drops trailing zeros: 2.0 gives "2", 2.5 gives "2.5".
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string reelStopLogText(const MachineDefinition& m, const SpinRandoms& sr, int reel, double stop) {
    std::string text = "overall: " + std::to_string(sr.oddWinRandom);
    text += "\n winRandom :" + std::to_string(sr.oddRandom);
    text += "\n selected: ";
    // A half stop has no symbol, so the text then ends after "selected: ".
    text += m.symbolName(reel, stop);
    return text;
}

std::string evaluationLogText(const Evaluation& e) {
    return formatStop(e.values[0]) + "<>" + formatStop(e.values[1]) + "<>" + formatStop(e.values[2]);
}

}  // namespace vel
