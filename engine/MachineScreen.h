// The machine screen every slot machine shares: the spin cycle, the controls and bet ladder, the
// win presentation and settlement, and the level progression on a machine. A machine is this
// screen bound to its layout (assets/layouts/<screen>.json, which extends machineScreen.json) and
// to its pure definition (machines/MachineDefinition.h); the screen never decides a pay itself.
//
// Life of a screen: the shell builds it (makeMachineScreen), adds it as its child, and the set-up
// (meOnStage) runs when it lands on the stage. It talks to the game around it only through its
// MachineHost (engine/MachineHost.h), and the shell talks to it only through countWin and the
// elements lobbyBtn, soundOnOff, timerDisp and buttonCont.videoBtn.
#pragma once
#include <array>
#include <memory>
#include <string>

#include "engine/MachineHost.h"
#include "engine/PlayerCredits.h"
#include "engine/PlayerProgress.h"
#include "engine/WheelSpotlight.h"
#include "engine/PendingPlay.h"
#include "machines/MachineDefinition.h"
#include "platform/DisplayObject.h"
#include "platform/Services.h"
#include "platform/Timer.h"

class levelUpMsg;
class bigWinCelebration;
class AutoSpin;
class PayChart;

class MachineScreen : public vel::DisplayObject {
public:
    // Loads the machine's layout (def.screen) into this element and finds every named element;
    // a missing one throws vel::LayoutError. Nothing is wired until the screen is on the stage.
    MachineScreen(MachineHost& host, const vel::MachineDefinition& def);
    ~MachineScreen() override;
    // The machine screen that element is, or nullptr (no dynamic_cast: the web build has no RTTI).
    static MachineScreen* of(vel::DisplayObject* e);

    const vel::MachineDefinition& definition() const { return def_; }
    MachineHost& host() const { return host_; }

    // --- what the shell and the overlays call ------------------------------------------------------
    // Counts an amount up in at most ten 50 ms ticks and credits it at the end (countOver).
    void countWin(double amount);
    // Result of double or nothing (0 for a lost gamble): removes the overlay and counts a won prize
    // on from the stake (engine/DONGame.cpp).
    void closeDonGame(double prize);
    // The bonus wheel's prize pop-up was collected: counts multiple x the turning spin's bet
    // (engine/wheel/spinWheel.cpp).
    void removeSpinWheel(double multiple);
    // Counts an amount that pays an item of the play the record keeps pending (engine/PendingPlay.h):
    // the count-over's save drops the item with the credits it adds.
    void countOutcome(double amount, PendingItem item);
    // Double or nothing was picked: a won prize is owed from now on, whatever closes.
    void gamblePicked(double prize);

    // --- screen set-up and controls -----------------------------------------------------------------
    void onAddedToStage() override;  // runs meOnStage once
    void meOnStage();
    void moveReel();                                // spin start (spinBtn)
    void alterBet(const std::string& pressedName);  // "betOneBtn" steps up, anything else down
    void maxAndSpin();
    void disableButton();
    void enableButton();
    bool controlsEnabled() const;  // whether the play controls take input
    // Whether a prompt of the game around it may open now: the play controls are live and none of
    // the screen's own prompts is up (the boxes or their result, a level-up message, double or
    // nothing, the bonus wheel or its prize).
    bool readyForPrompt() const;
    void disableAutoSpin();  // ends an autospin run after the current spin (engine/AutoSpin.cpp)
    void openSettingPage();
    void openPayChart();  // the machine's pay chart (engine/PayChart.cpp); one at a time
    void closePayChart();
    void alterLayout(const std::string& pressedName);
    void showVideo();

    // --- spin cycle ---------------------------------------------------------------------------------
    void spinReel(int reel);    // reel 1..3: endless linear scroll until its tweens are killed
    void finishSpin(int reel);  // stop timer expiry: draw the stop, overshoot and settle, hooks
    void startFastSpin();
    void checkPayout(double stop1, double stop2, double stop3);

    // --- win presentation and settlement ------------------------------------------------------------
    void countOver(double amount);
    void replayWin();
    void beepSymbol();
    void animateFull();
    void animateJackpot();
    void stopJackpotAnimation();
    // The big-win celebration of a pay at the spin's bet, when it reaches a tier
    // (engine/BigWinCelebration.cpp); shows the win only, and settles nothing.
    void celebrate(double pay);
    // The bonus wheel (engine/wheel/spinWheel.cpp) and double or nothing (engine/DONGame.cpp).
    void activateSpinWheel();
    void openDonGame();  // DONbtn: stakes the last counted win on the DONGame overlay
    void spinOver();     // end of the wheel's turn
    // Runs 200 ms after reel 3 stops: evaluation, or first the nudge step on machines with nudges.
    virtual void checkNudge() { checkPayout(stops_[0], stops_[1], stops_[2]); }

    // --- levels and the streak mini-game (engine/miniGame.cpp) -------------------------------------
    void checkSpinStreak();  // every 25th count-over of the run opens miniGame instead of diamonds
    void openMultiplier();   // a box of miniGame: draws the multiplier, opens congratsPageMc
    void removeCongo();      // thankYou: closes congratsPageMc, shows the multiplier in singleMulVal
    void updateDiamond();
    void updateLevel(bool animate);
    void openLevelUpMsg();
    void closeLevelUpMsg();  // closes the message in levelUpMsgPage
    void closeLevelUpMsg(levelUpMsg* page);

    // --- pure helpers (tests and other screens use them) --------------------------------------------
    static constexpr std::array<double, 10> kBetArray{3, 10, 50, 100, 250, 500, 1000, 10000, 25000, 50000};
    // "en-US" grouping of a credit amount: 5000 -> "5,000", -1234 -> "-1,234".
    static std::string formatNumber(double amount);
    // The bet as shown in betText: a plain number without grouping.
    static std::string formatBet(double bet);
    static double diamondsForBet(double bet);
    static double lowerBetFor(double balance);                  // highest rung not above the balance, 3 below 10
    static double maxBetBelow(double balance, double current);  // highest rung strictly below, else current

    // The layout's named elements the screen drives; found once when the screen is built.
    struct Elements {
        // Elements the shell reads or changes.
        vel::DisplayObject* lobbyBtn = nullptr;
        vel::DisplayObject* soundOnOff = nullptr;
        vel::DisplayObject* timerDisp = nullptr;  // child doubleTimeLeftText
        vel::DisplayObject* doubleTimeLeftText = nullptr;
        struct ButtonCont {
            vel::DisplayObject* group = nullptr;  // the buttonCont element itself
            vel::DisplayObject* spinBtn = nullptr;
            vel::DisplayObject* spinStopBtn = nullptr;
            vel::DisplayObject* betOneBtn = nullptr;
            vel::DisplayObject* betOneMinusBtn = nullptr;
            vel::DisplayObject* betMaxBtn = nullptr;
            vel::DisplayObject* settingBtn = nullptr;  // opens the pay chart
            vel::DisplayObject* videoBtn = nullptr;
            vel::DisplayObject* leaderBoardBtn = nullptr;
        } buttonCont;

        // Other named elements the cycle drives.
        vel::DisplayObject* reels[3] = {};            // reel1..reel3
        vel::DisplayObject* jackpotLight[3] = {};     // jackpotLight1..3
        vel::DisplayObject* animation[3] = {};        // animation1..3 (highlight)
        vel::DisplayObject* jackpotWinLight[3] = {};  // jackpotWinLight1..3
        vel::DisplayObject* fastSpinLight = nullptr;
        vel::DisplayObject* logs = nullptr;
        vel::DisplayObject* winText = nullptr;
        vel::DisplayObject* creditText = nullptr;
        vel::DisplayObject* betText = nullptr;
        vel::DisplayObject* singleMulVal = nullptr;
        vel::DisplayObject* winBoxAnim = nullptr;
        vel::DisplayObject* DONbtn = nullptr;
        vel::DisplayObject* levelNumberDisplay = nullptr;
        vel::DisplayObject* levelBar = nullptr;
        vel::DisplayObject* levelMask = nullptr;
        vel::DisplayObject* hundredXImg = nullptr;
        vel::DisplayObject* settingBtn = nullptr;
        vel::DisplayObject* wheel = nullptr;
        vel::DisplayObject* wheelLight = nullptr;
    };
    const Elements& ui() const { return ui_; }

    // --- state the shell, the overlays and the tests read --------------------------------------------
    // A reel's stop before its first landing, and reel 3's once the count-over has started the wheel
    // from it: equal to no stop, whole or half.
    static constexpr double kNoStop = -1;
    double bet() const { return betMoney; }                           // the bet of the next spin (betMoney)
    int betStep() const { return betRung_; }                          // its rung on kBetArray
    double stop(int reel) const { return stops_[size_t(reel - 1)]; }  // the last stop of reel 1..3
    double aspectRatio() const { return aspect; }
    double countedSoFar() const { return winMoneyAnim; }  // the running count-up
    double countOvers() const { return totalSpin; }       // count-overs on this screen
    double diamondsRequired() const { return diamondRequired; }
    int wheelSegmentDrawn() const { return wheelSegment_; }
    const std::array<double, 12>& wheelPrizes() const { return spinWinArray; }
    bool singleMultiplierArmed() const { return singleMultiplier; }
    double singleMultiplierValue() const { return singleMultiplierVal; }
    DisplayObject* donGame() const { return DONGamePage; }  // the open DONGame overlay
    double donStake() const { return donStake_; }           // what the open gamble staked
    DisplayObject* miniGameOverlay() const { return miniGamePage; }
    DisplayObject* congratsOverlay() const { return congoPage; }
    DisplayObject* payChart() const { return payChartPage; }  // the open pay chart
    // The screen ratio double or nothing fits its overlay by, measured on a screen of this size
    // (height over width on the machines that measure it inverted).
    void measureAspect(double width, double height) { aspect = def_.invertedAspect ? height / width : width / height; }
    levelUpMsg* levelUpMessage() const { return levelUpMsgPage; }  // the open level-up message
    DisplayObject* wheelPrizePopUp() const { return spinPopUpPage; }
    // Sets the bet of the next spin without touching betText (the controls show it on their next use).
    void setBet(double bet) { betMoney = bet; }
    void setBetStep(int step) { betRung_ = step; }
    // The next evaluation's pay is multiplied by `value` once (the overlay games arm it).
    void armSingleMultiplier(double value) {
        singleMultiplier = true;
        singleMultiplierVal = value;
    }

    bool fastSpinRunning() const { return fastSpinActive_; }
    bool wheelTurning() const { return wheelBet > 0; }
    WheelSpotlight& wheelSpotlight() { return spotlight_; }
    bigWinCelebration* celebration() const { return celebration_; }  // the one up now, or nullptr
    AutoSpin& autoSpin() { return *autoSpin_; }
    bool reelsTurning() const { return spinning_; }
    const vel::Evaluation& lastEvaluation() const { return lastEvaluation_; }

protected:
    // The machine-specific screens (engine/screens) drive the reels' elements and move the stops.
    Elements ui_;
    vel::Stops stops_{kNoStop, kNoStop, kNoStop};  // where each reel landed last

private:
    // The bonus wheel works on the screen's state directly.
    friend void spinWheelStart(MachineScreen&);
    friend void spinWheelOver(MachineScreen&);
    friend void spinWheelPrize(MachineScreen&, double);
    friend double spinWheelTarget(const MachineScreen&, int);
    friend class spinWheelPopUp;
    // State (names as the game's design gives them).
    double aspect = 0;
    double betMoney = 3;
    int betRung_ = 0;  // the bet's rung on kBetArray
    double winMoney = 0;
    double winMoneyAnim = 0;
    double totalSpin = 0;
    double oddRandom = 0, oddWinRandom = 0;
    std::unique_ptr<vel::Timer> reel1SpinTime, reel2SpinTime, reel3SpinTime;
    double diamondRequired = 0;
    bool shouldOpenLevelUpPage = false;
    levelUpMsg* levelUpMsgPage = nullptr;
    DisplayObject* payChartPage = nullptr;
    // The pay chart built ahead, in a frame with time to spare, for the next openPayChart.
    std::unique_ptr<PayChart> payChartAhead_;
    void buildPayChartAhead();
    DisplayObject* DONGamePage = nullptr;
    DisplayObject* spinPopUpPage = nullptr;
    DisplayObject* miniGamePage = nullptr;
    DisplayObject* congoPage = nullptr;
    int wheelSegment_ = 0;  // the segment the last wheel turn drew (0 .. 11)
    std::array<double, 12> spinPosArray{};
    std::array<double, 12> spinWinArray{};
    bool singleMultiplier = false;
    double singleMultiplierVal = 0;
    std::shared_ptr<vel::SoundChannel> winCountChannel;  // empty: stopping it does nothing
    std::shared_ptr<vel::SoundChannel> spinChannel;      // the held spin sound (machines that cut it)

    std::shared_ptr<vel::SoundChannel> wheelSpinChannel;  // the held wheelSpinSnd
    double wheelBet = 0;  // the bet of the spin that started the turning wheel (0: none turning)

    MachineHost& host_;
    const vel::MachineDefinition& def_;
    bool setUp_ = false;
    bool fastSpinActive_ = false;
    bool spinning_ = false;  // from the spin start to its evaluation
    vel::Evaluation lastEvaluation_{};
    vel::SpinRandoms spinRandoms_{};
    vel::TweenHandle fastSpinLightTween_;
    std::unique_ptr<vel::Timer> jackpotTimer_;  // hides the jackpot lights; restarted by each jackpot
    double donStake_ = 0;
    SpinDecision decided_{};                  // the current spin, drawn at its start
    PendingItem paying_ = PendingItem::None;  // what the count-over under way pays
    void countTicks(double amount, PendingItem item);
    bigWinCelebration* celebration_ = nullptr;
    WheelSpotlight spotlight_;
    std::unique_ptr<AutoSpin> autoSpin_;
    vel::Timer* stopTimer(int reel);
    double balance() const;
    PlayerCredits credits() const;                                              // the record's balance, journalled
    PlayerProgress progress() const { return PlayerProgress(host_.record()); }  // the record's level and diamonds
    void saveRecord();
    void play(const std::string& sound);
    void showLanding(int reel, double stop);
    void setAnimationsEmpty();
};

// The screen of a machine in the catalogue (machines/Catalogue.h), or nullptr for a number it lacks:
// the shared screen on its definition, with the nudge step where the definition has it.
std::unique_ptr<MachineScreen> makeMachineScreen(MachineHost& host, int machineNumber);
