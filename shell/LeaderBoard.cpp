// The leaderboard in the game: each opening posts the player's balance and level to the leaderboard
// server, then shows its all-time page in a web view over the `loading` backdrop, with a close
// button. Closing alternately requests and shows an interstitial.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Runtime.h"
#include "shell/GameSettings.h"
#include "shell/Main.h"
#include "shell/adManager.h"

namespace {

constexpr const char* kPagePath = "/get/korvex/webviewleaderboard/alltime/";
constexpr const char* kPostPath = "/post/korvex/score/";
constexpr vel::Rect kWebViewArea{370, 114, 970, 670};
constexpr double kCloseX = 854, kCloseY = 80;

// A whole number in plain decimal digits, without grouping (5000, not 5,000 or 5e3).
std::string plainDigits(double v) {
    if (!std::isfinite(v)) v = 0;
    v = std::floor(v);
    if (std::fabs(v) < 9.2e18) return std::to_string(static_cast<long long>(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// A balance as the board takes it: within plus or minus 2^53, the largest whole number the record's
// doubles hold exactly (a balance past it is posted as 2^53 rather than refused).
std::string scoreDigits(double v) {
    constexpr double kMaxExact = 9007199254740992.0;
    if (v > kMaxExact) v = kMaxExact;
    if (v < -kMaxExact) v = -kMaxExact;
    return plainDigits(v);
}

// A path segment: everything but unreserved characters percent-encoded, so a device id can never
// change which path of the server the page address names.
std::string pathSegment(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string Main::deviceIdentifier() const {
    auto* ads = runtime().services().ads;
    return ads ? ads->deviceId() : "";
}

void Main::submitScore(std::function<void()> answered) {
    auto* http = runtime().services().http;
    if (!http) {
        if (answered) answered();
        return;
    }
    const std::string level = plainDigits(record_.number("levelNumber").value_or(1));
    // The answer's content is not read and a failure is not retried: the next opening posts again.
    http->postForm(std::string(settings::leaderboardBase) + kPostPath,
                   {{"status", "postScore"},
                    {"deviceID", deviceIdentifier()},
                    {"score", scoreDigits(credits().balance())},
                    // The level as the board reads it: {"levelNumber": N}, with one blank after the colon.
                    {"userData", "{\"levelNumber\": " + level + "}"}},
                   [answered = std::move(answered)](const vel::Http::Response&) {
                       if (answered) answered();
                   });
}

void Main::showLeaderBoard() {
    if (leaderBoardOn) return;  // a second tap while it opens
    // The page is loaded once the post is answered (or failed): a page requested beside the post
    // could reach the server first and show the player's rank before this score.
    const int opening = ++leaderOpenings_;
    submitScore(guard([this, opening] {
        if (leaderBoardOn && opening == leaderOpenings_) showLeaderBoardPage();
    }));
    leaderBoardOn = true;
    leaderClose = add(runtime().loadLayout("loading"));
    leaderClose->alpha = 1;
    leaderClose->onClick = guard([this](vel::PointerEvent&) { removeLeaderBoard(); });
    closeButtonMc = add(runtime().loadLayout("closeButtonBtn"));
    closeButtonMc->x = kCloseX;
    closeButtonMc->y = kCloseY;
    closeButtonMc->onClick = guard([this](vel::PointerEvent&) { removeLeaderBoard(); });
}

void Main::showLeaderBoardPage() {
    if (auto* webView = runtime().services().webView) {
        webView->show(std::string(settings::leaderboardBase) + kPagePath +
                          scoreDigits(credits().balance()) + "/" + pathSegment(deviceIdentifier()),
                      kWebViewArea);
        webViewShown_ = true;
    }
}

void Main::removeLeaderBoard() {
    if (!leaderBoardOn) return;
    leaderBoardOn = false;
    if (leaderClose) leaderClose->removeFromParent();
    leaderClose = nullptr;
    if (closeButtonMc) closeButtonMc->removeFromParent();
    closeButtonMc = nullptr;
    if (webViewShown_) runtime().services().webView->dispose();
    webViewShown_ = false;
    if (!leaderAds) {
        loadInterAds();
        leaderAds = true;
    } else {
        showInterAds();
        leaderAds = false;
    }
}
