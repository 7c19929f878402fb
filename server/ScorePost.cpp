/*
 * Turns raw request text into checked values, or into a Rejection that carries the reason. A post
 * body is split into form fields, percent-decoded, checked field by field, and its userData parsed
 * as JSON before a ScorePost is built; a board path takes a shorter route to a BoardRequest
 * through the same decoder, number parser and device ID check. Splitting comes before decoding and
 * decoding before validation, so the rules apply to the text that is finally used. Bad input is
 * reported through the return value, and the functions keep no state between calls.
 */
#include "ScorePost.h"

#include <openssl/evp.h>

#include <charconv>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::server {
namespace {

// The -1 for a non-hex character lies outside 0 to 15, so percentDecode can tell it from a digit
// by its sign.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// userData is tiny in practice; a bound keeps the JSON parser away from hostile nesting.
constexpr std::size_t maxUserDataBytes = 256;

// Rules the JSON parser does not keep by itself: it stops at a NUL, skips a byte-order mark and lets
// the last of two equal keys win. Each of those would let a text pass that says something else.
std::optional<std::string> userDataTextFault(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return "userData must not contain NUL";
    // rfind with position 0 can only match at the start, so a mark later in the text passes this
    // test.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) return "userData must not start with a byte-order mark";
    if (!validUtf8(text)) return "userData must be UTF-8 text";
    return std::nullopt;
}

}  // namespace

// Walks the text one sequence at a time: the lead byte fixes the length and the first bits, and
// each following byte adds six more. E2 82 AC starts as 2, becomes 0x82, then 0x20AC. Empty text
// is valid.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t code;
        if (c < 0x80) {
            ++i;
            // The lead ranges leave out 80 to BF, which only continue a sequence, C0 and C1, which
            // could only start overlong forms, and F5 upwards, which would pass U+10FFFF.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07;
        } else {
            return false;
        }
        // Must come before the inner loop, which reads text[i + k] without a bounds check of its
        // own.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF) ||
            code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// Decodes once, left to right, so %2541 gives the text %41 and not A. The result may hold any
// byte, NUL included, so callers must validate it. A cut-off or non-hex escape gives nullopt,
// while empty input gives an empty string.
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

// Accepts an optional minus and digits only: "-5" and "007" pass, "+5", " 5" and "-" do not.
// Twenty characters are enough for the longest 64-bit value, -9223372036854775808; from_chars
// reports the ones of that length that still overflow.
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

bool validDeviceKey(std::string_view key) {
    if (key.size() < 32 || key.size() > 128) return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Returns the SHA-256 digest as 64 lowercase hex digits, high half of each byte first, or an empty
// string if the digest call fails. It does not check the key's form; validDeviceKey does that
// separately.
std::string deviceKeyHash(std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

std::variant<ScorePost, Rejection> parseScorePost(std::string_view body) {
    std::optional<std::string> status, deviceId, score, userData;
    std::size_t pos = 0;
    // An empty pair is skipped, so "a=1&&b=2" and a trailing & are tolerated. After the last pair
    // pos becomes size + 1, which ends the loop.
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
        // Decoding after the split lets %26 and %3D stand for data. Only the first = separates, so
        // later ones belong to the value.
        auto name = percentDecode(pair.substr(0, eq), true);
        auto value = percentDecode(pair.substr(eq + 1), true);
        if (!name || !value) return Rejection{"malformed percent-encoding"};
        std::optional<std::string>* slot = nullptr;
        if (*name == "status")
            slot = &status;
        else if (*name == "deviceID")
            slot = &deviceId;
        else if (*name == "score")
            slot = &score;
        else if (*name == "userData")
            slot = &userData;
        else
            return Rejection{"unknown field"};
        // Names are compared once decoded, so "score" and "sc%6Fre" count as the same field. An
        // empty first value also fills the slot.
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
    if (*scoreValue > maxExactWhole || *scoreValue < -maxExactWhole) return Rejection{"score beyond 2^53"};
    if (!userData) return Rejection{"missing userData"};
    // The limit counts decoded bytes, and it has to hold before the parser sees the text.
    if (userData->size() > maxUserDataBytes) return Rejection{"userData too long"};

    if (auto fault = userDataTextFault(*userData)) return Rejection{*fault};

    // Keys seen so far in each object being parsed, innermost last.
    std::vector<std::set<std::string>> keys;
    bool duplicateKey = false;
    // One set per open object lets a nested object reuse an outer key: {"a":{"a":1}} has no
    // repeat. Returning true keeps the parsed value, so the callback only observes.
    nlohmann::json::parser_callback_t track = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start)
            keys.emplace_back();
        else if (event == Event::object_end && !keys.empty())
            keys.pop_back();
        else if (event == Event::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
            duplicateKey = true;
        return true;
    };
    nlohmann::json data = nlohmann::json::parse(*userData, track, false);
    // The parsed object cannot show a repeat: {"levelNumber":1,"levelNumber":2} ends with size 1
    // and would pass the checks below.
    if (duplicateKey) return Rejection{"userData must not repeat a key"};
    if (data.is_discarded() || !data.is_object()) return Rejection{"userData must be a JSON object"};
    if (data.size() != 1 || !data.contains("levelNumber")) return Rejection{"userData must hold only levelNumber"};
    const auto& level = data["levelNumber"];
    std::int64_t levelValue = 0;
    // The library stores non-negative whole numbers as unsigned, so the upper bound must be tested
    // before the cast, which could otherwise turn a huge level negative. Negative numbers take the
    // next branch and fail the minimum below; 3.0 is a float and is refused.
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
    if (levelValue > maxExactWhole) return Rejection{"levelNumber beyond 2^53"};

    return ScorePost{std::move(*deviceId), *scoreValue, levelValue};
}

// Reads "12/abc" or "12/abc/" as balance 12 and device abc. One trailing slash is dropped first,
// so "12/" has no separator left and is refused. With "12/a/b" the device part is "a/b", which
// validDeviceId rejects. A plus stays a plus here, unlike in form fields, and a negative balance
// is accepted.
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
