// The settings overlay and its switches: opening it from the lobby or a machine, closing it, the
// notification switch (stored in notificationStatus) and the overlay's lobby button. The sound
// switch itself is Main::changeSoundStatus (Main.cpp), shared with the machines' sound buttons.
#include "shell/SettingsPage.h"

#include "engine/MachineScreen.h"
#include "platform/Runtime.h"
#include "shell/Main.h"
#include "shell/Music.h"

namespace {

constexpr double kMenuYWithoutLobby = 432;
// Lower down, the menu is the shorter panel, so that it ends inside the stage (432 + 508 = 940).
constexpr const char* kShortMenu = "ui/settingsPanelShort.svg";
constexpr double kShortMenuHeight = 508;
constexpr double kCloseBelowMenuTop = 20;

}  // namespace

settings::settings(vel::Runtime& rt) : vel::DisplayObject(rt, "settings") {
    rt.loadLayoutInto(*this, "settings");
    soundOnOff = &find("soundOnOff");
    musicOnOff = &find("musicOnOff");
    closeBtn = &find("closeBtn");
    notificationBtn = &find("notificationBtn");
    leaderBoard = &find("leaderBoard");
    lobbyBtn = &find("lobbyBtn");
    menuBg = &find("menuBg");
    blackArea = &find("blackArea");
}

void Main::openSettingPage(bool showLobbyButton) {
    if (settingPage_) return;  // one overlay at a time (a double tap on the gear)
    std::unique_ptr<settings> made;
    try {
        made = std::make_unique<settings>(runtime());
    } catch (const std::exception& e) {
        log(std::string("settings could not be built: ") + e.what());
        return;
    }
    settings* page = add(std::move(made));
    settingPage_ = page;
    page->soundOnOff->gotoAndStop(sound_ == Sound::Off ? 2 : 1);
    page->notificationBtn->gotoAndStop(player().notificationsOn() ? 1 : 2);
    page->soundOnOff->onClick = page->guard([this](vel::PointerEvent&) { changeSoundStatus(); });
    page->leaderBoard->onClick = page->guard([this](vel::PointerEvent&) { showLeaderBoard(); });
    page->notificationBtn->onClick = page->guard([this](vel::PointerEvent&) { toggleNotification(); });
    page->musicOnOff->gotoAndStop(music_->on() ? 1 : 2);
    page->musicOnOff->onClick = page->guard([this](vel::PointerEvent&) { toggleMusic(); });
    page->closeBtn->onClick = page->guard([this](vel::PointerEvent&) { removeSettingPage(); });
    if (!showLobbyButton) {
        page->lobbyBtn->visible = false;
        page->menuBg->y = kMenuYWithoutLobby;
        if (auto pic = page->menuBg->picture()) {
            vel::PictureContent shorter = *pic;
            shorter.image = kShortMenu;
            shorter.height = kShortMenuHeight;
            page->menuBg->setPicture(shorter);
        }
    }
    page->closeBtn->y = page->menuBg->y + kCloseBelowMenuTop;
    page->lobbyBtn->onClick = page->guard([this](vel::PointerEvent&) { leaveMachineFromSettings(); });
    page->blackArea->onClick = page->guard([this](vel::PointerEvent&) { removeSettingPage(); });
}

void Main::removeSettingPage() {
    if (settingPage_) settingPage_->removeFromParent();
    settingPage_ = nullptr;
}

void Main::leaveMachineFromSettings() {
    // The overlay goes with the machine, so the lobby's first back key opens the exit dialog.
    if (!canLeaveMachine()) return;
    removeSettingPage();
    gotoLobby();
}

void Main::toggleNotification() {
    const bool turnOff = player().notificationsOn();
    player().setNotificationsOn(!turnOff);
    saveRecord();
    if (settingPage_)
        if (auto* btn = settingPage_->tryFind("notificationBtn")) btn->gotoAndStop(turnOff ? 2 : 1);
    if (turnOff) {
        if (notificationsAvailable_) runtime().services().notifications->cancelAll();
    } else {
        scheduleDailyNotification();
    }
}

void Main::toggleMusic() {
    music_->setOn(!music_->on());
    if (settingPage_)
        if (auto* btn = settingPage_->tryFind("musicOnOff")) btn->gotoAndStop(music_->on() ? 1 : 2);
}
