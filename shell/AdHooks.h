// The game's ad hooks: what the machine screens, the lobby and the leaderboard ask of the ads (the
// banner, interstitials, the rewarded video, the banner around an overlay game), and the house
// promotion kept up to date for the player, with the machine a tap on it asked for. The hooks own
// the ad manager from start-up on; before it, and where the platform has no ad network, every hook
// changes nothing.
#pragma once
#include <map>
#include <memory>

class Main;
class MachineScreen;
class adManager;

class AdHooks {
public:
    explicit AdHooks(Main& shell);
    ~AdHooks();
    AdHooks(const AdHooks&) = delete;
    AdHooks& operator=(const AdHooks&) = delete;

    void start();  // creates the ad manager: its profile, the network's set-up, the first requests
    adManager* manager() const { return manager_.get(); }

    // --- the hooks ----------------------------------------------------------------------------------
    void showBanner();  // never in the lobby
    void hideBanner();
    void unHideBanner();
    void removeBanner();  // the player leaves the machine
    void loadInterAds();
    void showInterAds();
    // Around an overlay game (double or nothing, the streak game): an interstitial is requested and
    // the banner hidden as it opens; the interstitial shows and the banner comes back as it closes.
    void aroundOverlayGame(bool closed);
    void showVideo(double before, double after, MachineScreen* machine);

    // --- the house promotion ------------------------------------------------------------------------
    void machineOpened(int machine, double at);  // remembered for "not played for a while"
    // The promotion for the player's level and the machine on screen, handed to the network.
    void refreshPromotion();
    // A tap on a promotion: an open machine is remembered until the shell follows it; a locked or
    // unknown one is logged and changes nothing. Whether it was remembered.
    bool promotionTapped(int machine);
    int promotedMachine() const { return promotedMachine_; }  // the machine a tap asked for (0: none)
    void promotionFollowed() { promotedMachine_ = 0; }

private:
    Main& shell_;
    std::unique_ptr<adManager> manager_;
    int promotedMachine_ = 0;
    int adsShown_ = 0;                  // banners and interstitials shown: the promotion alternates its kind
    std::map<int, double> lastOpened_;  // machine -> when it was last opened in this run (runtime ms)
};
