// The credit journal: every place the game moves credits into or out of the player's balance
// writes one entry naming the flow ("bet", "countOver", ...) and the signed amount. It is kept
// apart from the balance arithmetic so that a test can check the stored balance against it
// (balance = start + the sum of every entry). Backends without a journal leave it unset.
#pragma once
#include <string_view>

namespace vel {

class Ledger {
public:
    virtual ~Ledger() = default;
    // amount > 0 credits the balance, < 0 takes from it.
    virtual void entry(std::string_view flow, double amount) = 0;
};

// Writes an entry when the backend keeps a journal; nothing otherwise.
inline void journal(Ledger* ledger, std::string_view flow, double amount) {
    if (ledger) ledger->entry(flow, amount);
}

} // namespace vel
