// The game's root object: owns the player record, the splash, the lobby, at most one machine screen
// and the shell's own overlays. Machine screens are its children and reach it only through the
// MachineHost interface it implements (engine/MachineHost.h).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/DisplayObject.h"
#include "platform/Runtime.h"
#include "platform/Timer.h"
#include "platform/Value.h"
#include "engine/MachineHost.h"
#include "engine/PlayerCredits.h"
#include "engine/PlayerProgress.h"
#include "shell/AdHooks.h"
#include "shell/HourlyBonus.h"
#include "shell/LeaderBoard.h"
#include "shell/PlayerRecord.h"
#include "shell/RatePrompt.h"
#include "shell/RewardedDoubling.h"

class splashScreen;  // shell/SplashScreen.h
class lobby;         // shell/Lobby.h
class adManager;     // shell/adManager.h
class musicPlayer;   // shell/Music.h

class Main : public vel::DisplayObject, public MachineHost {
public:
    // Opens the player record and wires the lifecycle, notifications and the social SDK.
    explicit Main(vel::Runtime& rt);
    ~Main() override;

    // --- MachineHost: what the machine screens use ------------------------------------------------
    vel::Runtime& hostRuntime() override { return runtime(); }
    vel::Record& record() override { return record_; }  // the player record "myScoresObject"
    bool soundOff() const override { return sound_ == Sound::Off; }
    bool doublingActive() const override { return doubling_.active(); }
    int addCountOver() override { return ++countOvers_; }
    double realHeight() const override { return realHeight_; }
    // Leaves the open machine screen for the lobby (through the splash); does nothing unless the
    // machine's lobbyBtn accepts input.
    void gotoLobby() override;
    void openSettingPage(bool showLobbyButton) override;  // the settings overlay (SettingsPage.cpp)
    void changeSoundStatus() override;                    // the run's sound switch
    void showLeaderBoard() override;                      // posts the score, then shows the page
    // The ad hooks (shell/AdHooks.h).
    void showBanner() override { ads_.showBanner(); }  // the machine's banner (never in the lobby)
    void hideBanner() override { ads_.hideBanner(); }
    void unHideBanner() override { ads_.unHideBanner(); }
    void loadInterAds() override { ads_.loadInterAds(); }
    void showInterAds() override { ads_.showInterAds(); }
    // Banner and interstitial around overlay games.
    void adForMini(bool overlayClosed) override { ads_.aroundOverlayGame(overlayClosed); }
    void displayIncentivizedAd(double before, double after, MachineScreen* machine) override;  // rewarded video
    void openMessageBox() override;  // the low-credit gift dialog
    void openRatePage() override;    // the rate prompt (held back while another prompt is up)
    void controlsLive() override;    // a held-back rate prompt opens

    void removeSettingPage();  // closes the settings overlay if one is set
    void removeLeaderBoard();  // closes the leaderboard; alternately requests and shows an interstitial

    // --- ads, rewarded doubling, prompts, leaderboard -----------------------------------------------
    void onVideoAdFinished(double value);  // 4999: the video earned its reward; anything else: nothing
    void showToast();                      // "no video" toast, 2.5 s
    std::string deviceIdentifier() const;  // the ad network's stable device id ("" without one)
    void giveGift();                       // the low-credit gift counted as a win
    // House ads that lead somewhere: the promotion kept up to date for the player, and a tap on it
    // opens its machine once the controls are live (never in the middle of a play).
    void refreshPromotion() { ads_.refreshPromotion(); }
    void onPromotionTapped(int machine);
    bool giftOpen() const { return giftOpen_; }

    // --- start-up, splash, lifecycle ----------------------------------------------------------------
    void onAddedToStage() override;  // runs meOnStage once
    void meOnStage();
    void addSplashScreen();  // nothing while a splash is shown
    void handleActivate();
    void handleDeactivate();
    void handleKeys(const std::string& key);  // any key-down: the back key
    void openExitDialog();                    // "EXIT?": YES terminates the app
    void onNotification();                    // a local notification arrived: cancel the reminder

    // --- lobby --------------------------------------------------------------------------------------
    void addLobby();     // the splash timer: removes the splash and builds a new lobby
    void updateLevel();  // the lobby's level display and bar from the record
    // Opens a catalogue machine from the lobby; a number the catalogue lacks, or a screen that fails
    // to build, is logged and the lobby stays.
    void openMachine(int machineNumber);

    // The shared credit formatter: "en-US" digit grouping (5000 -> "5,000").
    static std::string formatNumber(double amount);

    // --- shell state (not persisted) ----------------------------------------------------------------
    // Where the player is: nowhere yet (the first splash), the lobby, or a machine (until the next
    // lobby opens, the splash between them included).
    enum class Place { None, Lobby, Machine };
    Place place() const { return place_; }
    splashScreen* splashPage() const { return splashPage_; }     // while the splash is shown
    lobby* lobbyPage() const { return lobbyPage_; }              // the current lobby (none while a machine is open)
    MachineScreen* machinePage() const { return machinePage_; }  // the open machine screen
    vel::DisplayObject* settingPage() const { return settingPage_; }  // the settings overlay
    adManager* adSelector() const { return ads_.manager(); }          // the ad manager, from start-up on
    // The sound switch of this run. It starts on; a stored "off" mutes the lobby without turning it.
    enum class Sound { On, Off };
    Sound sound() const { return sound_; }
    bool leaderBoardOpen() const { return leaderBoard_.isOpen(); }
    static constexpr int DAILY_NOTIFICATION_ID = 1234;

    // --- the flows that keep their own state (a file named after each) ------------------------------
    HourlyBonus& hourlyBonus() { return hourlyBonus_; }  // the lobby's hourly bonus (shell/HourlyBonus.h)
    // The player record by what it holds (shell/PlayerRecord.h), its credits journalled.
    PlayerRecord player() { return {record_, runtime().services().ledger}; }
    bool notificationsAvailable() const { return notificationsAvailable_; }  // local notifications work here

    // --- settings overlay (shell/SettingsPage.cpp) ---------------------------------------------------
    void toggleNotification();
    void toggleMusic();  // the settings overlay's music switch (shell/Music.h)
    musicPlayer& music() { return *music_; }
    void scheduleDailyNotification() {}  // switching notifications on schedules nothing
    void leaveMachineFromSettings();     // the overlay's lobby button: closes it as it leaves
    bool canLeaveMachine() const;        // a machine is open and its lobbyBtn takes input

    // Whether the exit dialog is up (a second back key while it is up does not stack another).
    bool exitDialogOpen() const { return exitDialogOpen_; }

private:
    Place place_ = Place::None;
    splashScreen* splashPage_ = nullptr;
    lobby* lobbyPage_ = nullptr;
    MachineScreen* machinePage_ = nullptr;
    vel::DisplayObject* settingPage_ = nullptr;
    Sound sound_ = Sound::On;
    RewardedDoubling doubling_;                                // the rewarded doubling (shell/RewardedDoubling.h)
    LeaderBoard leaderBoard_{*this};                           // the leaderboard flow (shell/LeaderBoard.h)
    RatePrompt ratePrompt_{*this};                             // the rate prompt (shell/RatePrompt.h)
    HourlyBonus hourlyBonus_{*this};                           // the lobby's hourly bonus (shell/HourlyBonus.h)
    AdHooks ads_{*this};                                       // the ad hooks and the house promotion (shell/AdHooks.h)
    PlayerCredits credits() { return player().credits(); }     // the record's balance, journalled
    PlayerProgress progress() { return player().progress(); }  // the record's level and diamonds
    void onExitDialog(const std::string& label);
    void saveRecord() { record_.save(); }
    vel::Record record_;     // the player record "myScoresObject"
    int countOvers_ = 0;     // count-overs in this run, all machines
    double realHeight_ = 0;  // never changed; read by a layout test button only
    void log(const std::string& line);
    bool setUp_ = false;
    bool exitDialogOpen_ = false;
    bool dialogsAvailable_ = false;
    bool notificationsAvailable_ = false;
    std::unique_ptr<vel::Timer> splashTimer_;
    std::unique_ptr<musicPlayer> music_;
    bool promptMayOpen() const;                 // no gift, and the machine is ready for a prompt
    void followPromotion();                     // opens the tapped promotion's machine when nothing is in play
    bool giftOpen_ = false;                     // the gift dialog is up
    vel::DisplayObject* giftShower_ = nullptr;  // the coins over the stage while the gift is offered
    void startGiftShower();
    void endGiftShower();
    std::string playPaidNotice_;  // what this start paid for the last run's play, until the lobby shows it
};
