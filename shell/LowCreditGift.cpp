// The low-credit gift: when the balance runs out, a dialog gives the player 10,000 credits, counted
// as a win on the open machine when the dialog is dismissed in whatever way; coins rain over the
// stage while it is offered and counted.
#include <utility>

#include "engine/MachineScreen.h"
#include "platform/Ledger.h"
#include "platform/Runtime.h"
#include "shell/Lobby.h"
#include "shell/Main.h"

namespace {
constexpr double kGift = 10000;
constexpr double kShowerAfterGiftMs = 1500;  // the coins rain on a little while the gift counts
}  // namespace

void Main::startGiftShower() {
    if (giftShower_) return;
    try {
        giftShower_ = add(runtime().loadLayout("giftShower"));
    } catch (const std::exception& e) {
        log(std::string("gift shower: ") + e.what());
    }
}

void Main::endGiftShower() {
    vel::DisplayObject* shower = std::exchange(giftShower_, nullptr);
    if (!shower) return;
    runtime().after(kShowerAfterGiftMs, *this, shower->guard([shower] { shower->removeFromParent(); }));
}

void Main::openMessageBox() {
    // One gift at a time: a spin refused again while the dialog is up does not stack a second one.
    if (giftOpen_) return;
    giftOpen_ = true;
    if (machinePage_) machinePage_->disableAutoSpin();  // the gift ends an autospin run
    startGiftShower();
    if (!dialogsAvailable_) {
        // Without dialogs the player still gets the gift; otherwise they would be stuck.
        giveGift();
        return;
    }
    runtime().services().dialogs->alert("No Credits", "Heres a bonus 10k credits", "Thank You",
                                        guard([this](const std::string&) { giveGift(); }));
}

void Main::giveGift() {
    giftOpen_ = false;
    if (auto* audio = runtime().services().audio) audio->play("giftSnd");
    endGiftShower();
    if (machinePage_) {
        machinePage_->disableButton();
        machinePage_->countWin(kGift);
        return;
    }
    // The machine was left while the dialog was up: the gift goes straight into the balance.
    credits().add("gift", kGift);
    saveRecord();
    if (lobbyPage_) lobbyPage_->totalCredits->setText(formatNumber(credits().balance()));
}
