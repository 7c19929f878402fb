#include <nlohmann/json.hpp>

#include "Host.h"
#include "WebServices.h"

namespace vel {

using nlohmann::json;

namespace {
// Values as JSON: a date-time as {"$date": ISO}; a number JSON cannot hold as {"$number": "nan"}.
const JsonTags kWebTags{"$date", "$number"};
}  // namespace

std::string encodeRecord(const Record& record) {
    json out = json::object();
    for (const auto& [key, value] : record.values()) out[key] = valueToJson(value, kWebTags);
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool decodeRecord(const std::string& text, Record& record, std::vector<std::string>& dropped) {
    json in;
    return parseJsonText(text, in) && valuesFromJson(in, kWebTags, record.values(), dropped);
}

Record WebStore::open(const std::string& name) {
    Record record(this, name);
    const std::string key = keyFor(name);
    std::string text;
    if (!host::storeGet(key, text)) return record;
    std::vector<std::string> dropped;
    if (decodeRecord(text, record, dropped)) {
        for (const auto& line : dropped) host::debugLine("store: record " + name + ": " + line);
        return record;
    }
    // Damaged as a whole: keep the text aside under a key of its own, never overwriting an earlier
    // copy, and start from an empty record; the next save then writes a clean one.
    record.clear();
    std::string aside = key + ".damaged";
    std::string existing;
    for (int n = 2; host::storeGet(aside, existing) && existing != text; ++n)
        aside = key + ".damaged." + std::to_string(n);
    if (!host::storeSet(aside, text)) host::debugLine("store: could not keep damaged record " + name + " aside");
    host::debugLine("store: record " + name + " was damaged; kept aside as " + aside);
    return record;
}

bool WebStore::save(const Record& record) {
    if (record.name().empty()) return false;
    unsaved_[record.name()] = encodeRecord(record);
    // Every record whose last save failed is written again with this one.
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
        if (host::storeSet(keyFor(it->first), it->second))
            it = unsaved_.erase(it);
        else
            ++it;
    }
    if (unsaved_.empty()) {
        if (failedSaves_ > 0)
            host::debugLine("store: saved again after " + std::to_string(failedSaves_) + " failed saves");
        failedSaves_ = 0;
        return true;
    }
    if (++failedSaves_ == 1)
        host::debugLine("store: could not save record " + unsaved_.begin()->first +
                        " (storage refused or full); trying again at the next save");
    return !unsaved_.count(record.name());
}

}  // namespace vel
