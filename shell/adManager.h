// The ad manager: the only code that talks to the ad network. The shell creates it once at start-up;
// it picks one of two ad profiles at random, keeps one interstitial and one rewarded video requested
// ahead, shows the banner on machine screens, shows interstitials when the shell asks, and plays
// rewarded videos, reporting to the shell whether the reward was earned. It has nothing to draw.
#pragma once
#include <string>

#include "platform/Services.h"
class Main;
class MachineScreen;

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
    // Plays a ready rewarded video; without one, requests one and shows the shell's toast.
    void showVideo(double before, double after, MachineScreen* machine);

    // The house network's promotion; passed on only when it changed.
    void setPromotion(const vel::AdPromotion& promotion);

    // The unit id of the current profile for "AdmobBanner", "AdmobInter" or "AdmobVideo".
    std::string unitId(const std::string& purpose) const;

    std::string selectedPerson;  // "kelvo" or "marsk", chosen once
    std::string kelvoAdmobBanner, kelvoAdmobInter, kelvoAdmobVideo;
    std::string marskAdmobBanner, marskAdmobInter, marskAdmobVideo;
    Main& prntMain;
    double valueBeforeView = 0;
    double valueAfterView = 0;
    bool admobRewarded = false;

private:
    void loadAdmobVideo();
    void onRewardedVideoStarted();
    void onRewardedVideoRewarded();
    void onRewardedVideoClosed();
    void onInterDismissed();
    void log(const std::string& line);
    vel::AdNetwork* sdk_ = nullptr;  // null when the platform has no ad network
    bool interSubscribed_ = false;
    vel::AdPromotion promotion_;
};
