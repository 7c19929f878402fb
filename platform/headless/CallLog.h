// The calls a headless program made to its services, one line per call, by kind (kCallKinds).
// Formats: docs/velmora-script.md.
#pragma once
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Every kind of call the headless services record, in the order a script's error lists them. The
// recorder accepts only these and velmora-script's `calls KIND` reads only these.
inline constexpr std::array<std::string_view, 10> kCallKinds = {"sound",  "http", "browser", "notify", "ads",
                                                                "dialog", "log",  "app",     "social", "store"};

class CallLog {
public:
    // Records a call; a kind that is not in kCallKinds is a programming error (std::logic_error).
    void add(const std::string& kind, std::string line);
    // The calls of a kind since the last take() of that kind.
    std::vector<std::string> take(const std::string& kind);
    // Every call of a kind since the log was made.
    const std::vector<std::string>& all(const std::string& kind) const;
    static bool knownKind(const std::string& kind);
    // "sound, http, ...": the kinds as an error message lists them.
    static std::string kindList();

private:
    struct Kind {
        std::vector<std::string> lines;
        size_t taken = 0;
    };
    std::map<std::string, Kind> kinds_;
};

// "text" with JSON escapes, for titles and messages in call lines.
std::string quoted(const std::string& s);
// A word as it is when it has no spaces or quotes, else quoted.
std::string word(const std::string& s);

}  // namespace vel
