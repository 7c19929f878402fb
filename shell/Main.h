// The game's root object: owns the player record, the splash, the lobby, at most one machine screen
// and the shell's own overlays. Machine screens are its children and reach it only through the
// MachineHost interface it implements (engine/MachineHost.h).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/DisplayObject.h"
#include "platform/Runtime.h"
#include "platform/Timer.h"
#include "platform/Value.h"
#include "engine/MachineHost.h"
#include "engine/PlayerCredits.h"

class splashScreen;   // shell/SplashScreen.h
class lobby;          // shell/Lobby.h
class adManager;      // shell/adManager.h
class musicPlayer;    // shell/Music.h

class Main : public vel::DisplayObject, public MachineHost {
public:
    // Opens the player record and wires the lifecycle, notifications and the social SDK.
    explicit Main(vel::Runtime& rt);
    ~Main() override;

    // --- MachineHost: what the machine screens use ------------------------------------------------
    vel::Runtime& hostRuntime() override { return runtime(); }
    vel::Record& record() override { return record_; }  // the player record "myScoresObject"
    bool soundOff() const override { return soundStatus == "off"; }
    bool doublingActive() const override { return doubleTimerActive; }
    int addCountOver() override { return ++countOvers_; }
    double realHeight() const override { return realHeight_; }
    // Leaves the open machine screen for the lobby (through the splash); does nothing unless the
    // machine's lobbyBtn accepts input.
    void gotoLobby() override;
    void openSettingPage(bool showLobbyButton) override;  // the settings overlay (SettingsPage.cpp)
    void changeSoundStatus() override;                     // the run's sound switch
    void showLeaderBoard() override;                       // posts the score, then shows the page
    void showBanner() override;    // the machine's banner (never in the lobby)
    void hideBanner() override;
    void unHideBanner() override;
    void loadInterAds() override;
    void showInterAds() override;
    void adForMini(bool overlayClosed) override;  // banner and interstitial around overlay games
    void displayIncentivizedAd(double before, double after, MachineScreen* machine) override;  // rewarded video
    void openMessageBox() override;  // the low-credit gift dialog
    void openRatePage() override;    // the rate prompt (held back while another prompt is up)
    void controlsLive() override;    // a held-back rate prompt opens

    void removeSettingPage();  // closes the settings overlay if one is set
    void removeLeaderBoard();  // closes the leaderboard; alternately requests and shows an interstitial
    bool doubleTimerActive = false;  // the rewarded doubling runs

    // --- ads, rewarded doubling, prompts, leaderboard -----------------------------------------------
    void onVideoAdFinished(double value);  // 4999: the video earned its reward; anything else: nothing
    void startCountDown();                 // one tick of the doubling
    void showToast();                      // "no video" toast, 2.5 s
    void handleRate(const std::string& button);  // laterBtn, neverBtn or reviewBtn
    void closeRatePage();                  // also when the player leaves the machine
    // The score post of the leaderboard; `answered` runs when the server answered or failed.
    void submitScore(std::function<void()> answered = nullptr);
    void showLeaderBoardPage();            // the web view, once the post is answered
    std::string deviceIdentifier() const;  // the ad network's stable device id ("" without one)
    void giveGift();                       // the low-credit gift counted as a win
    // House ads that lead somewhere: the promotion kept up to date for the player, and a tap on it
    // opens its machine once the controls are live (never in the middle of a play).
    void refreshPromotion();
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
    void addLobby();  // the splash timer: removes the splash and builds a new lobby
    void updateLevel();  // the lobby's level display and bar from the record
    void checkHourlyBonus();  // the hourly-bonus element on lobby entry (shell/HourlyBonus.cpp)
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
    splashScreen* splashPage = nullptr;     // while the splash is shown
    lobby* lobbyPage = nullptr;             // the current lobby (none while a machine is open)
    MachineScreen* machinePage = nullptr;   // the open machine screen
    vel::DisplayObject* settingPage = nullptr;  // the settings overlay
    std::string soundStatus = "on";         // the sound switch of this run
    std::unique_ptr<adManager> adSelector;  // the ad manager, from start-up on
    double doubleTimeLeft = 0;
    vel::Timer doubleCountTimer;            // 1000 ms, repeating, one for the run
    MachineScreen* lastMachinePlayed = nullptr;
    double bonusAmountWon = 0;
    vel::DateTime targetDate{};
    vel::Timer timerLeft;                   // 1000 ms, repeating: the hourly bonus's one ticker
    bool leaderBoardOn = false;
    bool leaderAds = false;
    vel::DisplayObject* ratePopUpPage = nullptr;  // the rate prompt while it is open
    vel::DisplayObject* leaderClose = nullptr;    // the leaderboard's backdrop `loading`
    vel::DisplayObject* closeButtonMc = nullptr;  // the leaderboard's `closeButtonBtn`
    static constexpr int DAILY_NOTIFICATION_ID = 1234;

    // --- hourly bonus (shell/HourlyBonus.cpp) -------------------------------------------------------
    void collectHourlyBonus();
    void setTimeLeftForBonus();       // next bonus: one hour from now, down to the minute
    void calculateTimeLeft();         // target from lastPlayed; starts the one ticker of the run
    void bounceHourlyBonusMc();
    void scheduleHoulyNotification();
    void createCoinAnimation(double startX, double startY);
    void removeCoin(int index);
    void coinAnimationFinished();
    void onEnterFrame();              // one count-up step
    void loopWin();
    void stopWinSound();
    // Credits a collect left uncounted by the last run (stored with the record), once, at start.
    void creditPendingBonus();
    static double countStep(double remaining);  // the count-up's step for what remains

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
    PlayerCredits credits() { return {record_, runtime().services().ledger}; }  // the record's balance, journalled
    void onExitDialog(const std::string& label);
    void repairRecord();   // type repair of damaged stored values, before the start-up defaults
    void saveRecord();
    vel::Record record_;    // the player record "myScoresObject"
    int countOvers_ = 0;    // count-overs in this run, all machines
    double realHeight_ = 0; // never changed; read by a layout test button only
    void log(const std::string& line);
    bool setUp_ = false;
    bool exitDialogOpen_ = false;
    bool dialogsAvailable_ = false;
    bool notificationsAvailable_ = false;
    std::unique_ptr<vel::Timer> splashTimer_;
    // Hourly bonus: the coin flight's timer, the count sound, the per-frame count-up.
    void hourlyTick();
    void showCollectState();  // hourlyBonusMc in state 2: bouncing, collect wired, taking input
    void saveBonusProgress();
    std::unique_ptr<vel::Timer> coinTimer_;
    std::unique_ptr<musicPlayer> music_;
    std::shared_ptr<vel::SoundChannel> countChannel_;
    uint64_t countFrame_ = 0;       // frame callback id while counting up (0: none)
    uint64_t countStartFrame_ = 0;  // the frame in which the count-up was set up
    bool rateShownThisRun_ = false;  // the rate prompt comes at most once per run
    bool ratePending_ = false;       // asked for while another prompt was up: opens at the next live controls
    bool promptMayOpen() const;      // no gift, and the machine is ready for a prompt
    void followPromotion();          // opens the tapped promotion's machine when nothing is in play
    int promotionPending_ = 0;       // the machine a house ad's tap asked for (0: none)
    int promotionTurn_ = 0;          // ads shown: the promotion alternates its kind
    std::map<int, double> lastOpened_;  // machine -> when it was last opened in this run
    bool giftOpen_ = false;          // the gift dialog is up
    vel::DisplayObject* giftShower_ = nullptr;  // the coins over the stage while the gift is offered
    void startGiftShower();
    void endGiftShower();
    std::string playPaidNotice_;     // what this start paid for the last run's play, until the lobby shows it
    bool webViewShown_ = false;      // the leaderboard's web view is up
    int leaderOpenings_ = 0;         // the page belongs to the latest opening only
};
