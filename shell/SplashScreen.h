// The splash: the logo and a loading bar that fills over four seconds. The bar is decoration;
// the shell opens the lobby when its own timer fires.
#pragma once
#include "platform/DisplayObject.h"

class splashScreen : public vel::DisplayObject {
public:
    explicit splashScreen(vel::Runtime& rt);  // loads assets/layouts/splashScreen.json

    static constexpr double kBarWidth = 325;
    static constexpr double kSeconds = 4;

    // Empties the bar and animates it full over kSeconds.
    void startLoading();

    vel::DisplayObject* loadingBar = nullptr;
};
