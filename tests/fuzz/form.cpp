// A score post's form body: any bytes are either refused with a short reason or give a post whose
// fields keep the rules (a valid device id, a level of 1 or more).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ScorePost.h"

using namespace velmora::server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto result = parseScorePost(body);
    if (auto* post = std::get_if<ScorePost>(&result)) {
        if (!validDeviceId(post->deviceId) || post->level < 1) std::abort();
    } else {
        const auto& reason = std::get<Rejection>(result).reason;
        if (reason.empty() || reason.size() > 120 || !validUtf8(reason)) std::abort();
    }
    return 0;
}
