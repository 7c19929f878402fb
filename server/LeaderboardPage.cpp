/*
 * Builds the leaderboard's HTML by appending to strings. makeTopTable renders the top list once,
 * with no row highlighted, and notes where each row starts. renderPage then writes one player's
 * header and surrounding rows into the caller's buffer and either points at that shared text or,
 * for a player in or just below the list, assembles a highlighted copy from it. renderLeaderboard
 * joins the parts into one string. The functions work on their arguments alone and keep no state
 * between calls.
 */
#include "LeaderboardPage.h"

#include <charconv>

#include "Log.h"

namespace velmora::server {

// Works in one pass, so the ampersand of an entity just written is not escaped again. Both kinds
// of quote are covered, which makes the result usable inside attribute values too.
void appendEscapedHtml(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedHtml(out, text);
    return out;
}

void appendGroupedDigits(std::string& out, std::int64_t value) {
    // Work on the magnitude as unsigned so that INT64_MIN has one too. Written backwards into a
    // buffer, then appended at once.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // The longest result is 26 characters: 19 digits, six commas and a sign.
    char text[32];
    char* p = text + sizeof text;
    int digits = 0;
    // Runs at least once, so 0 gives "0".
    do {
        // The comma is written only when another digit follows it, so none can lead: 123456 takes
        // 6, 5, 4, then the comma, then 3, 2, 1.
        if (digits > 0 && digits % 3 == 0) *--p = ',';
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude > 0);
    if (value < 0) *--p = '-';
    out.append(p, static_cast<std::size_t>(text + sizeof text - p));
}

std::string groupDigits(std::int64_t value) {
    std::string out;
    appendGroupedDigits(out, value);
    return out;
}

namespace {

// The row classes come from rowClass and must be renamed together with it. The stripe, "near" and
// "me" rules have equal specificity, so their order decides: the highlights must stay below the
// nth-child rule or even rows would lose them.
constexpr const char* style = R"css(
*{box-sizing:border-box}
html,body{margin:0;height:100%}
body{font:18px/1.3 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;background:#1b1030;color:#f5ecff;
 display:flex;flex-direction:column;max-width:970px;height:670px;max-height:100vh;overflow:hidden}
header{display:flex;justify-content:space-between;align-items:center;padding:12px 20px;background:#2d1b52;
 border-bottom:2px solid #f4c542}
h1{margin:0;font-size:26px;color:#f4c542}
h2{margin:8px 20px 4px;font-size:18px;color:#f4c542}
.you{text-align:right;font-size:18px}
.you b{color:#fff;font-size:22px}
main{flex:1;overflow-y:auto;-webkit-overflow-scrolling:touch;padding-bottom:12px}
table{width:100%;border-collapse:collapse}
th,td{padding:6px 20px;text-align:left}
th{position:sticky;top:0;background:#24163f;color:#cbb8ee;font-weight:600;font-size:15px}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
tr:nth-child(even) td{background:#221436}
tr.near td{background:#3a2766}
tr.me td{background:#f4c542;color:#1b1030;font-weight:700}
.empty{padding:40px 20px;text-align:center;color:#cbb8ee}
td:nth-child(2){max-width:0;width:60%;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
@media (max-height:420px){
 body{font-size:13px;line-height:1.2}
 header{padding:4px 10px}
 h1{font-size:16px}
 h2{margin:3px 10px 1px;font-size:13px}
 .you{font-size:12px;line-height:1.15}
 .you b{font-size:14px}
 th,td{padding:2px 10px}
 th{font-size:11px}
 .empty{padding:16px 10px}
}
)css";

// The requester's own row is tested first, since its rank also lies within the "near" range. Rank
// 0 means not ranked and marks no neighbours; rank 10 marks 8 to 12. Each class starts with a
// space because it is appended straight after "<tr", and the empty string tells
// appendHighlightedTop that the row is plain.
const char* rowClass(const BoardEntry& e, const std::string& requester, std::int64_t requesterRank) {
    if (e.deviceId == requester) return " class=\"me\"";
    if (requesterRank > 0 && e.rank >= requesterRank - 2 && e.rank <= requesterRank + 2) return " class=\"near\"";
    return "";
}

// `cls` goes in unescaped, so it must be fixed attribute text such as rowClass returns.
void appendRow(std::string& html, const BoardEntry& e, const char* cls) {
    html += "<tr";
    html += cls;
    html += "><td class=\"n\">";
    appendGroupedDigits(html, e.rank);
    html += "</td><td>";
    // Shortened before it is escaped, so the cut cannot fall inside an entity.
    std::string shortId;  // a few characters: no allocation for plain identifiers
    appendShortDeviceId(shortId, e.deviceId);
    appendEscapedHtml(html, shortId);
    html += "</td><td class=\"n\">";
    char level[24];
    html.append(level, std::to_chars(level, level + sizeof level, e.level).ptr);
    html += "</td><td class=\"n\">";
    appendGroupedDigits(html, e.best);
    html += "</td></tr>";
}

// The column order here must match the cells appendRow writes.
constexpr std::string_view tableStart =
    "<table><thead><tr><th class=\"n\">Rank</th><th>Player</th><th class=\"n\">Level</th>"
    "<th class=\"n\">Score</th></tr></thead><tbody>";
constexpr std::string_view tableEnd = "</tbody></table>";
// Closes the <main> that renderPage opens. Being a constant, it can be handed out as a view
// without an owner.
constexpr std::string_view pageTail = "</main></body></html>";

// Renders each row afresh, unlike the top table, whose plain rows can be copied.
void appendTable(std::string& html, const std::vector<BoardEntry>& rows, const std::string& requester,
                 std::int64_t requesterRank) {
    html += tableStart;
    for (const auto& e : rows) appendRow(html, e, rowClass(e, requester, requesterRank));
    html += tableEnd;
}

// The top table with the rows near the requester highlighted: the others are copied from the
// shared text.
void appendHighlightedTop(std::string& html, const TopTable& table, const std::string& requester,
                          std::int64_t requesterRank) {
    html += tableStart;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
        const BoardEntry& e = table.entries[i];
        const char* cls = rowClass(e, requester, requesterRank);
        // A plain row reads exactly as makeTopTable rendered it, with an empty class, so its slice
        // can be copied. The slice of the last row ends at the extra offset stored after all rows.
        if (*cls)
            appendRow(html, e, cls);
        else
            html.append(table.html, table.rowStart[i], table.rowStart[i + 1] - table.rowStart[i]);
    }
    html += tableEnd;
}

}  // namespace

// With no entries both `html` and `rowStart` stay empty, without even the end offset.
std::shared_ptr<const TopTable> makeTopTable(std::vector<BoardEntry> entries, const TopStamp& stamp) {
    auto table = std::make_shared<TopTable>();
    table->stamp = stamp;
    table->entries = std::move(entries);
    if (!table->entries.empty()) {
        // Only an estimate. Rows are recorded as offsets, not pointers, so they stay right if the
        // text outgrows it and moves.
        table->html.reserve(128 + table->entries.size() * 112);
        table->html += tableStart;
        table->rowStart.reserve(table->entries.size() + 1);
        for (const auto& e : table->entries) {
            table->rowStart.push_back(table->html.size());
            appendRow(table->html, e, "");
        }
        // Taken before the closing tags are added, so the last row's slice does not include them.
        table->rowStart.push_back(table->html.size());
        table->html += tableEnd;
    }
    return table;
}

PageParts renderPage(std::string& html, const TopTable& table, const BoardView& view, const BoardRequest& request) {
    // 0 stands for "not ranked" in rowClass and in the highlighting test below.
    std::int64_t rank = view.playerRank.value_or(0);
    html.clear();
    html +=
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>All-time leaderboard</title><style>";
    html += style;
    html += "</style></head><body><header><h1>All-time leaderboard</h1><div class=\"you\">Your score <b>";
    // This is the balance sent with the request, whereas the table rows show each entry's stored
    // best, so the two may differ.
    appendGroupedDigits(html, request.balance);
    html += "</b><br>";
    if (view.playerRank) {
        html += "Your rank <b>";
        appendGroupedDigits(html, rank);
        html += "</b> of ";
        appendGroupedDigits(html, view.players);
    } else {
        html += "<span class=\"unranked\">not ranked yet</span>";
    }
    html += "</div></header><main>";
    // The "Top" heading is needed only when a second table stands above it. Its number is the
    // count of entries present, so a board of 7 reads "Top 7".
    if (!view.around.empty()) {
        html += "<h2>Around you</h2>";
        appendTable(html, view.around, request.deviceId, rank);
        html += "<h2>Top ";
        char count[24];
        html.append(count, std::to_chars(count, count + sizeof count, table.entries.size()).ptr);
        html += "</h2>";
    }
    if (table.entries.empty()) {
        html += "<p class=\"empty\">No scores yet. Be the first!</p>";
        return {{}, pageTail};
    }
    // Rows within two places of the requester are highlighted; a requester further down (or not
    // ranked) sees the shared table as it is.
    if (rank > 0 && rank <= static_cast<std::int64_t>(table.entries.size()) + 2) {
        // With entries ranked 1 to 100, ranks up to 102 come here: 102 still marks row 100, while
        // 103 would mark from 101 on and so gets the shared text.
        appendHighlightedTop(html, table, request.deviceId, rank);
        return {{}, pageTail};
    }
    return {table.html, pageTail};
}

std::string renderLeaderboard(const BoardView& view, const BoardRequest& request) {
    auto table = makeTopTable(view.top, view.topStamp);
    std::string html;
    PageParts parts = renderPage(html, *table, view, request);
    // `parts.top` points into `table`, which therefore has to live until here; neither part points
    // into `html`, so growing it is harmless.
    html += parts.top;
    html += parts.tail;
    return html;
}

}  // namespace velmora::server
