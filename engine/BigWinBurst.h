// The celebration of a win: the machine screen's `bigWinBurst` element (an iconburst the layout
// places) comes on display when a spin pays 20 x its bet or more, and `wheelWinMark` marks the bonus
// wheel's winning segment once it stops. Decoration only: it reads nothing the
// rules decide after the pay is known and changes no timing or input.
#pragma once
#include "platform/DisplayObject.h"

// Wins of at least this many bets burst.
constexpr double kBigWinBets = 20;

// Shows the screen's burst for a spin that paid `pay` at `bet` (a layout without one shows nothing).
void celebrateWin(vel::DisplayObject& screen, double pay, double bet);
// Marks the bonus wheel's winning segment, at rest under the pointer (`wheelWinMark`).
void markWheelWin(vel::DisplayObject& screen);
// Hides the burst and the wheel's mark, so the next big win bursts anew (called as a spin starts).
void endWinCelebration(vel::DisplayObject& screen);
