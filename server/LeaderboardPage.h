// The all-time leaderboard page, laid out for a 970 x 670 web view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ScorePost.h"
#include "Store.h"

namespace velmora::server {

std::string escapeHtml(std::string_view text);
std::string groupDigits(std::int64_t value);  // 1234567 -> "1,234,567", as en-US writes it
std::string renderLeaderboard(const BoardView& view, const BoardRequest& request);

// A top list rendered once (no row highlighted), shared by the pages of every player it does not
// show highlighted: everyone outside it and more than two places below its end.
struct TopTable {
    TopStamp stamp;
    std::vector<BoardEntry> entries;
    std::string html;                   // "<table>...</table>", empty when there are no entries
    std::vector<std::size_t> rowStart;  // where each row starts in `html`, then where the last one ends
};
std::shared_ptr<const TopTable> makeTopTable(std::vector<BoardEntry> entries, const TopStamp& stamp);

// A page in the order it is sent: `head` (rendered into the caller's buffer, cleared first), then
// `top` (the shared text of the table, or empty when the table had to be written into `head`), then
// `tail`. The views stay valid while the table and `head` do. `view.top` is not read: the table is.
struct PageParts {
    std::string_view top;
    std::string_view tail;
};
PageParts renderPage(std::string& head, const TopTable& table, const BoardView& view, const BoardRequest& request);
void appendEscapedHtml(std::string& out, std::string_view text);
void appendGroupedDigits(std::string& out, std::int64_t value);

}  // namespace velmora::server
