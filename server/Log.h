// One-line logging to stderr with a level threshold. Thread-safe; each call writes one whole line.
#pragma once

#include <cstdint>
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
void logRequest(std::string_view method, std::string_view path, int status, std::size_t bytes,
                std::int64_t micros, std::string_view device);

// A device identifier cut down to a few characters at each end, so logs and pages never
// carry the whole identifier.
std::string shortDeviceId(std::string_view deviceId);
void appendShortDeviceId(std::string& out, std::string_view deviceId);

}  // namespace velmora::server
