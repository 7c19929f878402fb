// The bonus wheel. Two pieces live here:
//
// * The machine screen's own wheel (the `wheel` and `wheelLight` elements every machine layout
//   has). The screen's hooks delegate to spinWheelStart / spinWheelOver / spinWheelPrize:
//       activateSpinWheel  -> spinWheelStart   draw a segment, pulse 0.5 s, turn 6 s
//       spinOver           -> spinWheelOver    stop the sound, open the prize pop-up
//       removeSpinWheel(m) -> spinWheelPrize   pop-up for m x betMoney, collect counts it in
// * `spinWheel`, a self-contained wheel overlay with its own spin button. No screen creates it;
//   when it is added to a machine screen it hands its prize to that screen's removeSpinWheel.
#pragma once
#include <array>
#include <memory>

#include "platform/DisplayObject.h"

class MachineScreen;

namespace vel {
class SoundChannel;
}

// Timings of the machine wheel, in seconds.
struct SpinWheelTiming {
    static constexpr double kPulse = 0.25;  // scale to 1.2 and back: one repeat, yoyo
    static constexpr double kPulseScale = 1.2;
    static constexpr double kTurn = 6;  // five full turns plus the segment's angle
    static constexpr int kFullTurns = 5;
    static constexpr double kLightTurn = 6;  // wheelLight: 0 -> 360 degrees, repeating
};

// The wheel's resting angle for a segment: five turns clockwise, then the segment's landing angle.
double spinWheelTarget(const MachineScreen& screen, int segment);

// activateSpinWheel: starts the wheel of a machine screen (after the count-over cleared reel 3's stop).
void spinWheelStart(MachineScreen& screen);
// spinOver: the end of the wheel's turn.
void spinWheelOver(MachineScreen& screen);
// removeSpinWheel: the prize pop-up for multiple x betMoney, wired to collect.
void spinWheelPrize(MachineScreen& screen, double multiple);

// The stand-alone wheel overlay (layout spinWheel.json: roller, spinWheelLight.light1, wheel,
// spinWheelBtn). Its spin button stays wired after the first press, as the game has it.
class spinWheel : public vel::DisplayObject {
public:
    static constexpr std::array<double, 12> kAngles{17, 47, 77, 107, 137, 167, 197, 227, 257, 287, 317, 347};
    static constexpr std::array<double, 12> kPrizes{5, 20, 10, 5, 30, 15, 10, 30, 25, 40, 15, 10};
    static constexpr double kTurn = 5;  // 4 full turns plus the angle, back ease-out 0.3
    static constexpr double kOvershoot = 0.3;
    static constexpr double kRollerTurn = 2;  // roller: 360 degrees every 2 s, forever
    static constexpr double kLightFade = 2;   // light1: to alpha 0 over 2 s and back, forever

    explicit spinWheel(vel::Runtime& rt);
    ~spinWheel() override;

    void onAddedToStage() override;
    void spinTheWheel();  // spinWheelBtn
    void spinEnded();     // the turn's completion

    MachineScreen* machine = nullptr;         // the parent it was added to (nullptr when that is no machine)
    int segment() const { return segment_; }  // the segment the last turn drew
    vel::DisplayObject* roller = nullptr;
    vel::DisplayObject* light1 = nullptr;
    vel::DisplayObject* wheel = nullptr;
    vel::DisplayObject* spinWheelBtn = nullptr;

private:
    int segment_ = 0;
    std::shared_ptr<vel::SoundChannel> spinChannel_;
};
