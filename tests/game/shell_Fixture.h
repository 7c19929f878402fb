// The real game on the headless platform: a player's first steps, driven through the harness.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/MachineScreen.h"
#include "app/GameRoot.h"
#include "platform/headless/Harness.h"
#include "shell/Lobby.h"
#include "shell/Main.h"

struct ShellFixture : ::testing::Test {
    vel::Harness h{[](vel::Runtime& rt) { return vel::makeGameRoot(rt); }};

    Main& shell() { return static_cast<Main&>(h.root()); }
    // The stored value of a key (NaN when absent or not a number).
    double stored(const char* key) { return h.record().number(key).value_or(NAN); }
    bool storedHas(const char* key) { return h.record().has(key); }

    // Starts and waits out the first splash.
    void startToLobby() {
        h.start();
        h.advance(4000);
        ASSERT_EQ(shell().place(), Main::Place::Lobby);
    }
    // From the lobby, opens Machine Five through its tile.
    MachineScreen& openFive() {
        EXPECT_TRUE(h.tap("lobby.iconHolder.game2"));
        EXPECT_NE(shell().machinePage(), nullptr);
        return *shell().machinePage();
    }
    std::string text(const std::string& path) { return h.find(path).text(); }
};
