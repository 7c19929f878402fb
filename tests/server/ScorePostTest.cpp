// Decoding and validation of the score post and the leaderboard path.
#include <gtest/gtest.h>

#include "LeaderboardPage.h"
#include "Listen.h"
#include "Log.h"
#include "ScorePost.h"
#include "TestSupport.h"

using namespace velmora::server;
using velmora::test::formBody;

namespace {

// Level 7 here and score 5000 in goodFields() are the values a case still expects for a field it
// leaves alone.
const std::string goodUserData = "{\"levelNumber\": 7}";

// Builds a new map on each call, so a test can replace or erase one field while the other three
// stay valid; a refusal then comes from the field that was changed.
std::map<std::string, std::string> goodFields() {
    return {{"status", "postScore"}, {"deviceID", "dev-1"}, {"score", "5000"}, {"userData", goodUserData}};
}

// Returns the reason of a refusal, or an empty text when the post is accepted. The tests below
// take "" to mean accepted, so a Rejection with an empty reason would count as an accepted post
// here.
std::string rejectionOf(const std::string& body) {
    auto result = parseScorePost(body);
    if (auto* r = std::get_if<Rejection>(&result)) return r->reason;
    return "";
}

}  // namespace

TEST(ScorePost, AcceptsWhatTheGameSends) {
    // The game's own encoding: fields form-encoded, the JSON text with its one blank after the colon.
    auto result =
        parseScorePost("status=postScore&deviceID=ABCDEF0123456789&score=5000&userData=%7B%22levelNumber%22%3A+1%7D");
    // ASSERT, not EXPECT: std::get on a variant that holds a Rejection throws, so the test has to
    // stop here first.
    ASSERT_TRUE(std::holds_alternative<ScorePost>(result)) << rejectionOf("x");
    auto post = std::get<ScorePost>(result);
    EXPECT_EQ(post.deviceId, "ABCDEF0123456789");
    EXPECT_EQ(post.score, 5000);
    EXPECT_EQ(post.level, 1);
}

TEST(ScorePost, AcceptsEdgesOfTheRanges) {
    // One field is replaced per case, and both numbers are checked. The limits are inclusive: 2^53
    // = 9007199254740992 passes for the score (with either sign) and for the level, the lowest
    // level is 1, and an id may have 128 characters. RejectsEveryBadField holds the values one
    // step past these.
    struct Case {
        std::string field, value;
        std::int64_t score, level;
    } cases[] = {
        {"score", "9007199254740992", std::int64_t{1} << 53, 7},
        {"score", "-9007199254740992", -(std::int64_t{1} << 53), 7},
        {"score", "0", 0, 7},
        {"userData", "{\"levelNumber\":1}", 5000, 1},
        {"userData", "{ \"levelNumber\" : 9007199254740992 }", 5000, std::int64_t{1} << 53},
        {"deviceID", std::string(128, 'a'), 5000, 7},
        {"deviceID", "A-z_0.9:x", 5000, 7},
    };
    for (const auto& c : cases) {
        auto fields = goodFields();
        fields[c.field] = c.value;
        auto result = parseScorePost(formBody(fields));
        ASSERT_TRUE(std::holds_alternative<ScorePost>(result))
            << c.field << "=" << c.value << ": " << rejectionOf(formBody(fields));
        EXPECT_EQ(std::get<ScorePost>(result).score, c.score);
        EXPECT_EQ(std::get<ScorePost>(result).level, c.level);
    }
}

TEST(ScorePost, RejectsEveryBadField) {
    // Where a limit is tested, the value is the first one beyond it: 2^53 + 1 on both sides of
    // zero, level 0, an id of 129 characters. 9223372036854775808 is one more than a 64-bit signed
    // integer holds, so it also tests overflow while the digits are read. The id with a NUL byte
    // is given its length, 3, since the literal alone would end at "a".
    struct Case {
        std::string field;
        std::optional<std::string> value;  // nullopt: field left out
    } cases[] = {
        {"status", std::nullopt},
        {"status", ""},
        {"status", "postscore"},
        {"status", "postScore "},
        {"deviceID", std::nullopt},
        {"deviceID", ""},
        {"deviceID", std::string(129, 'a')},
        {"deviceID", "dev\"<script>"},
        {"deviceID", "a b"},
        {"deviceID", "dev'); DROP TABLE players;--"},
        {"deviceID", "d\xC3\xA9v"},
        {"deviceID", std::string("a\0b", 3)},
        {"score", std::nullopt},
        {"score", ""},
        {"score", "-"},
        {"score", "12.5"},
        {"score", "1e3"},
        {"score", "+5"},
        {"score", " 5"},
        {"score", "0x10"},
        {"score", "9223372036854775808"},
        {"score", "9223372036854775807"},
        {"score", "9007199254740993"},
        {"score", "-9007199254740993"},
        {"score", "-9223372036854775809"},
        {"score", "99999999999999999999999"},
        {"score", "five"},
        {"userData", std::nullopt},
        {"userData", ""},
        {"userData", "{}"},
        {"userData", "[7]"},
        {"userData", "7"},
        {"userData", "{\"levelNumber\": 0}"},
        {"userData", "{\"levelNumber\": 9007199254740993}"},
        {"userData", "{\"levelNumber\": -3}"},
        {"userData", "{\"levelNumber\": 1.5}"},
        {"userData", "{\"levelNumber\": \"7\"}"},
        {"userData", "{\"levelNumber\": true}"},
        {"userData", "{\"levelNumber\": null}"},
        {"userData", "{\"levelNumber\": 99999999999999999999}"},
        {"userData", "{\"levelNumber\": 7, \"admin\": true}"},
        {"userData", "{\"levelNumber\": 7"},
        {"userData", "{\"levelNumber\": 7}{}"},
        {"userData", "{\"levelNumber\": 7, \"pad\": \"" + std::string(400, 'x') + "\"}"},
        {"userData", std::string(5000, '[')},
    };
    for (const auto& c : cases) {
        auto fields = goodFields();
        // A missing field and an empty one are different cases: nullopt takes the name out of the
        // body, while "" sends the name with nothing after the '='.
        if (c.value)
            fields[c.field] = *c.value;
        else
            fields.erase(c.field);
        auto body = formBody(fields);
        EXPECT_NE(rejectionOf(body), "") << c.field << " = " << c.value.value_or("(missing)");
    }
}

// Texts the JSON parser alone would take (or take for something else) are refused, each with a
// reason that names what is wrong.
TEST(ScorePost, UserDataIsStrictText) {
    // The texts with NUL bytes carry a length because a string made from the bare literal would
    // end at the first NUL: the second is 17 bytes of JSON plus the NUL, 18. Several texts have a
    // second fault, such as the unknown key "x" or an object as the level. The reason expected for
    // them fixes the order of the checks: encoding and repeated keys are reported before the
    // content is judged.
    struct Case {
        std::string userData, reason;
    } cases[] = {
        {std::string("{\"levelNumber\":8}\0{\"levelNumber\":9}", 34), "NUL"},
        {std::string("{\"levelNumber\":8}\0", 18), "NUL"},
        {std::string("{\"level\0Number\":8}", 19), "NUL"},
        {"\xEF\xBB\xBF{\"levelNumber\": 7}", "byte-order mark"},
        {"{\"levelNumber\": 7, \"levelNumber\": 70}", "repeat a key"},
        {"{\"levelNumber\": {\"a\": 1, \"a\": 2}}", "repeat a key"},
        {"{\"levelNumber\": 7, \"x\": \"\xC3\"}", "UTF-8"},
        {"{\"levelNumber\": 7, \"x\": \"\xC0\xAF\"}", "UTF-8"},          // overlong '/'
        {"{\"levelNumber\": 7, \"x\": \"\xED\xA0\x80\"}", "UTF-8"},      // a surrogate
        {"{\"levelNumber\": 7, \"x\": \"\xF4\x90\x80\x80\"}", "UTF-8"},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        auto fields = goodFields();
        fields["userData"] = c.userData;
        std::string reason = rejectionOf(formBody(fields));
        // Only a part of the reason is compared, so the wording around it may change.
        EXPECT_NE(reason.find(c.reason), std::string::npos)
            << "got '" << reason << "' for " << testing::PrintToString(c.userData);
    }
    // Keys of the same name in different objects are not repeats, and real UTF-8 passes the text check.
    EXPECT_TRUE(validUtf8("d\xC3\xA9j\xC3\xA0 \xE2\x80\xA6 \xF0\x9F\x8E\xB0"));
    // The inner levelNumber must get past the check for repeated keys. The exact reason proves it:
    // the text is refused only later, for the extra key "x".
    auto fields = goodFields();
    fields["userData"] = "{\"levelNumber\": 7, \"x\": {\"levelNumber\": 1}}";
    EXPECT_EQ(rejectionOf(formBody(fields)), "userData must hold only levelNumber");
}

TEST(ScorePost, RejectsMalformedForms) {
    std::string good = formBody(goodFields());
    // The bodies with something appended are complete and valid up to that point, so the refusal
    // is due to the addition. The last two contain no field at all.
    const std::string cases[] = {
        good + "&extra=1",                       // unknown field
        good + "&score=7",                       // repeated field
        good + "&status",                        // field without '='
        good + "&x%zz=1",                        // broken escape
        good.substr(0, good.size() - 1) + "%7",  // escape cut short at the end
        "",
        "&&&",
    };
    for (const auto& body : cases) EXPECT_NE(rejectionOf(body), "") << body;
    // Empty pairs between fields are harmless.
    EXPECT_EQ(rejectionOf(good + "&"), "");
}

TEST(BoardPath, DecodesAndValidates) {
    auto ok = parseBoardPath("5000/dev-1");
    ASSERT_TRUE(std::holds_alternative<BoardRequest>(ok));
    EXPECT_EQ(std::get<BoardRequest>(ok).balance, 5000);
    EXPECT_EQ(std::get<BoardRequest>(ok).deviceId, "dev-1");

    // Decoded, %35 %30 0 %30 gives "5000" and %41 B %3a C gives "AB:C"; the hex digits may be
    // lower case, and the slash at the end adds no third part.
    auto encoded = parseBoardPath("%35%300%30/%41B%3aC/");  // percent-escapes of allowed characters, trailing slash
    ASSERT_TRUE(std::holds_alternative<BoardRequest>(encoded));
    EXPECT_EQ(std::get<BoardRequest>(encoded).balance, 5000);
    EXPECT_EQ(std::get<BoardRequest>(encoded).deviceId, "AB:C");

    // The id is judged after decoding: %41 passes above as 'A', while %3C and %22 are refused here
    // as '<' and '"'. The id has the same limit of 128 characters as in a post, and a balance too
    // large for 64 bits is refused, not cut down.
    const std::string bad[] = {"",
                               "5000",
                               "5000/",
                               "/dev",
                               "abc/dev",
                               "5000/dev/extra",
                               "5000/%3Cscript%3E",
                               "5000/a%22b",
                               "5000/a%2",
                               "5000/a%zz",
                               "1.5/dev",
                               "99999999999999999999/dev",
                               "5000/" + std::string(129, 'x')};
    for (const auto& path : bad) EXPECT_TRUE(std::holds_alternative<Rejection>(parseBoardPath(path))) << path;
}

TEST(Page, GroupsDigitsAndEscapes) {
    EXPECT_EQ(groupDigits(0), "0");
    EXPECT_EQ(groupDigits(999), "999");
    EXPECT_EQ(groupDigits(1000), "1,000");
    EXPECT_EQ(groupDigits(1234567), "1,234,567");
    EXPECT_EQ(groupDigits(-1234567), "-1,234,567");
    // The smallest 64-bit value has no positive counterpart in its type, so simply negating it
    // before grouping the digits would overflow.
    EXPECT_EQ(groupDigits(INT64_MIN), "-9,223,372,036,854,775,808");
    // Each character is escaped once: the '&' that starts an entity such as &lt; must not itself
    // become &amp;.
    EXPECT_EQ(escapeHtml("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(Page, ShortIdentifierKeepsOnlyAFewCharacters) {
    // \xE2\x80\xA6 is the ellipsis. The literal is split after it because a hex escape takes in
    // every hex digit that follows, so "\xA65678" would be read as one escape.
    EXPECT_EQ(shortDeviceId("ABCD-1234-EFGH-5678"),
              "ABCD\xE2\x80\xA6"
              "5678");
    // A shorter id shows less and no ending: 8 characters leave 3, and 2 leave 1, so even a tiny
    // id is not shown whole.
    EXPECT_EQ(shortDeviceId("late5000"), "lat\xE2\x80\xA6");
    EXPECT_EQ(shortDeviceId("p1"), "p\xE2\x80\xA6");
    // Characters, not bytes: a cut never splits one, and stray bytes become U+FFFD.
    EXPECT_EQ(
        shortDeviceId(
            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9-x-\xF0\x9F\x8E\xB0\xF0\x9F\x8E\xB0\xF0\x9F\x8E\xB0\xF0\x9F\x8E\xB0"),
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6\xF0\x9F\x8E\xB0\xF0\x9F\x8E\xB0\xF0\x9F\x8E\xB0\xF0\x9F\x8E\xB0");
    // Five characters in 15 bytes: the length that picks the form is counted in characters, so
    // this gets the short form with 3 characters and no ending.
    EXPECT_EQ(shortDeviceId("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"),
              "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x80\xA6");
    // Each stray byte counts as one character, which makes 13 here: the first four are U+FFFD, a,
    // b, c and the last four i, j, k, U+FFFD.
    EXPECT_EQ(shortDeviceId("\xFF"
                            "abcdefghijk\xC3"),
              "\xEF\xBF\xBD"
              "abc\xE2\x80\xA6"
              "ijk\xEF\xBF\xBD");
    for (std::string id : {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                           "\xF0\x9F\x8E\xB0\xF0\x9F", "\x80\x80\x80"})
        EXPECT_TRUE(validUtf8(shortDeviceId(id))) << testing::PrintToString(id);
}

// One rendered top table serves every page: for each place of the requester the page built on the
// shared table is the page rendered from scratch, and the rows within two places of the requester
// (and only those) are highlighted, in the top list and in "Around you".
TEST(Page, SharedTopTableGivesTheSamePageForEveryRequester) {
    // Ten players more than the top list holds, so that there are requesters below it and one, at
    // 110, with nobody after them.
    const std::int64_t players = 110;
    std::vector<BoardEntry> all;
    for (std::int64_t r = 1; r <= players; ++r)
        all.push_back({r, "player-" + std::to_string(r), 1000000 - r, 1 + r % 9});
    std::vector<BoardEntry> top(all.begin(), all.begin() + 100);
    auto table = makeTopTable(top, TopStamp{7, 1, 100});
    // 0 stands for a requester who is not on the board. 1 and 2 have fewer than two players above
    // them, 101 and 102 have neighbours in both lists, 103 is the first whose neighbours (from 101
    // on) all lie below the top list, and 110 is the last place.
    for (std::int64_t r : {0, 1, 2, 50, 98, 100, 101, 102, 103, 110}) {
        BoardView view;
        view.top = top;
        view.players = players;
        if (r > 0) view.playerRank = r;
        // "Around you" is filled only for places below the top 100, and is cut at the end of the
        // board: place 110 gets 108 to 110.
        if (r > 100) {
            for (std::int64_t k = std::max<std::int64_t>(1, r - 2); k <= std::min(players, r + 2); ++k)
                view.around.push_back(all[static_cast<std::size_t>(k - 1)]);
        }
        BoardRequest request{4321, r > 0 ? "player-" + std::to_string(r) : "nobody"};
        std::string page = renderLeaderboard(view, request);

        // With its top rows removed and marked as omitted, this view forces renderPage to take
        // them from the shared table.
        BoardView omitted = view;
        omitted.top.clear();
        omitted.topOmitted = true;
        std::string head;
        PageParts parts = renderPage(head, *table, omitted, request);
        // The page is the three pieces in this order: head, top, tail.
        EXPECT_EQ(head + std::string(parts.top) + std::string(parts.tail), page) << "requester at " << r;
        // Place 102 still highlights row 100, so its top list cannot be the shared text and
        // parts.top stays empty; the rows then have to come in the other pieces, as the comparison
        // above demands. From 103 on, and for a requester not on the board, no top row is
        // highlighted.
        EXPECT_EQ(parts.top.empty(), r > 0 && r <= 102)
            << "the shared text is sent as it is, unless it has a highlight";

        // Counts the expected highlights apart from the renderer. For place 101, k runs from 99 to
        // 103: 99 and 100 count in the top list, and 99, 100, 102 and 103 in "Around you", 6 in
        // all. For place 110 only 108 and 109 count.
        std::size_t near = 0;
        for (std::int64_t k = std::max<std::int64_t>(1, r - 2); r > 0 && k <= r + 2; ++k) {
            if (k == r) continue;
            near += k <= 100;                 // in the top list
            near += r > 100 && k <= players;  // and again in "Around you"
        }
        auto count = [&](const std::string& what) {
            std::size_t n = 0;
            for (auto at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("class=\"near\""), near) << "requester at " << r;
        // The requester's own row appears once, since a place is either in the top list or below
        // it.
        EXPECT_EQ(count("class=\"me\""), r > 0 ? 1u : 0u) << "requester at " << r;
        // 101 is a heading row and 100 players. "Around you" adds its own heading and rows: for
        // place 102 that is 1 + 5, so 107.
        EXPECT_EQ(count("<tr"), 101u + (view.around.empty() ? 0 : 1 + view.around.size()));
    }
}

TEST(Listen, ParsesHostAndPort) {
    auto a = parseListen("127.0.0.1:8080");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, 8080);
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and are
    // not part of the host. Port 0 is valid; binding to it lets the system choose a free port.
    auto v6 = parseListen("[::1]:0");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    for (const char* bad : {"", "8080", ":8080", "127.0.0.1:", "127.0.0.1:99999", "host name:80", "1.2.3.4:8x"})
        EXPECT_FALSE(parseListen(bad)) << bad;
}

// A failure that repeats with every batch (a full disk) is logged at once, then at most once a
// second with the count of lines left out.
TEST(RepeatedLog, LogsOnceASecondWithTheCountLeftOut) {
    using namespace std::chrono_literals;
    RepeatedLog log;
    // The times are passed in, so the test covers a second without sleeping.
    auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    testing::internal::CaptureStderr();
    log.line(LogLevel::error, "sqlite: write failed: disk full", t0);
    // The last of these falls at 16500 * 50us = 825 ms, inside the first second, so all of them
    // are held back and counted.
    for (int i = 1; i <= 16500; ++i) log.line(LogLevel::error, "sqlite: write failed: disk full", t0 + i * 50us);
    log.line(LogLevel::error, "sqlite: write failed: disk full", t0 + 1001ms);
    // Only 1 ms after the line before it, which was printed and began a new second, so this one is
    // held back too and two lines remain in the output.
    log.line(LogLevel::error, "sqlite: write failed: disk full", t0 + 1002ms);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("disk full (and 16500 more since the last such line)"), std::string::npos) << out;
}
