// The all-time leaderboard page, laid out for a 970 x 670 web view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ScorePost.h"
#include "Store.h"

namespace velmora::server {

std::string escapeHtml(std::string_view text);
std::string groupDigits(std::int64_t value);  // 1234567 -> "1,234,567", as en-US writes it
std::string renderLeaderboard(const BoardView& view, const BoardRequest& request);
// The same page into `html` (cleared first), so a connection reuses one buffer for its pages.
void renderLeaderboardInto(std::string& html, const BoardView& view, const BoardRequest& request);
void appendEscapedHtml(std::string& out, std::string_view text);
void appendGroupedDigits(std::string& out, std::int64_t value);

}  // namespace velmora::server
