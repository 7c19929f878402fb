// A machine screen on the headless platform under the engine tests' fake host: a stored
// record, a screen opened on it, and spins that land where a test wants.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/Effects.h"
#include "engine/MachineScreen.h"
#include "engine_FakeHost.h"
#include "machines/Catalogue.h"
#include "platform/headless/Harness.h"

// The numbers of the catalogue's machines, in its order: suites that hold for every machine run
// over these, so a machine added to the catalogue is tested without naming it.
inline std::vector<int> catalogueNumbers() {
    std::vector<int> out;
    for (const vel::CatalogueEntry& row : vel::catalogue()) out.push_back(row.number());
    return out;
}
// The numbers of the catalogue's machines whose definition `holds`.
template <class Pred> std::vector<int> catalogueNumbersWhere(Pred holds) {
    std::vector<int> out;
    for (const vel::CatalogueEntry& row : vel::catalogue())
        if (holds(*row.definition)) out.push_back(row.number());
    return out;
}
// A number no catalogued machine has.
inline int numberNotInCatalogue() {
    int top = 0;
    for (int n : catalogueNumbers()) top = std::max(top, n);
    return top + 1;
}

// The root of an engine test: the fake host, with the effects' kinds registered as the game's root
// does (layouts place bursts and sheens).
inline std::unique_ptr<vel::DisplayObject> fakeHostRoot(vel::Runtime& rt) {
    vel::registerEffects(rt);
    return std::make_unique<FakeHost>(rt);
}

struct MachineFixture : ::testing::Test {
    vel::Harness h{fakeHostRoot};
    FakeHost* host = nullptr;
    MachineScreen* s = nullptr;

    // Opens machine `number` on a record holding these values.
    void open(int number, double balance = 5000, double level = 1, double diamond = 0) {
        h.setRecordValue("balance", balance);
        h.setRecordValue("levelNumber", level);
        h.setRecordValue("diamond", diamond);
        h.start();
        host = static_cast<FakeHost*>(&h.root());
        host->playerRecord = h.store().open("myScoresObject");
        auto screen = makeMachineScreen(*host, number);
        ASSERT_NE(screen, nullptr);
        s = screen.get();
        host->screen = s;
        h.runtime().runEvent([&] { host->addChild(std::move(screen)); });
    }

    // How often the screen called the host operation `name`.
    int calls(const std::string& name) const { return int(std::count(host->calls.begin(), host->calls.end(), name)); }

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
    // Closes the big-win celebration over the stage, as a player does: a tap skips its count, a
    // second closes it. Nothing happens without one.
    void closeCelebration() {
        for (int i = 0; i < 2; ++i)
            if (s->tryFind("bigWinCelebration.veil")) {
                h.down(vel::kStageWidth / 2, vel::kStageHeight / 2);
                h.up(vel::kStageWidth / 2, vel::kStageHeight / 2);
            }
    }
    // Spins and lets the whole spin and its count run out.
    void spin(std::array<double, 3> stops, int oddRandom = 50, int oddWinRandom = 50) {
        queueSpin(stops, oddRandom, oddWinRandom);
        h.runtime().runEvent([&] { s->moveReel(); });
        h.advance(7000);
    }
};
