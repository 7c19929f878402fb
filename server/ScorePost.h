// The score post and the leaderboard path: decoding and validation of what the game sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::server {

// The largest whole number a double holds exactly: the game keeps credits and levels as doubles,
// so no honest score or level is beyond it, and a store's checks can do exact arithmetic on it.
constexpr std::int64_t maxExactWhole = std::int64_t{1} << 53;

struct ScorePost {
    std::string deviceId;
    std::int64_t score = 0;
    std::int64_t level = 1;
    // SHA-256 of the device's key (64 lower-case hex digits), or empty when the post carried none.
    std::string keyHash = {};
};

struct Rejection {
    std::string reason;  // short, safe to send back as the 400 body
};

// Percent-decoding; `plusIsSpace` for form bodies. Returns nothing on a broken escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms or surrogates.
bool validUtf8(std::string_view text);

// 1 to 128 characters of letters, digits, '-', '_', '.', ':'.
bool validDeviceId(std::string_view id);

// A whole number in the signed 64-bit range: an optional '-' and decimal digits, nothing else.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);

// Parses an application/x-www-form-urlencoded body holding exactly the fields
// status=postScore, deviceID, score and userData={"levelNumber": N}; the score within plus or
// minus maxExactWhole, the level from 1 to maxExactWhole.
std::variant<ScorePost, Rejection> parseScorePost(std::string_view body);

// The device key a post may carry in its X-Device-Key header: 32 to 128 of A-Z a-z 0-9 - _.
bool validDeviceKey(std::string_view key);
// SHA-256 of the key, as 64 lower-case hex digits.
std::string deviceKeyHash(std::string_view key);

struct BoardRequest {
    std::int64_t balance = 0;
    std::string deviceId;
};

// The part of the leaderboard path after ".../alltime/": "<balance>/<deviceID>" with an optional
// trailing slash; each segment percent-decoded and validated.
std::variant<BoardRequest, Rejection> parseBoardPath(std::string_view rest);

}  // namespace velmora::server
