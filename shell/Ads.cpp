// The ad hooks the machine screens and the lobby call: thin forwards to the ad manager (every
// operation changes nothing when the platform has no ad network).
#include "shell/Main.h"
#include "shell/adManager.h"

void Main::showBanner() {
    if (adSelector) adSelector->showBannerAds();
}
void Main::hideBanner() {
    if (adSelector) adSelector->hideBanner();
}
void Main::unHideBanner() {
    if (adSelector) adSelector->unHideBanner();
}
void Main::loadInterAds() {
    if (adSelector) adSelector->loadInterAds();
}
void Main::showInterAds() {
    if (adSelector) adSelector->showInterAds();
}

// Around an overlay game (double or nothing, the streak game): an interstitial is requested and the
// banner hidden while it opens; when it closes the interstitial shows and the banner comes back.
void Main::adForMini(bool overlayClosed) {
    if (!overlayClosed) {
        loadInterAds();
        hideBanner();
    } else {
        showInterAds();
        unHideBanner();
    }
}
