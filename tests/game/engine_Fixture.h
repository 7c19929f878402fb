// A machine screen on the headless platform under the engine tests' shell stand-in: a stored
// record, a screen opened on it, and spins that land where a test wants.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "engine/MachineScreen.h"
#include "engine_FakeShell.h"
#include "platform/headless/Harness.h"

struct MachineFixture : ::testing::Test {
    vel::Harness h{[](vel::Runtime& rt) { return std::make_unique<Main>(rt); }};
    Main* shell = nullptr;
    MachineScreen* s = nullptr;

    void SetUp() override { shellCalls().clear(); }

    // Opens machine `number` on a record holding these values.
    void open(int number, double balance = 5000, double level = 1, double diamond = 0) {
        h.setRecordValue("balance", balance);
        h.setRecordValue("levelNumber", level);
        h.setRecordValue("diamond", diamond);
        h.start();
        shell = static_cast<Main*>(&h.root());
        shell->ddSo = h.store().open("myScoresObject");
        auto screen = makeMachineScreen(*shell, number);
        ASSERT_NE(screen, nullptr);
        s = screen.get();
        shell->gameOnePage = s;
        h.runtime().runEvent([&] { shell->addChild(std::move(screen)); });
    }

    double stored(const char* key) { return h.record().number(key).value_or(NAN); }

    // The uniform value whose free draw lands on `stop` for range R.
    static double freeValue(double stop, int range) { return stop / range; }
    // Queues one spin: the two spin randoms (given as the whole numbers they round to), then
    // a free-draw value per reel.
    void queueSpin(std::array<double, 3> stops, int oddRandom = 50, int oddWinRandom = 50) {
        int R = s->definition().topStop;
        h.queueRandom({oddRandom / 100.0, oddWinRandom / 100.0});
        for (double st : stops) h.queueRandom(freeValue(st, R));
    }
    // Spins and lets the whole spin and its count run out.
    void spin(std::array<double, 3> stops, int oddRandom = 50, int oddWinRandom = 50) {
        queueSpin(stops, oddRandom, oddWinRandom);
        h.runtime().runEvent([&] { s->moveReel(); });
        h.advance(7000);
    }
};
