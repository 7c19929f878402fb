// The settings overlay (layout "settings"): the sound and music switches, the notification switch,
// the leaderboard button, the lobby button (from a machine only), and the ✕ and the dimmed area
// that close it.
// The shell opens and wires it (Main::openSettingPage).
#pragma once
#include "platform/DisplayObject.h"

class settings : public vel::DisplayObject {
public:
    explicit settings(vel::Runtime& rt);  // loads assets/layouts/settings.json; a missing element throws

    vel::DisplayObject* soundOnOff = nullptr;       // 1 on, 2 off
    vel::DisplayObject* musicOnOff = nullptr;       // 1 on, 2 off (stored, shell/Music.h)
    vel::DisplayObject* closeBtn = nullptr;         // the ✕ in the panel's corner
    vel::DisplayObject* notificationBtn = nullptr;  // 1 on, 2 off
    vel::DisplayObject* leaderBoard = nullptr;
    vel::DisplayObject* lobbyBtn = nullptr;
    vel::DisplayObject* menuBg = nullptr;
    vel::DisplayObject* blackArea = nullptr;
};
