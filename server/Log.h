// One-line logging to stderr with a level threshold. Thread-safe; each call writes one whole line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

enum class LogLevel { debug = 0, info = 1, warn = 2, error = 3, off = 4 };

std::optional<LogLevel> parseLogLevel(std::string_view text);
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
void logLine(LogLevel level, std::string_view message);

// A device identifier cut down to a few characters at each end, so logs and pages never
// carry the whole identifier.
std::string shortDeviceId(std::string_view deviceId);

}  // namespace velmora::server
