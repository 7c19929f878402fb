// The credits of the player record "myScoresObject", by what they are: the balance, and every change
// of it journalled beside it (platform/Ledger.h), so no place can move credits without the journal
// seeing them. A view over the record; it saves nothing itself (the caller saves at once, with
// whatever else belongs in the same save).
#pragma once
#include <string_view>

#include "platform/Ledger.h"
#include "platform/Value.h"

class PlayerCredits {
public:
    static constexpr const char* kBalanceKey = "balance";

    PlayerCredits(vel::Record& record, vel::Ledger* ledger) : record_(record), ledger_(ledger) {}

    double balance() const { return record_.number(kBalanceKey).value_or(0); }
    // Moves `amount` into the balance (a negative amount out of it) under the flow's name ("bet",
    // "countOver", "hourlyBonus" ...).
    void add(std::string_view flow, double amount) {
        record_.set(kBalanceKey, balance() + amount);
        vel::journal(ledger_, flow, amount);
    }

private:
    vel::Record& record_;
    vel::Ledger* ledger_;
};
