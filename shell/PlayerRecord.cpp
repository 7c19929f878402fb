// The player record "myScoresObject": bringing a damaged one back to something the game can play
// on before the start-up defaults run.
#include "shell/PlayerRecord.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/NumberFormat.h"

namespace {

// A stored number that may have been written as text by an older or damaged record.
std::optional<double> numberFromText(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (!end || *end != '\0') return std::nullopt;
    return v;
}

}  // namespace

// A damaged record (wrong types, impossible values) is brought back to something the game can play
// on before the start-up defaults run. Whole-number keys: a number written as text is read back,
// any other type or a value that is not finite counts as absent (then the defaults apply), and
// fractions are cut to whole values. A level below 1 becomes 1, a negative start count 0; the
// balance and diamond rules of the start-up itself handle the rest. Keys the game does not know
// are left alone.
bool PlayerRecord::repair(const std::function<void(const std::string&)>& log) {
    bool changed = false;
    auto wholeNumber = [&](const char* key, double lowest, bool clampLow) {
        if (!record_.has(key)) return;
        vel::Value v = record_.get(key);
        std::optional<double> n;
        if (auto* d = std::get_if<double>(&v)) n = *d;
        if (auto* t = std::get_if<std::string>(&v)) n = numberFromText(*t);
        if (!n || !std::isfinite(*n)) {
            log(std::string("record: ") + key + " held " + vel::formatValue(v) + "; dropped");
            record_.erase(key);
            changed = true;
            return;
        }
        double r = std::floor(*n);
        if (clampLow && r < lowest) r = lowest;
        if (!std::holds_alternative<double>(v) || r != *n) {
            log(std::string("record: ") + key + " held " + vel::formatValue(v) + "; now " + vel::formatNumber(r));
            record_.set(key, r);
            changed = true;
        }
    };
    wholeNumber(PlayerCredits::kBalanceKey, 0, false);   // 0 or less becomes the start balance
    wholeNumber(PlayerProgress::kDiamondKey, 0, false);  // below 1 becomes 0
    wholeNumber(PlayerProgress::kLevelKey, 1, true);     // a level below 1 would need no diamonds at all
    wholeNumber(kStartsKey, 0, true);

    auto dropUnless = [&](const char* key, auto typeTag) {
        using T = decltype(typeTag);
        if (!record_.has(key)) return;
        vel::Value v = record_.get(key);
        if (std::holds_alternative<T>(v)) return;
        // A boolean or date-time stored as text is read back; anything else counts as absent.
        if (auto* t = std::get_if<std::string>(&v)) {
            if constexpr (std::is_same_v<T, bool>) {
                if (*t == "true" || *t == "false") {
                    record_.set(key, *t == "true");
                    changed = true;
                    return;
                }
            }
            if constexpr (std::is_same_v<T, vel::DateTime>) {
                if (auto d = vel::parseIso(*t)) {
                    record_.set(key, *d);
                    changed = true;
                    return;
                }
            }
        }
        log(std::string("record: ") + key + " held " + vel::formatValue(v) + "; dropped");
        record_.erase(key);
        changed = true;
    };
    dropUnless(kNotificationsKey, bool{});
    dropUnless(kNextBonusKey, vel::DateTime{});
    dropUnless(kRatedKey, std::string{});
    dropUnless(kSoundKey, std::string{});
    return changed;
}
