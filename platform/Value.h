// Typed values of the persistent store: number, boolean, text, date-time; absent is distinct.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vel {

// An absolute moment: milliseconds since 1970-01-01T00:00:00.000 UTC.
struct DateTime {
    int64_t ms = 0;
    auto operator<=>(const DateTime&) const = default;
};

// "2026-12-22T10:15:42.000" (UTC). parseIso accepts that form, with or without the milliseconds
// and a trailing "Z"; it returns nothing for anything else.
std::string formatIso(DateTime t);
std::optional<DateTime> parseIso(const std::string& text);

struct Absent {
    bool operator==(const Absent&) const = default;
};

using Value = std::variant<Absent, double, bool, std::string, DateTime>;

// Shortest text that reads back to the same double (5000, 0.5, 1.15); used wherever numbers are printed.
std::string formatNumber(double v);

// The stored form of a value, for files and scripts: 5000, true, false, "text" (JSON-escaped),
// @2026-12-22T10:15:42.000, or absent.
std::string formatValue(const Value& v);
// Reads the form above (without "absent"); nothing on malformed input.
std::optional<Value> parseValue(const std::string& text);

// The JSON form of values in the stores' files: numbers, booleans and text as themselves; a date-time
// as {DATE: ISO} and a number JSON cannot hold (NaN, infinities) as {NUMBER: "nan" | "inf" | "-inf"},
// where DATE and NUMBER are the tag keys of the store's format.
struct JsonTags {
    const char* date;
    const char* number;
};
nlohmann::json valueToJson(const Value& v, const JsonTags& tags);
// Nothing for a value of any other shape (null, an array, another object, a bad date).
std::optional<Value> valueFromJson(const nlohmann::json& j, const JsonTags& tags);
// Parses a whole stored text: one JSON value with nothing after it but white space. A NUL anywhere
// fails (the JSON reader would take it for the end of the text and drop the rest).
bool parseJsonText(const std::string& text, nlohmann::json& out);
// Reads a JSON object of values into a record's map. A value of another shape drops that key alone
// and adds one line to dropped ("lastPlayed held null; dropped"). False when j is not an object.
bool valuesFromJson(const nlohmann::json& j, const JsonTags& tags, std::map<std::string, Value>& out,
                    std::vector<std::string>& dropped);

// A named record of the persistent store. Every write is followed by an explicit save by the game.
class Store;
class Record {
public:
    Record() = default;
    Record(Store* store, std::string name) : store_(store), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    Value get(const std::string& key) const;
    // Typed reads: nothing when the key is absent or holds another type.
    std::optional<double> number(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    std::optional<DateTime> dateTime(const std::string& key) const;

    void set(const std::string& key, Value v);
    void erase(const std::string& key);
    void clear() { values_.clear(); }
    // Writes the whole record to its store; false when the store could not save (then the store's
    // onSaveFailed is called).
    bool save();

    const std::map<std::string, Value>& values() const { return values_; }
    std::map<std::string, Value>& values() { return values_; }

private:
    Store* store_ = nullptr;
    std::string name_;
    std::map<std::string, Value> values_;
};

}  // namespace vel
