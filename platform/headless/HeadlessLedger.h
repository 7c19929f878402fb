// The headless credit journal: sums and counts by flow, the last entries for a report, and a hook
// a test can watch. It belongs to the device, so it runs on across restarts as the store does.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/Ledger.h"

namespace vel {

class HeadlessLedger : public Ledger {
public:
    struct Flow {
        long count = 0;
        double sum = 0;
    };
    struct Entry {
        std::string flow;
        double amount = 0;
    };
    void entry(std::string_view flow, double amount) override {
        Flow& f = flows_[std::string(flow)];
        f.count += 1;
        f.sum += amount;
        total_ += amount;
        recent_.push_back({std::string(flow), amount});
        if (recent_.size() > kRecent) recent_.pop_front();
        if (onEntry) onEntry(recent_.back());
    }
    void outcome(std::string_view event, double amount) override {
        if (event == "decided") decided_ += amount;
        if (event == "paid") paid_ += amount;
    }
    double total() const { return total_; }
    // Credits of outcomes decided and not yet paid (decided - paid).
    double outstanding() const { return decided_ - paid_; }
    double decided() const { return decided_; }
    const std::map<std::string, Flow>& flows() const { return flows_; }
    long count(const std::string& flow) const {
        auto it = flows_.find(flow);
        return it == flows_.end() ? 0 : it->second.count;
    }
    const std::deque<Entry>& recent() const { return recent_; }  // the last kRecent entries
    std::function<void(const Entry&)> onEntry;
    static constexpr size_t kRecent = 16;

private:
    double total_ = 0;
    double decided_ = 0, paid_ = 0;
    std::map<std::string, Flow> flows_;
    std::deque<Entry> recent_;
};

}  // namespace vel
