// What a play still owes the player, kept in the player record beside the bet it was decided with,
// so that a play cut off by a reload, a closed tab or a crash is paid at the next start, once.
//
// A spin's whole outcome is drawn when it starts (its stops, its pay with the doubling and a streak
// multiplier, the wheel's prize when reel 3 will trigger it) and saved with the bet. A picked
// double or nothing saves its prize. Each item leaves the record in the save that credits it (the
// count-over); whatever a start still finds there is paid then, with the diamonds and the level of
// the count-over it stands for, before the lobby opens.
//
// Keys (numbers, whole): pendingMachine and pendingBet describe the play; pendingSpin (the spin's
// pay, credits), pendingWheel (the wheel's prize) and pendingGamble (a won gamble's prize) are the
// items still owed. A damaged value drops its key alone.
#pragma once
#include <functional>
#include <string>

#include "machines/MachineDefinition.h"
#include "platform/Ledger.h"
#include "platform/Value.h"

namespace pendingKeys {
inline constexpr const char* kMachine = "pendingMachine";
inline constexpr const char* kBet = "pendingBet";
inline constexpr const char* kSpin = "pendingSpin";
inline constexpr const char* kWheel = "pendingWheel";
inline constexpr const char* kGamble = "pendingGamble";
}  // namespace pendingKeys

// An item of a play that a count pays.
enum class PendingItem { None, Spin, Wheel, Gamble };

// Everything a spin will show and pay, drawn when it starts.
struct SpinDecision {
    vel::SpinRandoms randoms{};
    vel::Stops stops{};     // where reels 1..3 land (before any nudge)
    double rulesPay = 0;    // credits: the pay rules' pay x bet, times a streak multiplier
    double pay = 0;         // what the spin pays: rulesPay, doubled while the rewarded doubling runs
    int wheelSegment = -1;  // the wheel's segment when reel 3 will trigger it, else -1
    double wheelPrize = 0;  // credits: the segment's multiple x bet
    bool wheel() const { return wheelSegment >= 0; }
};

// Draws a spin in the order its reels always drew: oddRandom, oddWinRandom, the stop of reel 1, 2
// and 3, then the wheel's segment when the stops (after any nudge) trigger it. The pay is
// multiplied by `multiplier` (a streak multiplier, else 1) and doubled when `doubled`.
SpinDecision decideSpin(const vel::MachineDefinition& def, double bet, double multiplier, bool doubled,
                        const std::function<double()>& next);

// The record's side. None of these saves: the caller's own save (the bet's, the count-over's)
// carries the change, so an item is never saved apart from the credits it stands for.
// Keeping an item notes its amount as decided in the journal; clearing it notes the counted amount
// as paid.
void keepSpin(vel::Record& record, vel::Ledger* ledger, int machine, double bet, const SpinDecision& spin);
void keepGamble(vel::Record& record, vel::Ledger* ledger, int machine, double bet, double prize);
// The doubling began or ended while the reels turned: the spin pays `pay` instead, noted as a
// change of what was decided (no save).
void reviseSpin(vel::Record& record, vel::Ledger* ledger, SpinDecision& spin, double pay);
// Drops the item the count of `counted` credits paid from the record (and the play's keys once
// nothing is owed); false when the record did not owe it.
bool clearPaid(vel::Record& record, vel::Ledger* ledger, PendingItem item, double counted);
// The sum of the items the record owes (0 when none).
double owedBy(const vel::Record& record);

// What a start paid for the last run's play.
struct PlaySettlement {
    double spin = 0, wheel = 0, gamble = 0;  // credits paid for each item
    int countOvers = 0;                      // items completed
    double diamonds = 0;                     // diamonds added
    int levels = 0;                          // levels gained (their rewards are not paid)
    double total() const { return spin + wheel + gamble; }
    // The player's notice, "" when nothing was paid: "Your last spin paid 37,500".
    std::string notice() const;
};

// Pays whatever the record still owes, as the count-overs would have: the credits (journal flow
// "settled"), the diamonds of the bet, and at most one level per item. Damaged keys are dropped
// and logged. Saves once when anything changed.
PlaySettlement settlePendingPlay(vel::Record& record, vel::Ledger* ledger,
                                 const std::function<void(const std::string&)>& log);
