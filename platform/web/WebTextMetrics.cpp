// Text widths measured by the page, for fitting texts to their boxes (platform/DrawList.cpp).
#include <cstdio>

#include "Host.h"
#include "WebServices.h"

namespace vel {

namespace {
constexpr size_t kMaxKept = 4096;  // distinct lines kept before the table starts over
}

double WebTextMetrics::lineWidth(const std::string& font, double size, bool bold, const std::string& line) {
    char style[48];
    std::snprintf(style, sizeof style, "\x1f%.3f%c\x1f", size, bold ? 'b' : 'r');
    key_.assign(font).append(style).append(line);
    auto it = widths_.find(key_);
    if (it != widths_.end()) return it->second;
    if (widths_.size() >= kMaxKept) widths_.clear();
    double w = host::measureText(font, size, bold, line);
    widths_.emplace(key_, w);
    return w;
}

}  // namespace vel
