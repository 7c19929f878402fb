#include "ScorePost.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace velmora::server {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// userData is tiny in practice; a bound keeps the JSON parser away from hostile nesting.
constexpr std::size_t maxUserDataBytes = 256;

}  // namespace

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool validDeviceId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::size_t digitsFrom = text[0] == '-' ? 1 : 0;
  if (digitsFrom == text.size()) return std::nullopt;
  for (std::size_t i = digitsFrom; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::variant<ScorePost, Rejection> parseScorePost(std::string_view body) {
  std::optional<std::string> status, deviceId, score, userData;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) {
      if (amp == body.size()) break;
      continue;
    }
    std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return Rejection{"malformed form field"};
    auto name = percentDecode(pair.substr(0, eq), true);
    auto value = percentDecode(pair.substr(eq + 1), true);
    if (!name || !value) return Rejection{"malformed percent-encoding"};
    std::optional<std::string>* slot = nullptr;
    if (*name == "status") slot = &status;
    else if (*name == "deviceID") slot = &deviceId;
    else if (*name == "score") slot = &score;
    else if (*name == "userData") slot = &userData;
    else return Rejection{"unknown field"};
    if (slot->has_value()) return Rejection{"duplicate field " + *name};
    *slot = std::move(*value);
  }

  if (!status) return Rejection{"missing status"};
  if (*status != "postScore") return Rejection{"status must be postScore"};
  if (!deviceId) return Rejection{"missing deviceID"};
  if (!validDeviceId(*deviceId)) return Rejection{"deviceID must be 1 to 128 of A-Z a-z 0-9 - _ . :"};
  if (!score) return Rejection{"missing score"};
  auto scoreValue = parseWholeNumber(*score);
  if (!scoreValue) return Rejection{"score must be a whole number in 64-bit range"};
  if (!userData) return Rejection{"missing userData"};
  if (userData->size() > maxUserDataBytes) return Rejection{"userData too long"};

  nlohmann::json data = nlohmann::json::parse(*userData, nullptr, false);
  if (data.is_discarded() || !data.is_object()) return Rejection{"userData must be a JSON object"};
  if (data.size() != 1 || !data.contains("levelNumber")) return Rejection{"userData must hold only levelNumber"};
  const auto& level = data["levelNumber"];
  std::int64_t levelValue = 0;
  if (level.is_number_unsigned()) {
    auto v = level.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return Rejection{"levelNumber out of range"};
    levelValue = static_cast<std::int64_t>(v);
  } else if (level.is_number_integer()) {
    levelValue = level.get<std::int64_t>();
  } else {
    return Rejection{"levelNumber must be a whole number"};
  }
  if (levelValue < 1) return Rejection{"levelNumber must be 1 or more"};

  return ScorePost{std::move(*deviceId), *scoreValue, levelValue};
}

std::variant<BoardRequest, Rejection> parseBoardPath(std::string_view rest) {
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return Rejection{"path must end in /BALANCE/DEVICEID"};
  auto balanceText = percentDecode(rest.substr(0, slash), false);
  auto deviceId = percentDecode(rest.substr(slash + 1), false);
  if (!balanceText || !deviceId) return Rejection{"malformed percent-encoding"};
  auto balance = parseWholeNumber(*balanceText);
  if (!balance) return Rejection{"balance must be a whole number"};
  if (!validDeviceId(*deviceId)) return Rejection{"deviceID must be 1 to 128 of A-Z a-z 0-9 - _ . :"};
  return BoardRequest{*balance, std::move(*deviceId)};
}

}  // namespace velmora::server
