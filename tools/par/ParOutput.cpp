/*
 * Renders finished figures as text tables, JSON and an SVG chart, and returns each as a string
 * without writing any file. The sheet writers take Sheet values as given and derive just odds,
 * shares and bar sizes from them. The simulation table likewise prints figures it is handed,
 * adding speeds. vectorsText differs: it runs the game's own landing and evaluation rules over
 * every landed triple and prints the results.
 */
#include "tools/par/Par.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace vel::par {

namespace {
// f must hold exactly one conversion, and it must take a double. Output beyond 63 characters is
// cut.
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}
// Takes a fraction, not a percentage: 0.1234 prints as 12.3400 %.
std::string pct(double p, int digits = 4) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f %%", digits, 100 * p);
    return buf;
}
// Odds are the reciprocal of the chance, so 0.004 gives 1 in 250; the zero case avoids a division
// by zero.
std::string oneIn(double p) { return p > 0 ? "1 in " + fmt("%.6g", 1 / p) : "never"; }
// Fifteen significant digits hide binary rounding noise and drop trailing zeros, so 0.1 prints as
// 0.1 and a win of 5 as 5.
std::string num(double v) { return fmt("%.15g", v); }
}  // namespace

std::string sheetText(const Sheet& s) {
    std::ostringstream o;
    o << "Machine " << s.machine << " (" << s.screen << "), stops 0 .. " << s.topStop << "\n";
    o << "  forced spins              " << pct(s.forcedRate, 2) << "\n";
    o << "  hit frequency             " << pct(s.hitFrequency) << "  (" << oneIn(s.hitFrequency) << ")\n";
    o << "  mean pay per spin         " << fmt("%.6f", s.meanPay) << " x bet\n";
    o << "  wheel trigger rate        " << pct(s.wheelRate) << "  (" << oneIn(s.wheelRate) << ")\n";
    o << "  mean wheel prize          " << fmt("%.6f", s.meanWheelPrize) << " x bet\n";
    o << "  wheel return per spin     " << fmt("%.6f", s.wheelReturn) << " x bet\n";
    o << "  return incl. wheel        " << fmt("%.6f", s.totalReturn) << " x bet\n";
    o << "  jackpot animation rate    " << pct(s.jackpotAnimationRate) << "\n";
    o << "  nudge rate                " << pct(s.nudgeRate) << "\n";
    o << "  standard deviation/spin   " << fmt("%.4f", s.sd) << "\n";
    o << "  volatility index 90/95/99 " << fmt("%.4f", s.vi90) << " / " << fmt("%.4f", s.vi95) << " / "
      << fmt("%.4f", s.vi99) << "\n";
    o << "  largest pay               " << num(s.largestPay) << " x bet, " << oneIn(s.largestPayChance) << "\n";
    o << "  largest pay incl. wheel   " << num(s.largestWin) << " x bet, " << oneIn(s.largestWinChance) << "\n";
    o << "  return after N spins (90 % | 95 % | 99 % interval):\n";
    // Intervals must come in threes per spin count, ordered 90, 95, 99 % to match the heading; the
    // spin count is read from the first of the three. Writing the test as i + 2 avoids subtracting
    // from an unsigned size, which would wrap on an empty list.
    for (size_t i = 0; i + 2 < s.intervals.size(); i += 3) {
        o << "    " << fmt("%9.0f", s.intervals[i].spins);
        for (int k = 0; k < 3; ++k)
            o << "  [" << fmt("%.4f", s.intervals[i + k].low) << ", " << fmt("%.4f", s.intervals[i + k].high) << "]";
        o << "\n";
    }
    o << "  pay lines (hits in a cycle of " << fmt("%.0f", s.cycle) << "):\n";
    o << "    line  pay    probability   odds              hits               share  line as shown\n";
    for (const LineFigure& l : s.lines) {
        char buf[256];
        // Field widths follow the heading line above, and the wheel row below repeats them, so the
        // three must change together. returnShare is a fraction, hence the factor of 100.
        std::snprintf(buf, sizeof buf, "    %-5s %-6d %-13.8f %-17s %-18.0f %6.2f%%  %s%s\n", l.id.c_str(), l.pay,
                      l.probability, oneIn(l.probability).c_str(), l.hits, 100 * l.returnShare, l.text.c_str(),
                      l.jackpotAnimation ? " (jackpot animation)" : "");
        o << buf;
    }
    {
        char buf[256];
        // The wheel has no single pay or hit count, so those columns take empty strings padded to
        // the same widths. Its share falls back to 0 when the machine returns nothing.
        std::snprintf(buf, sizeof buf, "    %-5s %-6s %-13.8f %-17s %-18s %6.2f%%  %s\n", "wheel", "", s.wheelRate,
                      oneIn(s.wheelRate).c_str(), "", s.totalReturn > 0 ? 100 * s.wheelReturn / s.totalReturn : 0.0,
                      "bonus wheel prize");
        o << buf;
    }
    o << "  win distribution per spin (pay + wheel prize, x bet):\n";
    for (const WinBucket& b : s.winDistribution) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "    %6s  %.10f  %s\n", num(b.win).c_str(), b.probability,
                      oneIn(b.probability).c_str());
        o << buf;
    }
    return o.str();
}

static nlohmann::json sheetObject(const Sheet& s) {
    using nlohmann::json;
    // Plain json sorts its keys by name, so the order of these assignments does not affect the
    // output. Chances and shares stay raw fractions here, unlike the percentages in sheetText.
    json j;
    j["machine"] = s.machine;
    j["screen"] = s.screen;
    j["topStop"] = s.topStop;
    j["forcedRate"] = s.forcedRate;
    j["hitFrequency"] = s.hitFrequency;
    j["meanPay"] = s.meanPay;
    j["wheelRate"] = s.wheelRate;
    j["meanWheelPrize"] = s.meanWheelPrize;
    j["wheelReturn"] = s.wheelReturn;
    j["totalReturn"] = s.totalReturn;
    j["jackpotAnimationRate"] = s.jackpotAnimationRate;
    j["nudgeRate"] = s.nudgeRate;
    j["sd"] = s.sd;
    j["volatilityIndex"] = {{"90", s.vi90}, {"95", s.vi95}, {"99", s.vi99}};
    j["largestPay"] = {{"pay", s.largestPay}, {"probability", s.largestPayChance}};
    j["largestWin"] = {{"win", s.largestWin}, {"probability", s.largestWinChance}};
    j["cycle"] = s.cycle;
    // Starting from an explicit array makes an empty list print as [] rather than null.
    json iv = json::array();
    for (const Interval& i : s.intervals)
        iv.push_back({{"spins", i.spins}, {"level", i.level}, {"low", i.low}, {"high", i.high}});
    j["returnIntervals"] = iv;
    json lines = json::array();
    for (const LineFigure& l : s.lines)
        lines.push_back({{"id", l.id},
                         {"label", l.label},
                         {"text", l.text},
                         {"pay", l.pay},
                         {"jackpotAnimation", l.jackpotAnimation},
                         {"probability", l.probability},
                         {"hits", l.hits},
                         {"returnShare", l.returnShare}});
    j["lines"] = lines;
    j["wheel"] = {{"probability", s.wheelRate}, {"returnShare", s.totalReturn > 0 ? s.wheelReturn / s.totalReturn : 0}};
    json pd = json::array(), wd = json::array();
    for (const WinBucket& b : s.payDistribution) pd.push_back({{"pay", b.win}, {"probability", b.probability}});
    for (const WinBucket& b : s.winDistribution) wd.push_back({{"win", b.win}, {"probability", b.probability}});
    j["payDistribution"] = pd;
    j["winDistribution"] = wd;
    return j;
}

std::string sheetJson(const std::vector<Sheet>& sheets, bool single) {
    // The bare object needs both the flag and exactly one sheet. Any other case gives an array,
    // which is [] for no sheets.
    if (single && sheets.size() == 1) return sheetObject(sheets[0]).dump(2) + "\n";
    nlohmann::json all = nlohmann::json::array();
    for (const Sheet& s : sheets) all.push_back(sheetObject(s));
    return all.dump(2) + "\n";
}

// One panel per machine: a bar per distinct win, height by log10 of its chance.
std::string sheetSvg(const std::vector<Sheet>& sheets) {
    // Panels stack downwards, so the image height is panelH times the number of sheets. The margin
    // leaves room for the title above each plot and the win labels below it.
    const int panelW = 900, panelH = 260, margin = 50;
    std::ostringstream o;
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << panelW << "\" height=\"" << panelH * sheets.size()
      << "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    o << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    for (size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& s = sheets[k];
        const double top = double(k * panelH);
        const double plotH = panelH - 2.0 * margin;
        // Bottom of the log scale: a chance of 1e-9 or less gets a bar of zero height.
        const double minLog = -9;
        o << "<text x=\"" << margin << "\" y=\"" << top + 20 << "\" font-size=\"14\">Machine " << s.machine
          << ": win distribution per spin (x bet), return " << fmt("%.4f", s.totalReturn) << "</text>\n";
        for (int e = 0; e >= minLog; e -= 3) {
            // SVG y grows downwards, so 1e0 sits at the top of the plot and 1e-9 at its base. With
            // a plot height of 160, the 1e-3 line lies 53.3 below the plot's top.
            double y = top + margin + plotH * (double(-e) / -minLog);
            o << "<line x1=\"" << margin << "\" x2=\"" << panelW - 10 << "\" y1=\"" << y << "\" y2=\"" << y
              << "\" stroke=\"#ddd\"/><text x=\"4\" y=\"" << y + 4 << "\">1e" << e << "</text>\n";
        }
        const size_t n = s.winDistribution.size();
        // The usable width of 840 is shared evenly, so bars mark distinct wins in list order and
        // their spacing says nothing about the size of the wins.
        const double bw = n ? (panelW - margin - 10.0) / double(n) : 0;
        for (size_t i = 0; i < n; ++i) {
            const WinBucket& b = s.winDistribution[i];
            // The tiny floor keeps log10 away from zero, and the outer max clamps the result to
            // the scale.
            double lg = std::max(minLog, std::log10(std::max(b.probability, 1e-300)));
            // Maps the clamped log to a height on the same scale as the grid lines: a chance of
            // 0.001 gives 160 * (1 - 3/9) = 106.7, so the bar ends on the 1e-3 line.
            double h = plotH * (1 - lg / minLog);
            double x = margin + bw * double(i);
            double y = top + margin + plotH - h;
            // A gap of 2 separates neighbouring bars: 84 wins give slots of 10 and bars of 8. The
            // minimum width of 1 keeps bars visible when slots get narrow.
            o << "<rect x=\"" << x + 1 << "\" y=\"" << y << "\" width=\"" << std::max(1.0, bw - 2) << "\" height=\""
              << h << "\" fill=\"#c0392b\"><title>" << num(b.win) << " x bet: " << b.probability << "</title></rect>\n";
            // Past 60 wins just every third bar is labelled, to limit overlap; the title element
            // still gives each bar's win and chance.
            if (n <= 60 || i % 3 == 0)
                o << "<text x=\"" << x + bw / 2 << "\" y=\"" << top + panelH - margin + 14
                  << "\" text-anchor=\"middle\" font-size=\"9\">" << num(b.win) << "</text>\n";
        }
    }
    o << "</svg>\n";
    return o.str();
}

std::string simulationText(const MachineDefinition& m, const SimOptions& opt, const std::vector<SimFigure>& f,
                           const SimResult& r) {
    std::ostringstream o;
    o << "Machine " << m.name << ": " << r.spins << " spins, seed " << opt.seed << ", " << r.threads << " thread(s)\n";
    o << "  figure                          exact        simulated    99 % interval              exact inside\n";
    for (const SimFigure& x : f) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "  %-30s  %-11.6f  %-11.6f  [%.6f, %.6f]  %s\n", x.name.c_str(), x.exact,
                      x.estimate, x.low, x.high, x.inside() ? "yes" : "NO");
        o << buf;
    }
    // A run with no measured time reports a rate of 0 instead of dividing by zero.
    double rate = r.seconds > 0 ? double(r.spins) / r.seconds : 0;
    o << "  " << fmt("%.3f", r.seconds) << " s, " << fmt("%.1f", rate / 1e6) << " M spins/s, "
      << fmt("%.1f", rate / 1e6 / r.threads) << " M spins/s per thread\n";
    return o.str();
}

std::string vectorsText(const MachineDefinition& m) {
    std::string out;
    // Indexes count half stops, so a topStop of 10 gives 21 per reel and 9261 lines, with reel 3
    // changing fastest.
    const int n = 2 * m.topStop + 1;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c) {
                Stops landed{a / 2.0, b / 2.0, c / 2.0};
                SpinOutcome o = landAndEvaluate(m, landed);
                const Evaluation& e = o.evaluation;
                bool paid = e.pay > 0;
                // Each line has twelve fields: three landed stops, three stops after any nudge,
                // pay, jackpot flag, wheel flag and three highlight flags. Readers of this text
                // depend on that order.
                out += formatStop(landed[0]) + ' ' + formatStop(landed[1]) + ' ' + formatStop(landed[2]) + ' ';
                out += formatStop(o.nudges.stops[0]) + ' ' + formatStop(o.nudges.stops[1]) + ' ' +
                       formatStop(o.nudges.stops[2]) + ' ';
                // The jackpot and highlight flags are forced to 0 on spins that pay nothing, while
                // the wheel flag stands on its own, as the wheel can turn without a pay line.
                out += std::to_string(e.pay) + ' ' + (paid && e.jackpotAnimation ? '1' : '0') + ' ' +
                       (o.wheel ? '1' : '0');
                // The std::string wrapper is needed: a bare literal plus a char would be pointer
                // arithmetic, not joining.
                for (int k = 0; k < 3; ++k) out += std::string(" ") + (paid && e.highlight[size_t(k)] ? '1' : '0');
                out += '\n';
            }
    return out;
}

}  // namespace vel::par
