// The pay chart viewer: one screen per machine (gameOnePaychart ... gameTenPaychart), opened from the
// machine's buttonCont.settingBtn and closed by its closeBtn. Its content, iconHolder, is one row per
// paying line of the machine's definition (symbols, pay, and the chance from the exact enumeration,
// machines/ExactSheet.h) and a last row with the machine's return, hit frequency and wheel chance,
// scrolled vertically inside a clipping window: a drag with a 15 px dead
// zone and a rubber band past either end, then a kinetic throw that comes to rest within the limits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machines/ExactSheet.h"
#include "machines/MachineDefinition.h"
#include "platform/DisplayObject.h"

class MachineScreen;

// One line of a chart, straight from the definition and the exact sheet.
struct PayChartLine {
    std::string label;                 // the pay line as the player reads it (vel::showPayLine)
    int pay = 0;                       // multiple of the bet
    double chance = 0;                 // chance per spin
    std::vector<std::string> symbols;  // pictures the line names, in order
};
// Every paying line of the machine, in rule order (computed once per machine).
const std::vector<PayChartLine>& payChartLines(const vel::MachineDefinition& m);
// The machine's return, hit frequency and wheel chance from the exact sheet (computed once per machine).
const vel::MachineReturn& payChartReturn(const vel::MachineDefinition& m);
// How a chart shows a pay and a chance: "x 100", "1 in 1,234" ("never" for a chance of 0).
std::string payChartPayText(int pay);
std::string payChartChanceText(double chance);

// The chart's last row, the machine as a whole from the exact sheet: "Return to player 316.00 %"
// and "a win every 2.7 spins · bonus wheel 1 in 24".
std::string payChartReturnText(const vel::MachineReturn& r);
std::string payChartRatesText(const vel::MachineReturn& r);

class PayChart : public vel::DisplayObject {
public:
    static constexpr vel::Rect kBounds{300, 350, 1094, 490};
    static constexpr double kTop = 350;
    static constexpr double kDeadZone = 15;
    static constexpr double kSampleMs = 50;
    static constexpr double kRowHeight = 160;

    // Loads the machine's chart layout (def.paychart), fills iconHolder from the definition and
    // sets up the scroll.
    PayChart(MachineScreen& screen, const vel::MachineDefinition& def);

    // The scroll, by the pointer's y in stage coordinates and the platform's clock.
    void favMouseDownHandler(double stageY);
    void favMouseMoveHandler(double stageY);
    void favMouseUpHandler();
    void throwComplete();

    bool dragging() const { return dragging_; }
    bool bitmapMode() const { return window->clipCached(); }
    double contentY() const { return iconHolder->y; }
    double overlap() const { return overflow_; }

    vel::DisplayObject* closeBtn = nullptr;
    vel::DisplayObject* iconHolder = nullptr;
    vel::DisplayObject* window = nullptr;  // the clipping window over iconHolder

private:
    void fill(const vel::MachineDefinition& def);
    void bitmapOff() { window->setClipWindow(kBounds, false); }
    vel::PayChartBitmap rule_;  // when the window leaves its cached-picture mode
    bool dragging_ = false;
    double grabOffset_ = 0;  // the pointer's y in the content when the drag began
    double overflow_ = 0;    // how far the content is taller than the window (0 when it fits)
    // The content's y at the last two samples of the drag (one every kSampleMs) and their times: the
    // throw's speed at the release.
    double sampleY_ = 0, previousSampleY_ = 0;
    uint32_t sampleMs_ = 0, previousSampleMs_ = 0;
};
