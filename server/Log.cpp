#include "Log.h"

#include <algorithm>
#include <atomic>
#include <charconv>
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

namespace {
// "2026-01-02T03:04:05.678Z " into `line`; the part up to the seconds is formatted once a second
// per thread.
void appendStamp(std::string& line) {
  thread_local std::time_t lastSecond = -1;
  thread_local char prefix[32];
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
  line.push_back(static_cast<char>('0' + millis / 100));
  line.push_back(static_cast<char>('0' + millis / 10 % 10));
  line.push_back(static_cast<char>('0' + millis % 10));
  line.append("Z ");
}

void appendNumber(std::string& line, unsigned long long value) {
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

void logRequest(std::string_view method, std::string_view path, int status, std::size_t bytes,
                std::int64_t micros, std::string_view device) {
  if (!logEnabled(LogLevel::info)) return;
  std::string& line = lineBuffer();
  appendStamp(line);
  line.append("info ").append(method).append(" ").append(path).append(" ");
  appendNumber(line, static_cast<unsigned long long>(status));
  line.push_back(' ');
  appendNumber(line, bytes);
  line.append("B ");
  appendNumber(line, static_cast<unsigned long long>(std::max<std::int64_t>(0, micros)));
  line.append("us");
  if (!device.empty()) line.append(" device=").append(device);
  line.push_back('\n');
  writeLine(line);
}

std::string shortDeviceId(std::string_view deviceId) {
  if (deviceId.size() <= 4) return std::string(deviceId.substr(0, 1)) + "\xE2\x80\xA6";
  if (deviceId.size() <= 10) return std::string(deviceId.substr(0, 3)) + "\xE2\x80\xA6";
  return std::string(deviceId.substr(0, 4)) + "\xE2\x80\xA6" + std::string(deviceId.substr(deviceId.size() - 4));
}

}  // namespace velmora::server
