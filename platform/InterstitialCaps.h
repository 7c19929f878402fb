// The house-ad network's frequency caps for interstitials: the network's own fill rules, as real
// networks cap frequency on their side (per ad unit, per user, per time window). The game asks for
// an interstitial where its rules say; whether one is there to show is decided here. When it is not,
// nothing shows, exactly as when none was loaded. Pure: times are passed in (ms on the runtime's
// clock), so the rules are tested on virtual time.
#pragma once

namespace vel {

// The figures, in one place (docs/web.md quotes them).
struct InterstitialCapFigures {
    bool noneInFirstSession = true;  // a new player's first session (the network's first sight of the device)
    double sessionStartMs = 60000;   // none in the first minute of any later session
    double minGapMs = 180000;        // at least three minutes from one interstitial to the next
    double afterVideoMs = 90000;     // none in the minute and a half after a rewarded video closes
};

class InterstitialCaps {
public:
    // firstSession: the device was first seen in this session. sessionStartMs: when it began.
    InterstitialCaps(InterstitialCapFigures figures, bool firstSession, double sessionStartMs)
        : f_(figures), firstSession_(firstSession), sessionStart_(sessionStartMs) {}

    // Whether an interstitial may be shown at now.
    bool mayShow(double now) const {
        if (firstSession_ && f_.noneInFirstSession) return false;
        if (now - sessionStart_ < f_.sessionStartMs) return false;
        if (shownAny_ && now - lastShown_ < f_.minGapMs) return false;
        if (videoAny_ && now - lastVideo_ < f_.afterVideoMs) return false;
        return true;
    }
    void interstitialShown(double now) {
        shownAny_ = true;
        lastShown_ = now;
    }
    // A rewarded video was shown or closed at now: the wait after a video counts from its close.
    void videoSeen(double now) {
        videoAny_ = true;
        lastVideo_ = now;
    }
    const InterstitialCapFigures& figures() const { return f_; }

private:
    InterstitialCapFigures f_;
    bool firstSession_;
    double sessionStart_;
    bool shownAny_ = false, videoAny_ = false;
    double lastShown_ = 0, lastVideo_ = 0;
};

}  // namespace vel
