/*
 * Works out a machine's exact figures by weighing outcomes by probability, with no sampling.
 * computeSheet builds the landed distribution and the outcome table once and hands both to
 * lineChances and machineReturn, so the figures rest on the same cells. Its own loop reads the two
 * by one index, so their order must agree. Line hits and shares are filled last, since they need
 * the cycle and the total return.
 */
#include "tools/par/Par.h"

#include "machines/PayLineText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace vel::par {

namespace {
// The smallest D for which every free-draw chance is a whole number of 1/D.
double freeDenominator(const std::vector<double>& p) {
    // Tries each D in turn: chances 0.05 and 0.1 first come out whole at D = 20. The tolerance
    // absorbs floating-point error, and 0 means no D up to 200000 fits.
    for (int d = 1; d <= 200000; ++d) {
        bool whole = true;
        for (double x : p) {
            double n = x * d;
            if (std::fabs(n - std::round(n)) > 1e-7) {
                whole = false;
                break;
            }
        }
        if (whole) return d;
    }
    return 0;
}
}  // namespace

Sheet computeSheet(const MachineDefinition& m) {
    Sheet s;
    s.machine = std::string(m.name);
    s.screen = std::string(m.screen);
    s.topStop = m.topStop;
    s.forcedRate = forcedChance(m);
    const LandedDistribution d = landedDistribution(m);
    const OutcomeTable t = outcomeTable(m);

    const std::vector<double> chance = lineChances(m, d, t);
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const PayLine& l = m.lines[i];
        s.lines.push_back({std::string(l.id), std::string(l.label), showPayLine(m, l).text, l.pay, l.jackpotAnimation,
                           chance[i], 0, 0});
    }

    // The headline figures as the pay chart shows them (machineReturn), the rest from the same cells.
    const MachineReturn ret = machineReturn(m, d, t);
    s.hitFrequency = ret.hitFrequency;
    s.meanPay = ret.meanPay;
    s.wheelRate = ret.wheelRate;
    s.meanWheelPrize = ret.meanWheelPrize;

    // Keyed by amount, so cells with equal pay merge and later loops run in ascending order.
    std::map<double, double> pays, wins;
    for (size_t i = 0; i < d.p.size(); ++i) {
        double p = d.p[i];
        if (p == 0) continue;
        const OutcomeCell& c = t.cells[i];
        if (c.anim) s.jackpotAnimationRate += p;
        if (c.nudged) s.nudgeRate += p;
        pays[c.pay] += p;
        // A wheel cell's chance is spread evenly over twelve prizes, each added to the pay; equal
        // sums merge.
        if (c.wheel)
            for (int prize : m.wheelPrizes) wins[double(c.pay + prize)] += p / 12.0;
        else
            wins[c.pay] += p;
    }
    s.wheelReturn = s.wheelRate * s.meanWheelPrize;
    s.totalReturn = ret.totalReturn;

    double var = 0;
    for (auto& [w, p] : wins) var += p * (w - s.totalReturn) * (w - s.totalReturn);
    s.sd = std::sqrt(var);
    s.vi90 = kZ90 * s.sd;
    s.vi95 = kZ95 * s.sd;
    s.vi99 = kZ99 * s.sd;
    for (double n = 1e3; n <= 1e7 * 1.0001; n *= 10)
        for (auto [lvl, z] : {std::pair{0.90, kZ90}, {0.95, kZ95}, {0.99, kZ99}})
            s.intervals.push_back(
                {n, lvl, s.totalReturn - z * s.sd / std::sqrt(n), s.totalReturn + z * s.sd / std::sqrt(n)});

    for (auto& [w, p] : pays) {
        s.payDistribution.push_back({w, p});
        // Amounts ascend, so the last one with a positive chance stays as the largest.
        if (p > 0 && w >= s.largestPay) {
            s.largestPay = w;
            s.largestPayChance = p;
        }
    }
    for (auto& [w, p] : wins) {
        s.winDistribution.push_back({w, p});
        if (p > 0 && w >= s.largestWin) {
            s.largestWin = w;
            s.largestWinChance = p;
        }
    }

    // A cycle: oddRandom and oddWinRandom in 1/200 steps, each reel's free draw in 1/D steps.
    const double dFree = freeDenominator(freeDrawChances(m));
    // With D = 20 this is 40,000 x 8,000 = 320,000,000; a D of 0 makes the cycle and every line's
    // hits 0.
    s.cycle = 200.0 * 200.0 * dFree * dFree * dFree;
    for (LineFigure& l : s.lines) {
        l.hits = std::round(l.probability * s.cycle);
        l.returnShare = s.totalReturn > 0 ? l.pay * l.probability / s.totalReturn : 0;
    }
    return s;
}

}  // namespace vel::par
