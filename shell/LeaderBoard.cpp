// The leaderboard flow (shell/LeaderBoard.h): the score post, the page, the close button and the
// interstitial that alternates with the closings.
#include "shell/LeaderBoard.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/PlayerCredits.h"
#include "engine/PlayerProgress.h"
#include "platform/Runtime.h"
#include "shell/GameSettings.h"
#include "shell/Main.h"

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

}  // namespace

std::string Main::deviceIdentifier() const {
    auto* ads = runtime().services().ads;
    return ads ? ads->deviceId() : "";
}

double LeaderBoard::balance() const {
    return PlayerCredits(shell_.record(), shell_.runtime().services().ledger).balance();
}

void LeaderBoard::submitScore(std::function<void()> answered) {
    auto* http = shell_.runtime().services().http;
    if (!http) {
        if (answered) answered();
        return;
    }
    const std::string level = plainDigits(PlayerProgress(shell_.record()).level());
    // The answer's content is not read and a failure is not retried: the next opening posts again.
    http->postForm(std::string(settings::leaderboardBase) + kPostPath,
                   {{"status", "postScore"},
                    {"deviceID", shell_.deviceIdentifier()},
                    {"score", scoreDigits(balance())},
                    // The level as the board reads it: {"levelNumber": N}, with one blank after the colon.
                    {"userData", "{\"levelNumber\": " + level + "}"}},
                   [answered = std::move(answered)](const vel::Http::Response&) {
                       if (answered) answered();
                   });
}

void LeaderBoard::open() {
    if (open_) return;  // a second tap while it opens
    // The page is loaded once the post is answered (or failed): a page requested beside the post
    // could reach the server first and show the player's rank before this score.
    const int opening = ++openings_;
    submitScore(shell_.guard([this, opening] {
        if (open_ && opening == openings_) showPage();
    }));
    open_ = true;
    backdrop_ = shell_.add(shell_.runtime().loadLayout("loading"));
    backdrop_->alpha = 1;
    backdrop_->onClick = shell_.guard([this](vel::PointerEvent&) { close(); });
    closeButton_ = shell_.add(shell_.runtime().loadLayout("closeButtonBtn"));
    closeButton_->x = kCloseX;
    closeButton_->y = kCloseY;
    closeButton_->onClick = shell_.guard([this](vel::PointerEvent&) { close(); });
}

void LeaderBoard::showPage() {
    if (auto* webView = shell_.runtime().services().webView) {
        webView->show(std::string(settings::leaderboardBase) + kPagePath + scoreDigits(balance()) + "/" +
                          pathSegment(shell_.deviceIdentifier()),
                      kWebViewArea);
        webViewShown_ = true;
    }
}

void LeaderBoard::bringToFront() {
    if (backdrop_) shell_.bringToFront(backdrop_);
    if (closeButton_) shell_.bringToFront(closeButton_);
}

void LeaderBoard::close() {
    if (!open_) return;
    open_ = false;
    if (backdrop_) backdrop_->removeFromParent();
    backdrop_ = nullptr;
    if (closeButton_) closeButton_->removeFromParent();
    closeButton_ = nullptr;
    if (webViewShown_) shell_.runtime().services().webView->dispose();
    webViewShown_ = false;
    if (!showsAdNext_) {
        shell_.loadInterAds();
        showsAdNext_ = true;
    } else {
        shell_.showInterAds();
        showsAdNext_ = false;
    }
}

void Main::showLeaderBoard() { leaderBoard_.open(); }
void Main::removeLeaderBoard() { leaderBoard_.close(); }
