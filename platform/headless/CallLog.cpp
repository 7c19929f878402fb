/*
 * Files call lines in one list per kind and reads them back in two ways: take() moves that kind's
 * mark forward, while all() leaves it alone.
 */
#include "platform/headless/CallLog.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vel {

void CallLog::add(const std::string& kind, std::string line) {
    if (!knownKind(kind)) throw std::logic_error("call of unknown kind '" + kind + "' (" + kindList() + ")");
    kinds_[kind].lines.push_back(std::move(line));
}

// Lines stay in the list and only the mark moves. With 5 lines and taken at 3, it returns the last
// 2 and sets taken to 5.
std::vector<std::string> CallLog::take(const std::string& kind) {
    Kind& k = kinds_[kind];
    std::vector<std::string> out(k.lines.begin() + std::ptrdiff_t(k.taken), k.lines.end());
    k.taken = k.lines.size();
    return out;
}

const std::vector<std::string>& CallLog::all(const std::string& kind) const {
    // Lets a kind without calls be returned by reference too.
    static const std::vector<std::string> none;
    auto it = kinds_.find(kind);
    return it == kinds_.end() ? none : it->second.lines;
}

bool CallLog::knownKind(const std::string& kind) {
    return std::find(kCallKinds.begin(), kCallKinds.end(), kind) != kCallKinds.end();
}

std::string CallLog::kindList() {
    std::string out;
    for (auto k : kCallKinds) out += (out.empty() ? "" : ", ") + std::string(k);
    return out;
}

std::string quoted(const std::string& s) {
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string word(const std::string& s) {
    if (s.empty()) return "\"\"";
    for (char c : s)
        if (c == ' ' || c == '"' || c == '\t' || c == '\n' || c == '\\') return quoted(s);
    return s;
}

}  // namespace vel
