// The ad hooks the machine screens and the lobby call. They exist under their names and do nothing
// yet; the ad manager fills them.
#include "shell/Main.h"

void Main::showBanner() {}
void Main::hideBanner() {}
void Main::unHideBanner() {}
void Main::loadInterAds() {}
void Main::showInterAds() {}
void Main::adForMini(bool) {}
void Main::displayIncentivizedAd(double, double, MachineScreen* machine) { lastMachinePlayed = machine; }
