// The ad manager: the only code that talks to the ad network. The shell's ad hooks create it once at
// start-up (shell/AdHooks.h); it picks one of two ad profiles at random, keeps one interstitial and
// one rewarded video requested ahead, shows the banner on machine screens, shows interstitials when
// the shell asks, and plays rewarded videos, reporting to the shell whether the reward was earned. It
// has nothing to draw.
#pragma once
#include <string>

#include "platform/Services.h"
class Main;
class MachineScreen;

// The two ad profiles, "kelvo" and "marsk": each has its unit ids among the game's settings.
enum class AdProfile { Kelvo, Marsk };
// What a unit id is for: the banner, the interstitial or the rewarded video.
enum class AdUnit { Banner, Interstitial, Video };

class adManager {
public:
    explicit adManager(Main& shell);  // the start: profile, initialisation, the first requests
    ~adManager();
    adManager(const adManager&) = delete;
    adManager& operator=(const adManager&) = delete;

    void showBannerAds();  // not while the lobby is open
    void removeBannerAds();
    void hideBanner();
    void unHideBanner();
    void loadInterAds();
    // Shows the loaded interstitial and hides the banner until it is dismissed.
    void showInterAds();
    // Plays a ready rewarded video; without one, requests one and shows the shell's toast. The shell
    // hears `after` when the video earned its reward, else `before`.
    void showVideo(double before, double after, MachineScreen* machine);

    // The house network's promotion; passed on only when it changed.
    void setPromotion(const vel::AdPromotion& promotion);

    AdProfile profile() const { return profile_; }  // drawn once, at the start
    // The unit id the current profile uses for `unit` (the setting <profile key>AdmobBanner,
    // AdmobInter or AdmobVideo).
    std::string unitId(AdUnit unit) const;

private:
    void loadAdmobVideo();
    void onRewardedVideoStarted();
    void onRewardedVideoRewarded();
    void onRewardedVideoClosed();
    void onInterDismissed();
    void log(const std::string& line);
    Main& shell_;  // where the results and the toast go
    AdProfile profile_;
    double valueBeforeView_ = 0;     // reported for a video closed before its reward
    double valueAfterView_ = 0;      // reported for a video that earned it
    bool rewarded_ = false;          // the current video has earned its reward
    vel::AdNetwork* sdk_ = nullptr;  // null when the platform has no ad network
    bool interSubscribed_ = false;
    vel::AdPromotion promotion_;
};
