/*
 * Converts the values a record can hold to and from text and JSON, and gives typed access to them
 * by key. formatValue and parseValue form the text pair, valueToJson and valueFromJson the JSON
 * pair, and both write dates through formatIso and read them through parseIso. Stored text passes
 * parseJsonText first, and valuesFromJson then fills a map entry by entry. Record changes stay in
 * memory until save hands the record to its store.
 */
#include "platform/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/Services.h"

namespace vel {

namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. January and February therefore
    // belong to the year before: 1970-01-01 is day 306 of year 1969.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to land in the era
    // below.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01, so that date gives 0.
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096, this
    // gives 145999 / 365 = 399, where plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months 10 and 11 counted from March are January and February, which fall in the next
    // calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Rounds down where plain division truncates: -1 ms is day -1, not day 0, and formatIso prints it
// as 1969-12-31T23:59:59.999Z.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Takes exactly n digits, with no sign or space, and leaves out untouched on failure. n must be
// small enough for an int.
bool readDigits(const std::string& s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::string formatIso(DateTime t) {
    int64_t days = floorDiv(t.ms, 86400000);
    int64_t rest = t.ms - days * 86400000;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[40];
    // Years 0 to 9999 fill exactly four digits, the only width parseIso reads.
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03d", (long long)y, m, d, int(rest / 3600000),
                  int(rest / 60000 % 60), int(rest / 1000 % 60), int(rest % 1000));
    return buf;
}

std::optional<DateTime> parseIso(const std::string& s) {
    // YYYY-MM-DDTHH:MM:SS[.mmm][Z]
    int y, mo, d, h, mi, se, ms = 0;
    // The order matters: the length test runs before any character is indexed, so short text is
    // refused without reading past its end.
    if (!readDigits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !readDigits(s, 5, 2, mo) || s[7] != '-' ||
        !readDigits(s, 8, 2, d) || s[10] != 'T' || !readDigits(s, 11, 2, h) || s[13] != ':' ||
        !readDigits(s, 14, 2, mi) || s[16] != ':' || !readDigits(s, 17, 2, se))
        return std::nullopt;
    size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        // A fraction needs exactly three digits, so ".5" is refused.
        if (!readDigits(s, pos + 1, 3, ms)) return std::nullopt;
        pos += 4;
    }
    // Z is optional and changes nothing; an offset such as +02:00 fails the next test.
    if (pos < s.size() && s[pos] == 'Z') ++pos;
    if (pos != s.size()) return std::nullopt;
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table. February is allowed 29 days here, and the
    // leap test below then refuses 1900-02-29 but keeps 2000-02-29.
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || se > 59) return std::nullopt;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return std::nullopt;
    int64_t days = daysFromCivil(y, unsigned(mo), unsigned(d));
    return DateTime{days * 86400000 + int64_t(h) * 3600000 + int64_t(mi) * 60000 + int64_t(se) * 1000 + ms};
}

std::string formatNumber(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return "0";  // also -0
    char buf[40];
    // Whole numbers below 1e17 are written in full without an exponent, so 5000.0 gives "5000".
    if (v == std::floor(v) && std::fabs(v) < 1e17) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    // Finds the fewest digits that read back as the same double: 0.1 needs one, while 0.1 + 0.2
    // needs all 17, which are enough for any double.
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

// The forms stay distinct: text is quoted, so the string "true" can't be taken for the boolean,
// and dates start with @. "absent", "nan" and the infinities are for display, as parseValue
// refuses them.
std::string formatValue(const Value& v) {
    if (std::holds_alternative<Absent>(v)) return "absent";
    if (auto* d = std::get_if<double>(&v)) return formatNumber(*d);
    if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (auto* s = std::get_if<std::string>(&v))
        return nlohmann::json(*s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "@" + formatIso(std::get<DateTime>(v));
}

std::optional<Value> parseValue(const std::string& text) {
    if (text.empty()) return std::nullopt;
    if (text == "true") return Value(true);
    if (text == "false") return Value(false);
    if (text[0] == '@') {
        auto t = parseIso(text.substr(1));
        if (!t) return std::nullopt;
        return Value(*t);
    }
    if (text[0] == '"') {
        // Exceptions are off, so bad text comes back as discarded. Anything but space after the
        // closing quote is refused too.
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_string()) return std::nullopt;
        return Value(j.get<std::string>());
    }
    // Numbers: the whole text must be a finite decimal number (no hex, no inf/nan, no spaces).
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    // "1-2" passes the character test but strtod stops after the 1, and "1e999" overflows to
    // infinity; both are refused here.
    if (end != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
    return Value(d);
}

nlohmann::json valueToJson(const Value& v, const JsonTags& tags) {
    using nlohmann::json;
    if (auto* d = std::get_if<double>(&v)) {
        if (std::isfinite(*d)) return *d;
        // JSON has no NaN or infinity, so these become an object with one tagged member, which
        // valueFromJson turns back into the number.
        return json{{tags.number, std::isnan(*d) ? "nan" : *d > 0 ? "inf" : "-inf"}};
    }
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* t = std::get_if<DateTime>(&v)) return json{{tags.date, formatIso(*t)}};
    return nullptr;  // absent: never stored
}

std::optional<Value> valueFromJson(const nlohmann::json& j, const JsonTags& tags) {
    if (j.is_number()) return Value(j.get<double>());
    if (j.is_boolean()) return Value(j.get<bool>());
    if (j.is_string()) return Value(j.get<std::string>());
    // The tagged forms have exactly one member, so other objects, arrays and null give no value.
    if (!j.is_object() || j.size() != 1) return std::nullopt;
    if (auto it = j.find(tags.date); it != j.end() && it->is_string()) {
        if (auto t = parseIso(it->get<std::string>())) return Value(*t);
    }
    if (auto it = j.find(tags.number); it != j.end() && it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s == "nan") return Value(std::nan(""));
        if (s == "inf") return Value(HUGE_VAL);
        if (s == "-inf") return Value(-HUGE_VAL);
    }
    return std::nullopt;
}

namespace {
// Records are flat; nesting past this is damage, and is refused before the parser builds (and later
// prints or frees) a tree deep enough to exhaust the stack of a WebAssembly module.
constexpr int kMaxJsonDepth = 32;

// Counts open brackets outside strings, where an escaped quote doesn't end the string. 32 levels
// pass and the 33rd is refused; unbalanced brackets are left for the parser to reject.
bool nestedTooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
}  // namespace

bool parseJsonText(const std::string& text, nlohmann::json& out) {
    // The parser takes a NUL as the end of its input, so text after one would be ignored instead
    // of refused.
    if (text.find('\0') != std::string::npos) return false;
    if (nestedTooDeep(text)) return false;
    out = nlohmann::json::parse(text, nullptr, false);
    return !out.is_discarded();
}

// Fails only when j is no object. An unreadable entry is noted in dropped and the rest still load.
// out isn't cleared first, so entries already there stay unless the same key comes again.
bool valuesFromJson(const nlohmann::json& j, const JsonTags& tags, std::map<std::string, Value>& out,
                    std::vector<std::string>& dropped) {
    if (!j.is_object()) return false;
    for (auto& [key, v] : j.items()) {
        if (auto value = valueFromJson(v, tags)) {
            out[key] = std::move(*value);
            continue;
        }
        std::string shown = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // 77 characters and three dots keep the shown value at 80.
        if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
        dropped.push_back(key + " held " + shown + "; dropped");
    }
    return true;
}

Value Record::get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? Value(Absent{}) : it->second;
}

// A value of another type counts as missing and is never converted; boolean, text and dateTime
// below follow the same rule.
std::optional<double> Record::number(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto* d = std::get_if<double>(&it->second)) return *d;
    return std::nullopt;
}
std::optional<bool> Record::boolean(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto* b = std::get_if<bool>(&it->second)) return *b;
    return std::nullopt;
}
std::optional<std::string> Record::text(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}
std::optional<DateTime> Record::dateTime(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto* t = std::get_if<DateTime>(&it->second)) return *t;
    return std::nullopt;
}

void Record::set(const std::string& key, Value v) {
    // Setting Absent removes the key, so set never stores an Absent value.
    if (std::holds_alternative<Absent>(v)) {
        values_.erase(key);
        return;
    }
    values_[key] = std::move(v);
}
void Record::erase(const std::string& key) { values_.erase(key); }

// Without a store this returns false and notifies nobody. When the store refuses the save, its
// onSaveFailed gets the record's name, if a handler is set, and the values in memory stay as they
// are.
bool Record::save() {
    if (!store_) return false;
    if (store_->save(*this)) return true;
    if (store_->onSaveFailed) store_->onSaveFailed(name_);
    return false;
}

}  // namespace vel
