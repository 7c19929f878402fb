// One-line logging to stderr with a level threshold. Thread-safe; each call writes one whole line.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3, off = 4 };

std::optional<LogLevel> parseLogLevel(std::string_view text);
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
void logLine(LogLevel level, std::string_view message);
// One request's line at info: "METHOD PATH STATUS BYTESB MICROSus[ device=ID]", built in a
// per-thread buffer (no allocation per request).
void logRequest(std::string_view method, std::string_view path, int status, std::size_t bytes, std::int64_t micros,
                std::string_view device);

// A line that may come many times a second (a store failing on every batch, say a full disk):
// logged at once, then at most once a second, each time with the number of lines left out since.
class RepeatedLog {
public:
    void line(LogLevel level, std::string_view message,
              std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
    bool logged_ = false;
    std::uint64_t skipped_ = 0;
};

// A device identifier cut down to a few characters at each end, so logs and pages never
// carry the whole identifier.
std::string shortDeviceId(std::string_view deviceId);
void appendShortDeviceId(std::string& out, std::string_view deviceId);

}  // namespace velmora::server
