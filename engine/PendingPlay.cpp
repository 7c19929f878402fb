// The pending play in the player record: what a spin decides at its start, what a picked gamble
// owes, clearing each with the count-over that pays it, and paying the rest at the next start.
#include "engine/PendingPlay.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/MachineScreen.h"
#include "engine/PlayerProgress.h"
#include "machines/Levels.h"
#include "platform/NumberFormat.h"

namespace {

namespace K = pendingKeys;

// More than any play can pay (the top bet times any pay, doubled and multiplied), and still exact
// as a double: a larger stored value is damage, not a win.
constexpr double kMostOwed = 1e12;

bool whole(double v, double lo, double hi) { return std::isfinite(v) && std::floor(v) == v && v >= lo && v <= hi; }

bool isBet(double v) {
    const auto& rungs = MachineScreen::kBetArray;
    return std::find(rungs.begin(), rungs.end(), v) != rungs.end();
}

const char* keyOf(PendingItem item) {
    switch (item) {
    case PendingItem::Spin: return K::kSpin;
    case PendingItem::Wheel: return K::kWheel;
    case PendingItem::Gamble: return K::kGamble;
    case PendingItem::None: break;
    }
    return nullptr;
}

bool owesAnything(const vel::Record& r) { return r.has(K::kSpin) || r.has(K::kWheel) || r.has(K::kGamble); }

void keepPlay(vel::Record& r, int machine, double bet) {
    r.set(K::kMachine, double(machine));
    r.set(K::kBet, bet);
}

}  // namespace

SpinDecision decideSpin(const vel::MachineDefinition& def, double bet, double multiplier, bool doubled,
                        const std::function<double()>& next) {
    SpinDecision d;
    const double rOdd = next();
    const double rWin = next();
    d.randoms = vel::drawSpinRandoms(rOdd, rWin);
    for (int reel = 1; reel <= 3; ++reel) d.stops[size_t(reel - 1)] = vel::drawReelStop(def, reel, d.randoms, next);
    const vel::SpinOutcome out = vel::landAndEvaluate(def, d.stops);
    d.rulesPay = out.evaluation.pay * bet * multiplier;
    d.pay = doubled ? 2 * d.rulesPay : d.rulesPay;
    if (out.wheel) {
        d.wheelSegment = vel::wheelSegment(next());
        d.wheelPrize = def.wheelPrizes[size_t(d.wheelSegment)] * bet;
    }
    return d;
}

void keepSpin(vel::Record& r, vel::Ledger* ledger, int machine, double bet, const SpinDecision& spin) {
    keepPlay(r, machine, bet);
    r.set(K::kSpin, spin.pay);
    vel::noteOutcome(ledger, "decided", spin.pay);
    if (spin.wheel()) {
        r.set(K::kWheel, spin.wheelPrize);
        vel::noteOutcome(ledger, "decided", spin.wheelPrize);
    } else {
        r.erase(K::kWheel);
    }
}

void reviseSpin(vel::Record& r, vel::Ledger* ledger, SpinDecision& spin, double pay) {
    if (pay == spin.pay) return;
    vel::noteOutcome(ledger, "decided", pay - spin.pay);
    spin.pay = pay;
    if (r.has(K::kSpin)) r.set(K::kSpin, pay);
}

void keepGamble(vel::Record& r, vel::Ledger* ledger, int machine, double bet, double prize) {
    vel::noteOutcome(ledger, "decided", prize);
    if (prize <= 0) return;  // a lost gamble owes nothing; its stake stays taken
    keepPlay(r, machine, bet);
    r.set(K::kGamble, prize);
}

bool clearPaid(vel::Record& r, vel::Ledger* ledger, PendingItem item, double counted) {
    const char* key = keyOf(item);
    if (!key || !r.has(key)) return false;
    r.erase(key);
    vel::noteOutcome(ledger, "paid", counted);
    if (!owesAnything(r)) {
        r.erase(K::kMachine);
        r.erase(K::kBet);
    }
    return true;
}

double owedBy(const vel::Record& r) {
    double sum = 0;
    for (const char* k : {K::kSpin, K::kWheel, K::kGamble}) sum += r.number(k).value_or(0);
    return sum;
}

std::string PlaySettlement::notice() const {
    if (total() <= 0) return "";
    int named = 0;
    const char* what = "last play";
    if (spin > 0) ++named, what = "last spin";
    if (wheel > 0) ++named, what = "bonus wheel";
    if (gamble > 0) ++named, what = "double or nothing";
    if (named > 1) what = "last play";
    return std::string("Your ") + what + " paid " + vel::formatEnUs(total());
}

PlaySettlement settlePendingPlay(vel::Record& r, vel::Ledger* ledger,
                                 const std::function<void(const std::string&)>& log) {
    PlaySettlement done;
    bool changed = false;
    // A key's value, or nothing (and the key dropped) when it is not what the game writes.
    auto read = [&](const char* key, auto valid) -> std::optional<double> {
        if (!r.has(key)) return std::nullopt;
        auto n = r.number(key);
        if (n && valid(*n)) return n;
        if (log) log(std::string("record: ") + key + " held " + vel::formatValue(r.get(key)) + "; dropped");
        r.erase(key);
        changed = true;
        return std::nullopt;
    };
    const auto machine = read(K::kMachine, [](double v) { return whole(v, 1, 1000); });
    const auto bet = read(K::kBet, isBet);
    auto amount = [](double v) { return whole(v, 0, kMostOwed); };
    const auto spin = read(K::kSpin, amount);
    const auto wheel = read(K::kWheel, amount);
    const auto gamble = read(K::kGamble, amount);

    // Each item completes its own count-over: the credits, then the diamonds of the bet (when the
    // bet reads back) and at most one level. A level-up's reward waits on a button that is gone,
    // as it is when the player leaves a machine with the message open.
    auto complete = [&](const std::optional<double>& item, double& paid) {
        if (!item) return;
        paid = *item;
        PlayerCredits(r, ledger).add("settled", paid);
        vel::noteOutcome(ledger, "paid", paid);
        ++done.countOvers;
        if (!bet) return;
        const double gain = MachineScreen::diamondsForBet(*bet);
        double diamond = PlayerProgress(r).diamonds() + gain;
        double level = PlayerProgress(r).level();
        done.diamonds += gain;
        if (diamond >= vel::levelRequirement(level)) {
            diamond -= vel::levelRequirement(level);
            level += 1;
            ++done.levels;
            PlayerProgress(r).setLevel(level);
        }
        PlayerProgress(r).setDiamonds(diamond);
    };
    complete(spin, done.spin);
    complete(wheel, done.wheel);
    complete(gamble, done.gamble);

    if (done.countOvers > 0 || machine || bet) {
        if (log && done.countOvers > 0)
            log("the last run's play on machine " + (machine ? vel::formatNumber(*machine) : std::string("?")) +
                " paid " + vel::formatEnUs(done.total()) + " at this start");
        for (const char* k : {K::kMachine, K::kBet, K::kSpin, K::kWheel, K::kGamble}) r.erase(k);
        changed = true;
    }
    if (changed) r.save();
    return done;
}
