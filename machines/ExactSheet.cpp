// The exact enumeration of a machine's draws (see ExactSheet.h).
#include "machines/ExactSheet.h"

#include <algorithm>
#include <array>

namespace vel {

namespace {
// Length of [lo, hi) within [0, 1): the chance that a uniform r falls there.
double within(double lo, double hi) {
    // Clipping to the unit interval halves the end bands of a rounded draw; an interval wholly
    // outside gives 0.
    lo = std::max(lo, 0.0);
    hi = std::min(hi, 1.0);
    return hi > lo ? hi - lo : 0.0;
}

// floor(2 R r + 0.5) = k exactly when r is in [(k - 0.5) / 2R, (k + 0.5) / 2R).
std::vector<double> oneRange(int range, int steps) {
    // The two end values get half the chance of the others: with range 10, k = 0 and k = 20 have
    // 0.025 each and k = 1 to 19 have 0.05 each. 2 * range must stay below steps, because k
    // indexes the vector.
    std::vector<double> p(size_t(steps), 0.0);
    for (int k = 0; k <= 2 * range; ++k) p[size_t(k)] = within((k - 0.5) / (2.0 * range), (k + 0.5) / (2.0 * range));
    return p;
}

}  // namespace

double spinRandomChance(int v) {
    if (v < 0 || v > 100) return 0;
    // Rounding 100 r gives 0 and 100 a chance of 0.005 each and every value between them 0.01.
    return within((v - 0.5) / 100.0, (v + 0.5) / 100.0);
}

std::vector<double> freeDrawChances(const MachineDefinition& m) {
    const FreeDraw& f = m.freeDraw;
    int steps = 2 * m.topStop + 1;
    std::vector<double> p = oneRange(f.range, steps);
    if (f.twoRanges()) {
        double a = within(0, f.rangeBelowPercent / 100.0);  // 100 r < pct
        std::vector<double> q = oneRange(f.otherRange, steps);
        // Weighted mix of the two ranges: a percentage of 40 gives the first range weight 0.4 and
        // the other 0.6. Both vectors have the same length, so half stops beyond a shorter range
        // simply count as 0.
        for (size_t i = 0; i < p.size(); ++i) p[i] = a * p[i] + (1 - a) * q[i];
    }
    return p;
}

// Chance that a rounded 0 to 100 draw falls below the threshold: a threshold of 30 gives 0.005 +
// 29 * 0.01 = 0.295.
double forcedChance(const MachineDefinition& m) {
    double p = 0;
    for (int v = 0; v < m.forcedThreshold && v <= 100; ++v) p += spinRandomChance(v);
    return p;
}

// Mixes the unforced spins, weight 1 - pf, with one product per oddRandom value, weight pf * pv.
// The reels are independent only within one such product, since a single value picks the band rows
// of all three; multiplying overall per-reel chances would lose that link.
LandedDistribution landedDistribution(const MachineDefinition& m) {
    LandedDistribution d;
    d.steps = 2 * m.topStop + 1;
    const int n = d.steps;
    d.p.assign(size_t(n) * n * n, 0.0);
    const std::vector<double> fd = freeDrawChances(m);
    const double pf = forcedChance(m);

    // Adds w times the joint chance of three independent reels, skipping zeros so that fixed stops
    // cost little.
    auto addProduct = [&](double w, const std::array<const std::vector<double>*, 3>& reel) {
        for (int a = 0; a < n; ++a) {
            double pa = (*reel[0])[size_t(a)];
            if (pa == 0) continue;
            for (int b = 0; b < n; ++b) {
                double pb = (*reel[1])[size_t(b)];
                if (pb == 0) continue;
                for (int c = 0; c < n; ++c) {
                    double pc = (*reel[2])[size_t(c)];
                    if (pc != 0) d.p[d.index(a, b, c)] += w * pa * pb * pc;
                }
            }
        }
    };

    addProduct(1 - pf, {&fd, &fd, &fd});
    // Forced spins: for each oddRandom, every reel takes its band row's stop or keeps its free draw.
    std::array<std::vector<double>, 3> point;
    for (int v = 0; v <= 100; ++v) {
        double pv = spinRandomChance(v);
        if (pv == 0 || pf == 0) continue;
        std::array<const std::vector<double>*, 3> reel{};
        for (int k = 1; k <= 3; ++k) {
            // The same call the game makes, applied to the whole free distribution.
            const BandRow* row = forcedRow(m, k, v);
            if (!row) {
                reel[size_t(k - 1)] = &fd;
                continue;
            }
            // A fixed stop becomes a distribution with all its chance on one half-stop index. The
            // vectors are reused for the next value, which works because addProduct reads them
            // before the loop moves on.
            point[size_t(k - 1)].assign(size_t(n), 0.0);
            point[size_t(k - 1)][size_t(halfIndex(row->stop))] = 1.0;
            reel[size_t(k - 1)] = &point[size_t(k - 1)];
        }
        addProduct(pf * pv, reel);
    }
    return d;
}

OutcomeTable outcomeTable(const MachineDefinition& m) {
    OutcomeTable t;
    t.steps = 2 * m.topStop + 1;
    const int n = t.steps;
    t.cells.resize(size_t(n) * n * n);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c) {
                // Indices count half stops, so a = 3 stands for stop 1.5.
                SpinOutcome o = landAndEvaluate(m, {a / 2.0, b / 2.0, c / 2.0});
                // This order has to match LandedDistribution::index, because the sums below pair
                // p[i] with cells[i].
                OutcomeCell& cell = t.cells[(size_t(a) * n + b) * n + c];
                cell.pay = o.evaluation.pay;
                cell.line = int16_t(o.evaluation.line);
                cell.anim = o.evaluation.pay > 0 && o.evaluation.jackpotAnimation;
                cell.wheel = o.wheel;
                cell.nudged = o.nudges.count > 0;
            }
    return t;
}

std::vector<double> lineChances(const MachineDefinition& m, const LandedDistribution& d, const OutcomeTable& t) {
    std::vector<double> chance(m.lines.size(), 0.0);
    for (size_t i = 0; i < d.p.size(); ++i) {
        double p = d.p[i];
        const OutcomeCell& c = t.cells[i];
        // A cell without a line has a negative index, which must not reach the vector.
        if (p != 0 && c.line >= 0 && c.pay > 0) chance[size_t(c.line)] += p;
    }
    return chance;
}

// Builds both tables afresh; a caller that needs several figures can build them once and use the
// longer overload.
std::vector<double> lineChances(const MachineDefinition& m) {
    return lineChances(m, landedDistribution(m), outcomeTable(m));
}

MachineReturn machineReturn(const MachineDefinition& m, const LandedDistribution& d, const OutcomeTable& t) {
    MachineReturn r;
    for (int prize : m.wheelPrizes) r.meanWheelPrize += prize;
    // A plain mean, as the twelve segments are equally likely.
    r.meanWheelPrize /= 12.0;
    for (size_t i = 0; i < d.p.size(); ++i) {
        const double p = d.p[i];
        if (p == 0) continue;
        const OutcomeCell& c = t.cells[i];
        if (c.pay > 0) r.hitFrequency += p;
        r.meanPay += p * c.pay;
        if (c.wheel) r.wheelRate += p;
    }
    // Wheel prizes are added on top of line pays: a wheel rate of 0.01 with a mean prize of 20
    // adds 0.2 to the return.
    r.totalReturn = r.meanPay + r.wheelRate * r.meanWheelPrize;
    return r;
}

MachineReturn machineReturn(const MachineDefinition& m) {
    return machineReturn(m, landedDistribution(m), outcomeTable(m));
}

}  // namespace vel
