// The score post and the leaderboard path: decoding and validation of what the game sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::server {

struct ScorePost {
  std::string deviceId;
  std::int64_t score = 0;
  std::int64_t level = 1;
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
// status=postScore, deviceID, score and userData={"levelNumber": N}.
std::variant<ScorePost, Rejection> parseScorePost(std::string_view body);

struct BoardRequest {
  std::int64_t balance = 0;
  std::string deviceId;
};

// The part of the leaderboard path after ".../alltime/": "<balance>/<deviceID>" with an optional
// trailing slash; each segment percent-decoded and validated.
std::variant<BoardRequest, Rejection> parseBoardPath(std::string_view rest);

}  // namespace velmora::server
