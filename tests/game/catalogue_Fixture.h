// The catalogue's screens on the engine tests' fake host: spins that land where a test wants
// on any machine (two-range draws included), watched tick by tick through the screen.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "engine/screens/nudgeScreen.h"
#include "engine/wheel/spinWheel.h"
#include "engine/wheel/spinWheelPopUp.h"
#include "engine_Fixture.h"

struct CatalogueFixture : MachineFixture {
    // The uniform value whose free draw with range R lands on `stop` (a multiple of 0.5).
    static double stopValue(double stop, int range) { return stop <= 0 ? 0 : (2 * stop - 0.25) / (2.0 * range); }

    // Queues a spin on the open machine: the two spin randoms, then per reel the range chance
    // (two-range machines: range 5 whenever the stop lies in it) and the free draw.
    void queueStops(std::array<double, 3> stops, int oddRandom = 50, int oddWinRandom = 50) {
        const vel::FreeDraw& f = s->definition().freeDraw;
        h.queueRandom({oddRandom / 100.0, oddWinRandom / 100.0});
        for (double st : stops) {
            int range = f.range;
            if (f.twoRanges()) {
                bool first = st <= f.range;
                h.queueRandom(first ? 0.0 : 0.95);
                range = first ? f.range : f.otherRange;
            }
            h.queueRandom(stopValue(st, range));
        }
    }

    void press(vel::DisplayObject* e) {
        h.runtime().runEvent([&] {
            vel::PointerEvent ev;
            ev.target = ev.currentTarget = e;
            if (e->onClick) e->onClick(ev);
        });
    }

    struct Watched {
        double paid = 0;  // credits the spin's count put into the balance
        bool jackpotAnimation = false;
        bool wheel = false;  // the count-over started the wheel
        double ms = 0;       // from the press to the end of the count
        std::array<bool, 3> highlight{};
        std::array<int, 3> highlightState{};
    };
    // Presses spin and steps 10 ms at a time until the count is over (controls back, or the wheel).
    Watched spinAndWatch(std::array<double, 3> stops, int oddRandom = 50, int oddWinRandom = 50) {
        queueStops(stops, oddRandom, oddWinRandom);
        double before = stored("balance");
        Watched w;
        press(s->ui().buttonCont.spinBtn);
        double bet = s->bet();
        bool reel3Landed = false;  // the wheel takes reel 3's stop once it has landed
        for (int i = 0; i < 1000; ++i) {
            h.advance(10);
            w.ms += 10;
            for (auto* l : s->ui().jackpotWinLight) w.jackpotAnimation |= l->visible;
            if (s->stop(3) != MachineScreen::kNoStop && !s->reelsTurning()) reel3Landed = true;
            if (s->stop(3) == MachineScreen::kNoStop && reel3Landed) {
                w.wheel = true;
                break;
            }
            if (s->controlsEnabled()) break;
        }
        w.paid = stored("balance") - before + bet;
        for (int i = 0; i < 3; ++i) {
            w.highlight[size_t(i)] = s->ui().animation[i]->visible;
            w.highlightState[size_t(i)] = s->ui().animation[i]->currentState();
        }
        return w;
    }

    std::vector<std::string> sounds() { return h.calls("sound"); }
    static bool has(const std::vector<std::string>& v, const std::string& x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    }
};
