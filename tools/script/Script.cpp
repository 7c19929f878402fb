/*
 * Reads a script line by line and turns each command into calls on a Harness, stopping at the
 * first line that fails. runScript owns the loop and the exit code, while Runner looks the
 * command's name up in a table and calls the member function its row points to. Handlers report a
 * bad line by throwing; a failed expect instead comes back as false, with its message in failure.
 * print and expect both read values through evaluate, as text. What carries over between lines
 * lives in the Runner's harness, so commands such as tap work only after start.
 */
#include "Script.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

namespace vel {

namespace {

// A bad command or argument: stops the run with its line number.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// quoted keeps what text no longer shows once the quotes are removed: `store "fail" true` writes a
// key named fail, while `store fail true` is a usage error.
struct Token {
    std::string text;
    bool quoted = false;
};

// Strips a comment: '#' outside of double quotes.
std::string stripComment(const std::string& line) {
    bool inQuote = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Skips the escaped character, so \" does not close the quote and the '#' in "a\"#b" stays
        // part of the text.
        if (inQuote && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"') inQuote = !inQuote;
        if (c == '#' && !inQuote) return line.substr(0, i);
    }
    return line;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A quote opens quoted text only at the start of a token: `ab"c d"` gives the two words `ab"c` and
// `d"`. A closing quote ends its token even with no blank after it, so `"a"b` is also two tokens.
std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            // j looks for the closing quote, stepping over a backslash together with the character
            // after it. That step can carry j past the end of the line, hence the >= in the test
            // below.
            size_t j = i + 1;
            while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
            if (j >= line.size()) throw ScriptError("unterminated quoted text");
            // The slice includes both quotes, so it is a JSON string literal and JSON decodes its
            // escapes. With exceptions turned off, a bad escape gives a discarded value, which the
            // next line turns into a ScriptError.
            auto v = nlohmann::json::parse(line.substr(i, j - i + 1), nullptr, false);
            if (v.is_discarded() || !v.is_string()) throw ScriptError("bad quoted text " + line.substr(i, j - i + 1));
            out.push_back({v.get<std::string>(), true});
            i = j + 1;
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out.push_back({line.substr(i, j - i), false});
        i = j;
    }
    return out;
}

// Accepts only what parseValue reads as a double, so `true` is refused. The argument's name goes
// in as what, for the message.
double number(const std::string& s, const std::string& what) {
    auto v = parseValue(s);
    if (!v || !std::holds_alternative<double>(*v)) throw ScriptError(what + " must be a number, not '" + s + "'");
    return std::get<double>(*v);
}

// Declared ahead because Command points to a member of Runner that takes a Line, and Line in turn
// refers to a Command.
class Runner;
struct Line;

// One command of the language. Its arguments are counted against [minArgs, maxArgs] before it runs
// and a wrong count is reported as "usage: USAGE"; a command whose forms differ (store, ad) counts
// them itself. A raw command gets the rest of its line as written, untokenized (print, expect).
struct Command {
    // The largest size_t, so the "too many arguments" test can't be true for it.
    static constexpr size_t kNoLimit = size_t(-1);
    std::string name;
    size_t minArgs, maxArgs;
    std::string usage;
    bool raw;
    bool (Runner::*run)(const Line&);  // false: an expect failed
};

// A command line as its handler sees it.
struct Line {
    // A row of the static table, so the reference outlives the line. Handlers shared by several
    // commands tell them apart by its name.
    const Command& command;
    // Empty for a raw command, whose handler must work from rest.
    std::vector<Token> t;  // t[0] is the command's name
    std::string rest;      // the text after the name, trimmed
};

// An element property a script reads with PATH.PROP; read is empty for `exists`, which needs no element.
struct Property {
    const char* name;
    std::string (*read)(const DisplayObject&);
};

std::string flag(bool b) { return b ? "true" : "false"; }

// text and label pass through quoted, so they come out as script literals that same can parse
// back. scriptProperties returns the names in this order.
const Property kProperties[] = {
    {"text", [](const DisplayObject& d) { return vel::quoted(d.text()); }},
    {"visible", [](const DisplayObject& d) { return flag(d.visible); }},
    {"frame", [](const DisplayObject& d) { return std::to_string(d.currentState()); }},
    {"label", [](const DisplayObject& d) { return vel::quoted(d.currentLabel()); }},
    {"x", [](const DisplayObject& d) { return formatNumber(d.x); }},
    {"y", [](const DisplayObject& d) { return formatNumber(d.y); }},
    {"scaleX", [](const DisplayObject& d) { return formatNumber(d.scaleX); }},
    {"scaleY", [](const DisplayObject& d) { return formatNumber(d.scaleY); }},
    {"rotation", [](const DisplayObject& d) { return formatNumber(d.rotation); }},
    {"alpha", [](const DisplayObject& d) { return formatNumber(d.alpha); }},
    {"input", [](const DisplayObject& d) { return flag(d.input); }},
    {"width", [](const DisplayObject& d) { return formatNumber(d.width()); }},
    {"height", [](const DisplayObject& d) { return formatNumber(d.height()); }},
    {"playing", [](const DisplayObject& d) { return flag(d.playing()); }},
    {"exists", nullptr},
};

// The `ad` events other than video-ready, which takes an argument.
struct AdEvent {
    const char* name;
    void (Harness::*fire)();
};
const AdEvent kAdEvents[] = {
    {"video-start", &Harness::videoStarted},
    {"video-reward", &Harness::videoRewarded},
    {"video-close", &Harness::videoClosed},
    {"inter-dismiss", &Harness::interstitialDismissed},
};

// "a, b, c" from the names of a table's rows.
template <class Rows> std::string nameList(const Rows& rows, std::string out = "") {
    // A non-empty out counts as the first item: starting from "video-ready", the ad events give
    // "video-ready, video-start, ...".
    for (const auto& r : rows) out += (out.empty() ? "" : ", ") + std::string(r.name);
    return out;
}

class Runner {
public:
    Runner(std::ostream& out, Harness::RootFactory root, const ScriptOptions& o)
        : out_(out), h_(std::move(root), o.harness) {}

    static const std::vector<Command>& commands();

    // Returns false when an expect failed (the message is in failure).
    bool run(const std::string& raw, int line) {
        // Kept for the message expect builds, since handlers aren't passed the line number.
        line_ = line;
        std::string text = trim(stripComment(raw));
        if (text.empty()) return true;
        std::string name = text.substr(0, text.find_first_of(" \t"));
        const Command* c = nullptr;
        for (const Command& k : commands())
            if (name == k.name) c = &k;
        // Stays empty for raw commands, so an unpaired quote after print is not an error here.
        std::vector<Token> t;
        if (!c || !c->raw) t = tokenize(text);  // a bad quote is reported first, whatever the name
        if (!c) throw ScriptError("unknown command '" + name + "'");
        // t[0] is the name, and text is not blank, so size() - 1 can't wrap. `tap` alone gives 1 -
        // 1 = 0, below its minimum of 1.
        if (!c->raw && (t.size() - 1 < c->minArgs || t.size() - 1 > c->maxArgs)) usage(*c);
        return (this->*c->run)(Line{*c, std::move(t), trim(text.substr(name.size()))});
    }

    std::string failure;

private:
    // Being noreturn, it lets handlers go on after the call as if the arguments were right.
    [[noreturn]] static void usage(const Command& c) { throw ScriptError("usage: " + c.usage); }

    // Called first by handlers that need a running program. random, advance, clock and calls don't
    // call it, so they may come before start.
    void needStarted() {
        if (!h_.started()) throw ScriptError("the program is not started (use start)");
    }

    // The forms are tried in order. fail comes first because it is allowed at any time; the others
    // are refused once the program has started. Whatever matches no special form is taken as KEY
    // VALUE, so `store clear 1` writes a key named clear.
    bool store(const Line& l) {
        auto& t = l.t;
        if (t.size() == 3 && t[1].text == "fail" && !t[1].quoted) {
            if (t[2].text != "on" && t[2].text != "off") throw ScriptError("usage: store fail on|off");
            h_.setSavesFail(t[2].text == "on");
            return true;
        }
        if (h_.started()) throw ScriptError("store must come before start");
        if (t.size() == 3 && t[1].text == "file" && !t[1].quoted && t[2].quoted) {
            h_.writeStoreFile(t[2].text);
            return true;
        }
        if (t.size() == 2 && t[1].text == "clear" && !t[1].quoted) {
            h_.clearRecord();
            return true;
        }
        if (t.size() != 3) usage(l.command);
        // tokenize removed the quotes, so they are put back for parseValue; without them the text
        // "5" would be stored as the number 5.
        std::string v = t[2].quoted ? vel::quoted(t[2].text) : t[2].text;
        auto value = parseValue(v);
        if (!value)
            throw ScriptError("not a value: " + v + " (a number, true, false, \"text\" or @2026-12-22T10:15:42.000)");
        h_.setRecordValue(t[1].text, *value);
        return true;
    }
    bool start(const Line&) {
        if (h_.started()) throw ScriptError("already started");
        h_.start();
        return true;
    }
    bool restart(const Line&) {
        needStarted();
        h_.restart();
        return true;
    }
    bool random(const Line& l) {
        for (size_t i = 1; i < l.t.size(); ++i) {
            double r = number(l.t[i].text, "a random value");
            // Written as a negation so that NaN fails too. 0 and 0.5 pass, 1 does not.
            if (!(r >= 0 && r < 1)) throw ScriptError("a random value must be in [0, 1), not " + l.t[i].text);
            h_.queueRandom(r);
        }
        return true;
    }
    bool advance(const Line& l) {
        double ms = number(l.t[1].text, "MS");
        // The negated test also catches NaN; isfinite refuses infinity.
        if (!(ms >= 0) || !std::isfinite(ms)) throw ScriptError("MS must be zero or more");
        h_.advance(ms);
        return true;
    }
    bool clock(const Line& l) {
        const std::string& a = l.t[1].text;
        // The '@' is optional, so a value shown by `print clock` can be used as it stands.
        auto when = parseIso(a[0] == '@' ? a.substr(1) : a);
        if (!when) throw ScriptError("not a date-time: " + a + " (expected 2026-12-22T10:15:42.000)");
        h_.setClock(*when);
        return true;
    }
    bool tap(const Line& l) {
        needStarted();
        if (!h_.tryFind(l.t[1].text)) throw ScriptError("no element " + l.t[1].text);
        h_.tap(l.t[1].text);
        return true;
    }
    // Serves down, move and up. up is the fallback, so another table row pointing here would act
    // as up unless it gets its own branch.
    bool pointer(const Line& l) {
        needStarted();
        double x = number(l.t[1].text, "X"), y = number(l.t[2].text, "Y");
        const std::string& name = l.command.name;
        if (name == "down")
            h_.down(x, y);
        else if (name == "move")
            h_.move(x, y);
        else
            h_.up(x, y);
        return true;
    }
    bool key(const Line& l) {
        needStarted();
        h_.key(l.t[1].text);
        return true;
    }
    bool activate(const Line& l) {
        needStarted();
        l.command.name == "activate" ? h_.activate() : h_.deactivate();
        return true;
    }
    bool dialog(const Line& l) {
        needStarted();
        // A refused label becomes a ScriptError with the same message.
        try {
            h_.answerDialog(l.t[1].text);
        } catch (const std::invalid_argument& e) {
            throw ScriptError(e.what());
        }
        return true;
    }
    bool ad(const Line& l) {
        needStarted();
        auto& t = l.t;
        // The table lets `ad` through with no arguments, so t[1] may not exist. what is then
        // empty, and the count check below reports the usage.
        std::string what = t.size() > 1 ? t[1].text : "";
        if (what == "video-ready") {
            if (t.size() != 3 || (t[2].text != "yes" && t[2].text != "no"))
                throw ScriptError("usage: ad video-ready yes|no");
            h_.setVideoReady(t[2].text == "yes");
            return true;
        }
        if (t.size() != 2) usage(l.command);
        for (const AdEvent& e : kAdEvents)
            if (what == e.name) {
                (h_.*e.fire)();
                return true;
            }
        throw ScriptError("unknown ad event '" + what + "' (" + nameList(kAdEvents, "video-ready") + ")");
    }
    bool notify(const Line& l) {
        needStarted();
        auto& t = l.t;
        // Passed on when no ID is given, so writing -1 has the same effect as leaving it out.
        int id = -1;
        if (t.size() == 3) {
            double n = number(t[2].text, "ID");
            // Keeps the cast to int in range: 2.5 and NaN fail the floor test, and infinity fails
            // the limit.
            if (n != std::floor(n) || std::fabs(n) > 2147483647) throw ScriptError("ID must be a whole number");
            id = int(n);
        }
        if (t[1].text == "receive")
            h_.notificationReceived(id);
        else if (t[1].text == "resume")
            h_.notificationResumed(id);
        else
            usage(l.command);
        return true;
    }
    // BODY is a single argument, so text with blanks needs quotes; left out, it is empty.
    bool http(const Line& l) {
        needStarted();
        double s = number(l.t[1].text, "STATUS");
        if (!h_.respondHttp(int(s), l.t.size() == 3 ? l.t[2].text : ""))
            throw ScriptError("no HTTP request is waiting");
        return true;
    }
    bool calls(const Line& l) {
        // Checked first, so that a misspelled kind stops the run instead of looking like a kind
        // with no calls.
        if (!CallLog::knownKind(l.t[1].text))
            throw ScriptError("unknown kind '" + l.t[1].text + "' (" + CallLog::kindList() + ")");
        for (auto& c : h_.calls(l.t[1].text)) out_ << c << "\n";
        return true;
    }
    bool print(const Line& l) {
        if (l.rest.empty()) throw ScriptError("print needs WHAT");
        // Writes the same WHAT = VALUE form that expect takes.
        out_ << l.rest << " = " << evaluate(l.rest) << "\n";
        return true;
    }

    // The values a script reads by a name of their own (the rest are `record KEY` and PATH.PROP).
    struct Reading {
        const char* name;
        std::string (*read)(Harness&);
    };
    static constexpr Reading kReadings[] = {
        {"volume", [](Harness& h) { return formatNumber(h.services().audio.volume()); }},
        {"dialog", [](Harness& h) { return h.dialog(); }},
        {"webview", [](Harness& h) { return h.services().webView.describe(); }},
        {"time", [](Harness& h) { return formatNumber(h.now()); }},
        {"clock", [](Harness& h) { return "@" + formatIso(h.runtime().dateTime()); }},
    };

    // Tries the fixed names, then `record KEY`, then PATH.PROP. record must come before the split
    // at the dot, so that `record a.b` reads the key a.b. Only PATH.PROP requires a started
    // program.
    std::string evaluate(const std::string& what) {
        for (const Reading& r : kReadings)
            if (what == r.name) return r.read(h_);
        if (what.rfind("record ", 0) == 0) {
            std::string key = trim(what.substr(7));
            if (key.empty()) throw ScriptError("usage: record KEY");
            return formatValue(h_.record().get(key));
        }
        // Splits at the last dot because a path may hold dots itself: `a.b.text` is the property
        // text of a.b. A dot at either end leaves one part empty and is refused.
        size_t dot = what.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == what.size())
            throw ScriptError("unknown WHAT '" + what + "' (" + nameList(kReadings, "PATH.PROP, record KEY") + ")");
        needStarted();
        std::string path = what.substr(0, dot), prop = what.substr(dot + 1);
        DisplayObject* d = h_.tryFind(path);
        const Property* p = nullptr;
        for (const Property& k : kProperties)
            if (prop == k.name) p = &k;
        if (!p) throw ScriptError("unknown property '" + prop + "' (" + nameList(kProperties) + ")");
        // Must come before the check for a missing element: `exists` answers false there instead
        // of stopping the run, and its read is null, so it can't be called.
        if (!p->read) return flag(d != nullptr);
        if (!d) throw ScriptError("no element " + path);
        return p->read(*d);
    }

    // Compares as text first, then as numbers, so 1.0 matches 1, with no tolerance. Last, unquoted
    // words match text: hello equals "hello". An empty expectation is left out of that step, so
    // empty text has to be written as "".
    static bool same(const std::string& actual, const std::string& expected) {
        if (actual == expected) return true;
        auto a = parseValue(actual), e = parseValue(expected);
        if (a && e && std::holds_alternative<double>(*a) && std::holds_alternative<double>(*e))
            return std::get<double>(*a) == std::get<double>(*e);
        // Text may be written without its quotes.
        if (a && std::holds_alternative<std::string>(*a) && !expected.empty() && expected[0] != '"')
            return std::get<std::string>(*a) == expected;
        return false;
    }

    bool expect(const Line& l) {
        const std::string& rest = l.rest;
        // The first " = " with its blanks is the divider, so later ones belong to the value, as in
        // `x.text = "a = b"`.
        size_t eq = rest.find(" = ");
        if (eq == std::string::npos) usage(l.command);
        std::string what = trim(rest.substr(0, eq)), expected = trim(rest.substr(eq + 3));
        if (what.empty()) usage(l.command);
        std::string actual = evaluate(what);
        if (same(actual, expected)) return true;
        // Returned through failure rather than thrown, which lets runScript tell a failed
        // expectation (1) from a bad command (2).
        failure = "FAIL line " + std::to_string(line_) + ": " + what + " is " + actual + ", expected " + expected;
        return false;
    }

    std::ostream& out_;
    Harness h_;
    int line_ = 0;
};

// The table is built on the first call and lasts until the program ends, so references to its rows
// stay valid. Names must be unique, because run keeps the last row that matches. The counts given
// for print and expect are not checked, as both are raw.
const std::vector<Command>& Runner::commands() {
    constexpr size_t any = Command::kNoLimit;
    std::string kinds;
    for (auto k : kCallKinds) kinds += (kinds.empty() ? "" : "|") + std::string(k);
    static const std::vector<Command> table = {
        {"store", 0, any, "store KEY VALUE | store clear | store file \"TEXT\" | store fail on|off", false,
         &Runner::store},
        {"start", 0, 0, "start", false, &Runner::start},
        {"restart", 0, 0, "restart", false, &Runner::restart},
        {"random", 1, any, "random R1 R2 ...", false, &Runner::random},
        {"advance", 1, 1, "advance MS", false, &Runner::advance},
        {"clock", 1, 1, "clock 2026-12-22T10:15:42.000", false, &Runner::clock},
        {"tap", 1, 1, "tap PATH", false, &Runner::tap},
        {"down", 2, 2, "down|move|up X Y", false, &Runner::pointer},
        {"move", 2, 2, "down|move|up X Y", false, &Runner::pointer},
        {"up", 2, 2, "down|move|up X Y", false, &Runner::pointer},
        {"key", 1, 1, "key NAME (back, Escape, \" \", Enter, ArrowUp ...)", false, &Runner::key},
        {"activate", 0, 0, "activate", false, &Runner::activate},
        {"deactivate", 0, 0, "deactivate", false, &Runner::activate},
        {"dialog", 1, 1, "dialog LABEL", false, &Runner::dialog},
        {"ad", 0, any, "ad video-ready yes|no | video-start | video-reward | video-close | inter-dismiss", false,
         &Runner::ad},
        {"notify", 1, 2, "notify receive|resume [ID]", false, &Runner::notify},
        {"http", 1, 2, "http STATUS [BODY]", false, &Runner::http},
        {"calls", 1, 1, "calls " + kinds, false, &Runner::calls},
        {"print", 0, any, "print WHAT", true, &Runner::print},
        {"expect", 0, any, "expect WHAT = VALUE", true, &Runner::expect},
    };
    return table;
}

}  // namespace

// One entry per table row, so down, move and up each appear, with the same usage text.
std::vector<ScriptCommand> scriptCommands() {
    std::vector<ScriptCommand> out;
    for (const Command& c : Runner::commands()) out.push_back({c.name, c.usage});
    return out;
}

// Covers only what PATH.PROP reads; names such as volume or time are not included.
std::vector<std::string> scriptProperties() {
    std::vector<std::string> out;
    for (const Property& p : kProperties) out.push_back(p.name);
    return out;
}

int runScript(std::istream& in, std::ostream& out, std::ostream& err, Harness::RootFactory root,
              const ScriptOptions& options) {
    int lineNo = 0;
    try {
        Runner runner(out, std::move(root), options);
        std::string line;
        while (std::getline(in, line)) {
            ++lineNo;
            // Lines with no command are not echoed; the others are shown with their comment still
            // in place.
            if (options.trace && !trim(stripComment(line)).empty()) out << "> " << lineNo << ": " << trim(line) << "\n";
            try {
                if (!runner.run(line, lineNo)) {
                    out << runner.failure << "\n";
                    out.flush();
                    return 1;
                }
            } catch (const std::exception& e) {
                // Flushed before the error is written, so that where both streams reach the same
                // terminal the script's output comes first.
                out.flush();
                err << "error line " << lineNo << ": " << e.what() << "\n";
                return 2;
            }
        }
    } catch (const std::exception& e) {
        out.flush();
        err << "error line " << lineNo << ": " << e.what() << "\n";
        return 2;
    }
    out.flush();
    return 0;
}

}  // namespace vel
