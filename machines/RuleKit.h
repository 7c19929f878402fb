// Small helpers the machines' pay rules share: counting symbols on a line and building the result.
#pragma once

#include <array>
#include <cstddef>

#include "machines/MachineDefinition.h"

namespace vel::rules {

inline int count(const Stops& v, double symbol) {
    return int(v[0] == symbol) + int(v[1] == symbol) + int(v[2] == symbol);
}
inline bool present(const Stops& v, double symbol) { return count(v, symbol) > 0; }
inline bool allEqual(const Stops& v) { return v[0] == v[1] && v[1] == v[2]; }

// The first value on the line that is neither `a` nor `b` (the deciding symbol when two reels
// show wilds), or -1 when there is none.
inline double remaining(const Stops& v, double a, double b) {
    for (double x : v)
        if (x != a && x != b) return x;
    return -1;
}

// The result of line `line` (or -1: nothing paid). Highlights show on all three reels on a win;
// the caller narrows them where its highlight rule says so. `shown` gives the values whose
// visual state (value + 1) each reel's highlight shows.
inline Evaluation result(const MachineDefinition& m, int line, const Stops& values, const Stops& shown) {
    Evaluation e;
    e.values = values;
    for (int i = 0; i < 3; ++i) e.highlightState[i] = shown[i] + 1;
    if (line < 0) return e;
    e.line = line;
    e.pay = m.lines[size_t(line)].pay;
    e.jackpotAnimation = m.lines[size_t(line)].jackpotAnimation;
    if (e.pay > 0) e.highlight = {true, true, true};
    return e;
}

// Highlight rule shared by most machines: when `key` (cherry, singlePayer) is among the values,
// only reels whose value is `key` or one of `alsoShown` light up.
template <size_t N> void narrowHighlight(Evaluation& e, double key, const std::array<double, N>& alsoShown) {
    if (e.pay <= 0 || !present(e.values, key)) return;
    for (int i = 0; i < 3; ++i) {
        bool on = e.values[i] == key;
        for (double s : alsoShown) on = on || e.values[i] == s;
        e.highlight[i] = on;
    }
}

// What the player reads for the classic symbols most machines share (the wild, the seven, the
// three bars, the cherry and the "bars" of the labels).
constexpr std::array<SymbolName, 7> classicNames() {
    return {{
        {"jackpot", "Jackpot", "Jackpots"},
        {"red7", "Red Seven", "Red Sevens"},
        {"1bar", "Single Bar", "Single Bars"},
        {"2bar", "Double Bar", "Double Bars"},
        {"3bar", "Triple Bar", "Triple Bars"},
        {"cherry", "Cherry", "Cherries"},
        {"bars", "Bar", "Bars"},
    }};
}
// The classic names followed by a machine's own symbols.
template <size_t N> constexpr std::array<SymbolName, 7 + N> classicNamesAnd(const SymbolName (&own)[N]) {
    std::array<SymbolName, 7 + N> all{};
    auto classic = classicNames();
    for (size_t i = 0; i < 7; ++i) all[i] = classic[i];
    for (size_t i = 0; i < N; ++i) all[7 + i] = own[i];
    return all;
}

}  // namespace vel::rules
