#include "LeaderboardPage.h"

#include <charconv>

#include "Log.h"

namespace velmora::server {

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
  char text[32];
  char* p = text + sizeof text;
  int digits = 0;
  do {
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
)css";

const char* rowClass(const BoardEntry& e, const std::string& requester, std::int64_t requesterRank) {
  if (e.deviceId == requester) return " class=\"me\"";
  if (requesterRank > 0 && e.rank >= requesterRank - 2 && e.rank <= requesterRank + 2) return " class=\"near\"";
  return "";
}

void appendRow(std::string& html, const BoardEntry& e, const char* cls) {
  html += "<tr";
  html += cls;
  html += "><td class=\"n\">";
  appendGroupedDigits(html, e.rank);
  html += "</td><td>";
  appendEscapedHtml(html, shortDeviceId(e.deviceId));
  html += "</td><td class=\"n\">";
  char level[24];
  html.append(level, std::to_chars(level, level + sizeof level, e.level).ptr);
  html += "</td><td class=\"n\">";
  appendGroupedDigits(html, e.best);
  html += "</td></tr>";
}

// The top list is the same on most pages: each thread keeps its rows' text and writes a row again
// only when its rank, player, level, score or highlight differ from the last page's.
struct CachedRow {
  BoardEntry entry;
  const char* cls = nullptr;
  std::string html;
};

void appendTopRows(std::string& html, const std::vector<BoardEntry>& rows, const std::string& requester,
                   std::int64_t requesterRank) {
  thread_local std::vector<CachedRow> cache;
  if (cache.size() < rows.size()) cache.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BoardEntry& e = rows[i];
    const char* cls = rowClass(e, requester, requesterRank);
    CachedRow& c = cache[i];
    if (c.cls != cls || c.entry.rank != e.rank || c.entry.best != e.best || c.entry.level != e.level ||
        c.entry.deviceId != e.deviceId) {
      c.html.clear();
      appendRow(c.html, e, cls);
      c.entry = e;
      c.cls = cls;
    }
    html += c.html;
  }
}

void appendTable(std::string& html, const std::vector<BoardEntry>& rows, const std::string& requester,
                 std::int64_t requesterRank, bool top) {
  html += "<table><thead><tr><th class=\"n\">Rank</th><th>Player</th><th class=\"n\">Level</th>"
          "<th class=\"n\">Score</th></tr></thead><tbody>";
  if (top) {
    appendTopRows(html, rows, requester, requesterRank);
  } else {
    for (const auto& e : rows) appendRow(html, e, rowClass(e, requester, requesterRank));
  }
  html += "</tbody></table>";
}

}  // namespace

std::string renderLeaderboard(const BoardView& view, const BoardRequest& request) {
  std::string html;
  html.reserve(16384);
  renderLeaderboardInto(html, view, request);
  return html;
}

void renderLeaderboardInto(std::string& html, const BoardView& view, const BoardRequest& request) {
  std::int64_t rank = view.playerRank.value_or(0);
  html.clear();
  html += "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
          "<title>All-time leaderboard</title><style>";
  html += style;
  html += "</style></head><body><header><h1>All-time leaderboard</h1><div class=\"you\">Your score <b>";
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
  if (!view.around.empty()) {
    html += "<h2>Around you</h2>";
    appendTable(html, view.around, request.deviceId, rank, false);
    html += "<h2>Top ";
    html += std::to_string(view.top.size());
    html += "</h2>";
  }
  if (view.top.empty()) {
    html += "<p class=\"empty\">No scores yet. Be the first!</p>";
  } else {
    appendTable(html, view.top, request.deviceId, rank, true);
  }
  html += "</main></body></html>";
}

}  // namespace velmora::server
