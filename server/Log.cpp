/*
 * Formats each log line in a per-thread buffer and writes it to stderr with a single call under a
 * mutex, so lines from different threads do not mix. logLine and logRequest first test the
 * threshold, then clear the buffer, stamp it, fill it and write it. RepeatedLog sits in front of
 * logLine and thins out bursts. Device identifiers are shortened here too, cutting only between
 * whole characters.
 */
#include "Log.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "ScorePost.h"

namespace velmora::server {
namespace {
// Holds the numeric value of a LogLevel, so the enum's order is the order of severity.
std::atomic<int> threshold{static_cast<int>(LogLevel::info)};
std::mutex writeMutex;

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warn: return "warn";
    case LogLevel::error: return "error";
    case LogLevel::off: return "off";
    }
    return "?";
}
}  // namespace

std::optional<LogLevel> parseLogLevel(std::string_view text) {
    if (text == "debug") return LogLevel::debug;
    if (text == "info") return LogLevel::info;
    if (text == "warn" || text == "warning") return LogLevel::warn;
    if (text == "error") return LogLevel::error;
    if (text == "off" || text == "none") return LogLevel::off;
    return std::nullopt;
}

void setLogLevel(LogLevel level) { threshold.store(static_cast<int>(level)); }

// `off` is the highest value, so as a threshold it lets nothing through; the first test keeps a
// message at level `off` itself from passing. Relaxed order is enough because the threshold guards
// no other data.
bool logEnabled(LogLevel level) {
    return level != LogLevel::off && static_cast<int>(level) >= threshold.load(std::memory_order_relaxed);
}

namespace {
// "2026-01-02T03:04:05.678Z " into `line`; the part up to the seconds is formatted once a second
// per thread.
void appendStamp(std::string& line) {
    thread_local std::time_t lastSecond = -1;
    thread_local char prefix[80];  // room for any int the fields may hold, so the format never truncates
    // Seconds and milliseconds come from one reading of the clock, so they cannot fall on
    // different sides of a second's turn.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    if (seconds != lastSecond) {
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02dT%02d:%02d:%02d.", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        lastSecond = seconds;
    }
    line.append(prefix);
    // Three digits with leading zeros: 45 gives 0, 4, 5.
    line.push_back(static_cast<char>('0' + millis / 100));
    line.push_back(static_cast<char>('0' + millis / 10 % 10));
    line.push_back(static_cast<char>('0' + millis % 10));
    line.append("Z ");
}

void appendNumber(std::string& line, unsigned long long value) {
    // A 64-bit value has at most 20 digits, so the conversion cannot run out of room.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, end);
}

void writeLine(const std::string& line) {
    std::lock_guard lock(writeMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// One buffer per thread, so a line costs no allocation once the buffer has grown.
std::string& lineBuffer() {
    // The next call on the same thread clears this string, so a line must be written out before
    // another is begun.
    thread_local std::string line;
    line.clear();
    return line;
}
}  // namespace

void logLine(LogLevel level, std::string_view message) {
    if (!logEnabled(level)) return;
    std::string& line = lineBuffer();
    appendStamp(line);
    line.append(levelName(level)).append(" ").append(message).push_back('\n');
    writeLine(line);
}

void logRequest(std::string_view method, std::string_view path, int status, std::size_t bytes, std::int64_t micros,
                std::string_view device) {
    if (!logEnabled(LogLevel::info)) return;
    std::string& line = lineBuffer();
    appendStamp(line);
    line.append("info ").append(method).append(" ").append(path).append(" ");
    appendNumber(line, static_cast<unsigned long long>(status));
    line.push_back(' ');
    appendNumber(line, bytes);
    line.append("B ");
    // Clamped first, since the cast would turn a negative time into a huge number.
    appendNumber(line, static_cast<unsigned long long>(std::max<std::int64_t>(0, micros)));
    line.append("us");
    if (!device.empty()) line.append(" device=").append(device);
    line.push_back('\n');
    writeLine(line);
}

namespace {

// Calls `each` with the text's characters in order: each valid UTF-8 sequence is one, each byte
// that is not part of one becomes U+FFFD, so a cut never splits a character and the result is
// always valid UTF-8.
template <class Each> void forEachCharacter(std::string_view text, Each each) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The length the lead byte announces; 0 marks a continuation byte, which cannot start a
        // character. validUtf8 then decides whether the whole sequence holds.
        std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length > 1 && i + length <= text.size() && validUtf8(text.substr(i, length))) {
            each(text.substr(i, length));
            i += length;
        } else {
            // Moves on by one byte only, so a valid character right after a broken one is still
            // found. A three-byte sequence cut after two bytes gives two replacements.
            each(length == 1 ? text.substr(i, 1) : replacement);
            ++i;
        }
    }
}

}  // namespace

// Two passes over the text (count, then copy), so nothing is allocated but the result.
void appendShortDeviceId(std::string& out, std::string_view deviceId) {
    static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
    std::size_t n = 0;
    forEachCharacter(deviceId, [&](std::string_view) { ++n; });
    // Twelve characters show the first four and last four, eight show the first three, and three
    // show just the first. Up to ten characters no tail is shown, so a short identifier is not
    // given away nearly whole.
    std::size_t head = n <= 4 ? std::min<std::size_t>(n, 1) : n <= 10 ? 3 : 4;
    std::size_t tailFrom = n <= 10 ? n : n - 4;
    std::size_t i = 0;
    forEachCharacter(deviceId, [&](std::string_view c) {
        if (i == head) out += ellipsis;
        if (i < head || i >= tailFrom) out += c;
        ++i;
    });
    // With no character or just one, the loop never reaches position `head`, so the ellipsis is
    // added here.
    if (n <= head) out += ellipsis;
}

void RepeatedLog::line(LogLevel level, std::string_view message, std::chrono::steady_clock::time_point now) {
    if (!logEnabled(level)) return;
    std::uint64_t skipped = 0;
    {
        // The lock covers only the counters and is released before the line is written.
        std::lock_guard lock(mutex_);
        // `logged_` lets the first line through whatever the clock reads. Lines at 0, 0.2, 0.5 and
        // 1.1 seconds print the first and the last, the last with "2 more". Skipped lines are
        // counted whatever their text, and reported only when a later one gets through.
        if (logged_ && now - last_ < std::chrono::seconds(1)) {
            ++skipped_;
            return;
        }
        logged_ = true;
        last_ = now;
        skipped = skipped_;
        skipped_ = 0;
    }
    if (skipped == 0) return logLine(level, message);
    logLine(level, std::string(message) + " (and " + std::to_string(skipped) + " more since the last such line)");
}

std::string shortDeviceId(std::string_view deviceId) {
    std::string out;
    appendShortDeviceId(out, deviceId);
    return out;
}

}  // namespace velmora::server
