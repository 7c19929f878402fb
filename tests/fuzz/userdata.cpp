// The post's userData text: whatever is accepted is UTF-8 without NUL or byte-order mark, and is a
// JSON object holding exactly levelNumber with the level the post took.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "ScorePost.h"

using namespace velmora::server;

namespace {
std::string encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = parseScorePost("status=postScore&deviceID=fuzz&score=1&userData=" + encode(text));
    auto* post = std::get_if<ScorePost>(&result);
    if (!post) return 0;
    if (text.find('\0') != std::string_view::npos || text.rfind("\xEF\xBB\xBF", 0) == 0 || !validUtf8(text))
        std::abort();
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != 1 || !json.contains("levelNumber")) std::abort();
    if (!json["levelNumber"].is_number_integer() || json["levelNumber"].get<std::int64_t>() != post->level)
        std::abort();
    return 0;
}
