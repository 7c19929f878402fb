#include "Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace velmora::server {
namespace {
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

bool logEnabled(LogLevel level) {
  return level != LogLevel::off && static_cast<int>(level) >= threshold.load(std::memory_order_relaxed);
}

void logLine(LogLevel level, std::string_view message) {
  if (!logEnabled(level)) return;
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  std::string line;
  line.reserve(message.size() + 48);
  line.append(stamp).append(" ").append(levelName(level)).append(" ").append(message).push_back('\n');
  std::lock_guard lock(writeMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string shortDeviceId(std::string_view deviceId) {
  if (deviceId.size() <= 4) return std::string(deviceId.substr(0, 1)) + "\xE2\x80\xA6";
  if (deviceId.size() <= 10) return std::string(deviceId.substr(0, 3)) + "\xE2\x80\xA6";
  return std::string(deviceId.substr(0, 4)) + "\xE2\x80\xA6" + std::string(deviceId.substr(deviceId.size() - 4));
}

}  // namespace velmora::server
