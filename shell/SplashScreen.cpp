/*
 * Builds the splash from its layout; the constructor must find loadingBar first, because
 * startLoading empties and then widens that element.
 */
#include "shell/SplashScreen.h"

#include "platform/Runtime.h"

splashScreen::splashScreen(vel::Runtime& rt) : vel::DisplayObject(rt, "splashScreen") {
    rt.loadLayoutInto(*this, "splashScreen");
    loadingBar = &find("loadingBar");
}

void splashScreen::startLoading() {
    loadingBar->setWidth(0);
    vel::TweenProps to;
    to.width = kBarWidth;
    loadingBar->tween(kSeconds, to);  // quadratic ease-out, the default
}
