#include <cmath>

#include <nlohmann/json.hpp>

#include "Host.h"
#include "WebServices.h"

namespace vel {

using nlohmann::json;

// Values as JSON: numbers, booleans and strings as themselves; a date-time as {"$date": ISO}; a
// number JSON cannot hold (NaN, infinities) as {"$number": "nan" | "inf" | "-inf"}.
std::string encodeRecord(const Record& record) {
    json out = json::object();
    for (const auto& [key, value] : record.values()) {
        if (const double* d = std::get_if<double>(&value)) {
            if (std::isfinite(*d)) out[key] = *d;
            else out[key] = {{"$number", std::isnan(*d) ? "nan" : *d > 0 ? "inf" : "-inf"}};
        } else if (const bool* b = std::get_if<bool>(&value)) {
            out[key] = *b;
        } else if (const std::string* s = std::get_if<std::string>(&value)) {
            out[key] = *s;
        } else if (const DateTime* t = std::get_if<DateTime>(&value)) {
            out[key] = {{"$date", formatIso(*t)}};
        }
    }
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {
std::optional<Value> readValue(const json& v) {
    if (v.is_number()) return Value(v.get<double>());
    if (v.is_boolean()) return Value(v.get<bool>());
    if (v.is_string()) return Value(v.get<std::string>());
    if (v.is_object() && v.size() == 1) {
        if (auto it = v.find("$date"); it != v.end() && it->is_string()) {
            if (auto t = parseIso(it->get<std::string>())) return Value(*t);
        }
        if (auto it = v.find("$number"); it != v.end() && it->is_string()) {
            const std::string& s = it->get_ref<const std::string&>();
            if (s == "nan") return Value(std::nan(""));
            if (s == "inf") return Value(HUGE_VAL);
            if (s == "-inf") return Value(-HUGE_VAL);
        }
    }
    return std::nullopt;
}
} // namespace

bool decodeRecord(const std::string& text, Record& record, bool& damaged) {
    damaged = false;
    json in = json::parse(text, nullptr, false);
    if (in.is_discarded() || !in.is_object()) {
        damaged = true;
        return false;
    }
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (auto v = readValue(it.value())) record.set(it.key(), *v);
        else damaged = true;
    }
    return true;
}

Record WebStore::open(const std::string& name) {
    Record record(this, name);
    const std::string key = keyFor(name);
    std::string text;
    if (!host::storeGet(key, text)) return record;
    bool damaged = false;
    decodeRecord(text, record, damaged);
    if (damaged) {
        // Keep the damaged text aside under a key of its own, never overwriting an earlier copy;
        // the next save then writes a clean record.
        std::string aside = key + ".damaged";
        std::string existing;
        for (int n = 2; host::storeGet(aside, existing) && existing != text; ++n)
            aside = key + ".damaged." + std::to_string(n);
        if (!host::storeSet(aside, text)) host::debugLine("store: could not keep damaged record " + name + " aside");
        host::debugLine("store: record " + name + " was damaged; kept aside as " + aside);
    }
    return record;
}

bool WebStore::save(const Record& record) {
    if (record.name().empty()) return false;
    return host::storeSet(keyFor(record.name()), encodeRecord(record));
}

} // namespace vel
