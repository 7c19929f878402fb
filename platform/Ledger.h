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
    // An outcome of a play decided ("decided") or paid ("paid"). No credits move by it: the credits
    // take their own entry. A test checks that whatever was decided is paid exactly once.
    virtual void outcome(std::string_view event, double amount) {
        (void)event;
        (void)amount;
    }
};

// Writes an entry when the backend keeps a journal; nothing otherwise.
inline void journal(Ledger* ledger, std::string_view flow, double amount) {
    if (ledger) ledger->entry(flow, amount);
}
inline void noteOutcome(Ledger* ledger, std::string_view event, double amount) {
    if (ledger) ledger->outcome(event, amount);
}

}  // namespace vel
