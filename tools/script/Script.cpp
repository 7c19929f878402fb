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

struct Token {
    std::string text;
    bool quoted = false;
};

// Strips a comment: '#' outside of double quotes.
std::string stripComment(const std::string& line) {
    bool inQuote = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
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

std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            size_t j = i + 1;
            while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
            if (j >= line.size()) throw ScriptError("unterminated quoted text");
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

double number(const std::string& s, const std::string& what) {
    auto v = parseValue(s);
    if (!v || !std::holds_alternative<double>(*v)) throw ScriptError(what + " must be a number, not '" + s + "'");
    return std::get<double>(*v);
}

class Runner {
public:
    Runner(std::ostream& out, Harness::RootFactory root, const ScriptOptions& o)
        : out_(out), h_(std::move(root), o.harness) {}

    // Returns false when an expect failed (the message is in failure).
    bool run(const std::string& raw, int line) {
        line_ = line;
        std::string text = trim(stripComment(raw));
        if (text.empty()) return true;
        std::string cmd = text.substr(0, text.find_first_of(" \t"));
        if (cmd == "expect") return expect(trim(text.substr(6)));
        if (cmd == "print") {
            std::string what = trim(text.substr(5));
            if (what.empty()) throw ScriptError("print needs WHAT");
            out_ << what << " = " << evaluate(what) << "\n";
            return true;
        }
        auto t = tokenize(text);
        auto args = [&](size_t min, size_t max, const char* usage) {
            if (t.size() - 1 < min || t.size() - 1 > max) throw ScriptError(std::string("usage: ") + usage);
        };
        if (cmd == "store" && t.size() == 3 && t[1].text == "fail" && !t[1].quoted) {
            if (t[2].text != "on" && t[2].text != "off") throw ScriptError("usage: store fail on|off");
            h_.setSavesFail(t[2].text == "on");
        } else if (cmd == "store") {
            if (h_.started()) throw ScriptError("store must come before start");
            if (t.size() == 3 && t[1].text == "file" && !t[1].quoted && t[2].quoted) {
                h_.writeStoreFile(t[2].text);
                return true;
            }
            if (t.size() == 2 && t[1].text == "clear" && !t[1].quoted) {
                h_.clearRecord();
                return true;
            }
            args(2, 2, "store KEY VALUE | store clear");
            std::string v = t[2].quoted ? vel::quoted(t[2].text) : t[2].text;
            auto value = parseValue(v);
            if (!value) throw ScriptError("not a value: " + v + " (a number, true, false, \"text\" or @2026-12-22T10:15:42.000)");
            h_.setRecordValue(t[1].text, *value);
        } else if (cmd == "start") {
            args(0, 0, "start");
            if (h_.started()) throw ScriptError("already started");
            h_.start();
        } else if (cmd == "restart") {
            args(0, 0, "restart");
            needStarted();
            h_.restart();
        } else if (cmd == "random") {
            if (t.size() < 2) throw ScriptError("usage: random R1 R2 ...");
            for (size_t i = 1; i < t.size(); ++i) {
                double r = number(t[i].text, "a random value");
                if (!(r >= 0 && r < 1)) throw ScriptError("a random value must be in [0, 1), not " + t[i].text);
                h_.queueRandom(r);
            }
        } else if (cmd == "advance") {
            args(1, 1, "advance MS");
            double ms = number(t[1].text, "MS");
            if (!(ms >= 0) || !std::isfinite(ms)) throw ScriptError("MS must be zero or more");
            h_.advance(ms);
        } else if (cmd == "clock") {
            args(1, 1, "clock 2026-12-22T10:15:42.000");
            std::string iso = t[1].text[0] == '@' ? t[1].text.substr(1) : t[1].text;
            auto when = parseIso(iso);
            if (!when) throw ScriptError("not a date-time: " + t[1].text + " (expected 2026-12-22T10:15:42.000)");
            h_.setClock(*when);
        } else if (cmd == "tap") {
            args(1, 1, "tap PATH");
            needStarted();
            if (!h_.tryFind(t[1].text)) throw ScriptError("no element " + t[1].text);
            h_.tap(t[1].text);
        } else if (cmd == "down" || cmd == "move" || cmd == "up") {
            args(2, 2, "down|move|up X Y");
            needStarted();
            double x = number(t[1].text, "X"), y = number(t[2].text, "Y");
            if (cmd == "down") h_.down(x, y);
            else if (cmd == "move") h_.move(x, y);
            else h_.up(x, y);
        } else if (cmd == "key") {
            args(1, 1, "key back");
            needStarted();
            h_.key(t[1].text);
        } else if (cmd == "activate" || cmd == "deactivate") {
            args(0, 0, cmd.c_str());
            needStarted();
            cmd == "activate" ? h_.activate() : h_.deactivate();
        } else if (cmd == "dialog") {
            args(1, 1, "dialog LABEL");
            needStarted();
            try {
                h_.answerDialog(t[1].text);
            } catch (const std::invalid_argument& e) {
                throw ScriptError(e.what());
            }
        } else if (cmd == "ad") {
            needStarted();
            std::string what = t.size() > 1 ? t[1].text : "";
            if (what == "video-ready") {
                args(2, 2, "ad video-ready yes|no");
                if (t[2].text != "yes" && t[2].text != "no") throw ScriptError("usage: ad video-ready yes|no");
                h_.setVideoReady(t[2].text == "yes");
            } else {
                args(1, 1, "ad video-ready yes|no | video-start | video-reward | video-close | inter-dismiss");
                if (what == "video-start") h_.videoStarted();
                else if (what == "video-reward") h_.videoRewarded();
                else if (what == "video-close") h_.videoClosed();
                else if (what == "inter-dismiss") h_.interstitialDismissed();
                else throw ScriptError("unknown ad event '" + what + "' (video-ready, video-start, video-reward, video-close, inter-dismiss)");
            }
        } else if (cmd == "notify") {
            args(1, 2, "notify receive|resume [ID]");
            needStarted();
            int id = -1;
            if (t.size() == 3) {
                double n = number(t[2].text, "ID");
                if (n != std::floor(n) || std::fabs(n) > 2147483647) throw ScriptError("ID must be a whole number");
                id = int(n);
            }
            if (t[1].text == "receive") h_.notificationReceived(id);
            else if (t[1].text == "resume") h_.notificationResumed(id);
            else throw ScriptError("usage: notify receive|resume [ID]");
        } else if (cmd == "http") {
            args(1, 2, "http STATUS [BODY]");
            needStarted();
            double s = number(t[1].text, "STATUS");
            if (!h_.respondHttp(int(s), t.size() == 3 ? t[2].text : "")) throw ScriptError("no HTTP request is waiting");
        } else if (cmd == "calls") {
            args(1, 1, "calls sound|http|browser|notify|ads|dialog|log|app|social|store");
            if (!CallLog::knownKind(t[1].text))
                throw ScriptError("unknown kind '" + t[1].text + "' (sound, http, browser, notify, ads, dialog, log, app, social, store)");
            for (auto& c : h_.calls(t[1].text)) out_ << c << "\n";
        } else {
            throw ScriptError("unknown command '" + cmd + "'");
        }
        return true;
    }

    std::string failure;

private:
    void needStarted() {
        if (!h_.started()) throw ScriptError("the program is not started (use start)");
    }

    std::string evaluate(const std::string& what) {
        if (what == "volume") return formatNumber(h_.services().audio.volume());
        if (what == "dialog") return h_.dialog();
        if (what == "webview") return h_.services().webView.describe();
        if (what == "time") return formatNumber(h_.now());
        if (what == "clock") return "@" + formatIso(h_.runtime().dateTime());
        if (what.rfind("record ", 0) == 0) {
            std::string key = trim(what.substr(7));
            if (key.empty()) throw ScriptError("usage: record KEY");
            return formatValue(h_.record().get(key));
        }
        size_t dot = what.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == what.size())
            throw ScriptError("unknown WHAT '" + what + "' (PATH.PROP, record KEY, volume, dialog, webview)");
        needStarted();
        std::string path = what.substr(0, dot), prop = what.substr(dot + 1);
        DisplayObject* d = h_.tryFind(path);
        if (prop == "exists") return d ? "true" : "false";
        static const char* props[] = {"text", "visible", "frame", "label", "x", "y", "scaleX", "scaleY",
                                      "rotation", "alpha", "input", "width", "height", "playing"};
        bool known = false;
        for (const char* p : props) known = known || prop == p;
        if (!known)
            throw ScriptError("unknown property '" + prop +
                              "' (text, visible, frame, label, x, y, scaleX, scaleY, rotation, alpha, input, exists)");
        if (!d) throw ScriptError("no element " + path);
        if (prop == "text") return vel::quoted(d->text());
        if (prop == "visible") return d->visible ? "true" : "false";
        if (prop == "input") return d->input ? "true" : "false";
        if (prop == "playing") return d->playing() ? "true" : "false";
        if (prop == "frame") return std::to_string(d->currentState());
        if (prop == "label") return vel::quoted(d->currentLabel());
        if (prop == "x") return formatNumber(d->x);
        if (prop == "y") return formatNumber(d->y);
        if (prop == "scaleX") return formatNumber(d->scaleX);
        if (prop == "scaleY") return formatNumber(d->scaleY);
        if (prop == "rotation") return formatNumber(d->rotation);
        if (prop == "alpha") return formatNumber(d->alpha);
        if (prop == "width") return formatNumber(d->width());
        return formatNumber(d->height());
    }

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

    bool expect(const std::string& rest) {
        size_t eq = rest.find(" = ");
        if (eq == std::string::npos) throw ScriptError("usage: expect WHAT = VALUE");
        std::string what = trim(rest.substr(0, eq)), expected = trim(rest.substr(eq + 3));
        if (what.empty()) throw ScriptError("usage: expect WHAT = VALUE");
        std::string actual = evaluate(what);
        if (same(actual, expected)) return true;
        failure = "FAIL line " + std::to_string(line_) + ": " + what + " is " + actual + ", expected " + expected;
        return false;
    }

    std::ostream& out_;
    Harness h_;
    int line_ = 0;
};

} // namespace

int runScript(std::istream& in, std::ostream& out, std::ostream& err, Harness::RootFactory root,
              const ScriptOptions& options) {
    int lineNo = 0;
    try {
        Runner runner(out, std::move(root), options);
        std::string line;
        while (std::getline(in, line)) {
            ++lineNo;
            if (options.trace && !trim(stripComment(line)).empty()) out << "> " << lineNo << ": " << trim(line) << "\n";
            try {
                if (!runner.run(line, lineNo)) {
                    out << runner.failure << "\n";
                    out.flush();
                    return 1;
                }
            } catch (const std::exception& e) {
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

} // namespace vel
