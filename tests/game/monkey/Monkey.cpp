// The monkey (Monkey.h): one harness on a file store, actions drawn from its own seeded source,
// and the checks after every action.
#include "Monkey.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "app/GameRoot.h"
#include "engine/MachineScreen.h"
#include "engine/PendingPlay.h"
#include "platform/headless/Harness.h"
#include "platform/headless/Stores.h"
#include "shell/Main.h"

namespace vel {

// Plays random input into a headless game and compares the game's balance, pending play and stored
// record with each other after each action. runMonkey clears the store file, builds a Monkey and
// calls run, which repeats step and afterAction until the virtual hours are used up. step does one
// action and lets time pass; afterAction reopens a game that has ended itself and calls check,
// which at times calls quiet to let the game settle. The methods share one report, one virtual
// clock and one random source, so an added or moved draw changes everything that follows in a
// seed's run.
std::string MonkeyReport::summary() const {
    long inPlay = 0;
    std::string kinds;
    for (const auto& [kind, n] : restartsInPlay) {
        inPlay += n;
        kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(n);
    }
    // snprintf cuts the text to fit, so a long list of kinds shortens the summary instead of
    // overrunning the buffer.
    char buf[600];
    std::snprintf(buf, sizeof buf,
                  "seed %llu: %.2f virtual hours, %ld actions, %ld count-overs, %ld restarts (%ld in a play: %s; "
                  "%ld paid at the next start), %ld quiet checks; "
                  "ledger breaks %ld, below zero %ld, locked controls %ld, unreadable records %ld, exceptions %ld",
                  static_cast<unsigned long long>(seed), virtualHours, actions, countOvers, restarts, inPlay,
                  kinds.empty() ? "none" : kinds.c_str(), settledAtStart, quietChecks, ledgerBreaks, negativeBalances,
                  lockedControls, unreadableRecords, exceptions);
    return buf;
}

namespace {

constexpr const char* kRecord = "myScoresObject";
constexpr int kQuietMs = 30000;           // longer than any reel, count or wheel turn
constexpr double kQuietEveryMs = 180000;  // a quiet check at least this often (virtual time)
constexpr size_t kFaultsKept = 8;
// Drawn before the weighted choices in step, so a play can be cut off far more often than the
// plain restart's small weight would give.
constexpr double kRestartInPlay = 0.08;  // per action while a play is under way
constexpr size_t kActionsShown = 14;
const char* const kStrayKeys[] = {"a", " ", "Enter"};

// The elements that take input now: visible and input-enabled up to the stage, with a handler.
void collectInputs(const DisplayObject& d, std::vector<const DisplayObject*>& out) {
    // Returning here leaves out the whole subtree: a visible button under a hidden or
    // input-disabled parent is not collected.
    if (!d.visible || !d.input) return;
    if (d.onClick || d.onPress || d.onRelease) out.push_back(&d);
    for (const auto& c : d.children()) collectInputs(*c, out);
    // Children held per state are walked as well as the ordinary ones; the pointer is null for an
    // element without them.
    if (const auto* sc = d.stateChildren())
        for (const auto& c : *sc) collectInputs(*c, out);
}

// One object serves one run: the clock, the counters and the last-seen values begin at zero and
// are never reset, not even by a restart of the game.
class Monkey {
public:
    explicit Monkey(const MonkeyOptions& o)
        : o_(o),
          rng_(o.seed * 0x9E3779B97F4A7C15ull + 17),
          h_([](Runtime& rt) { return makeGameRoot(rt); }, HarnessOptions{.seed = o.seed, .storeFile = o.storeFile}) {
        report_.seed = o.seed;
    }

    // Counters are filled in as the run goes, while the hours and the journal flows are copied at
    // the end, so a run stopped by an exception still reports how far it got.
    MonkeyReport run() {
        // Read before the game starts, because a start can itself pay out credits. Those payments
        // are journal entries and must come on top of this figure.
        start_ = h_.record().number("balance").value_or(0);
        line("start");
        h_.start();
        afterAction();
        // Hours to virtual milliseconds: 2 hours give 7,200,000.
        const double endMs = o_.hours * 3600e3;
        try {
            // The loop ends because each completed step advances the clock by at least 16 ms.
            while (elapsed_ < endMs) {
                step();
                // Counted after the step, so a fault found by the check carries the number of the
                // action just done, while a step that throws is not counted.
                ++report_.actions;
                afterAction();
            }
            // The last actions may have left something running, so the run closes with a quiet
            // period. quiet calls check only when it had to restart, hence the check that follows.
            quiet();
            check();
        } catch (const std::exception& e) {
            ++report_.exceptions;
            fault(std::string("the game threw: ") + e.what());
        }
        report_.virtualHours = elapsed_ / 3600e3;
        for (const auto& [name, f] : h_.services().ledger.flows()) report_.flows[name] = {f.count, f.sum};
        return report_;
    }

private:
    // --- randomness and the run's script ---------------------------------------------------------
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    // Gives 0 to n - 1: a draw of 0.99 with n = 7 is int(6.93) = 6. The remainder covers a product
    // that rounds up to n. n must be above zero.
    int below(int n) { return int(uniform() * n) % n; }
    // Both ends are included: between(16, 80) is 16 + below(65), so 16 to 80.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance(double p) { return uniform() < p; }

    // Call this before the action itself, so that an action that throws is already in the list
    // shown with the fault and in the script.
    void line(const std::string& s) {
        recent_.push_back(s);
        if (recent_.size() > kActionsShown) recent_.pop_front();
        if (o_.script) *o_.script << s << '\n';
    }
    static std::string num(double v) { return formatNumber(v); }

    // The cast is unchecked and relies on makeGameRoot building a Main.
    Main& shell() { return static_cast<Main&>(h_.root()); }

    // --- actions ---------------------------------------------------------------------------------
    void advance(int ms) {
        line("advance " + std::to_string(ms));
        h_.advance(ms);
        // The one place where elapsed_ grows. Time passed to the harness by another way would not
        // count towards the run's length or the quiet interval.
        elapsed_ += ms;
    }
    void pointer(const char* kind, double x, double y) {
        line(std::string(kind) + " " + num(x) + " " + num(y));
        // Only the first letter decides: "down", "move", and anything else is a release.
        if (kind[0] == 'd')
            h_.down(x, y);
        else if (kind[0] == 'm')
            h_.move(x, y);
        else
            h_.up(x, y);
    }
    void tapAt(double x, double y) {
        pointer("down", x, y);
        pointer("up", x, y);
    }
    // Rounded down to whole stage units, which keeps the script lines short.
    double stageX() { return std::floor(uniform() * kStageWidth); }
    double stageY() { return std::floor(uniform() * kStageHeight); }

    // Picks evenly among the elements that take input now. The centre and the path are read before
    // the tap, because the tap may change or remove the element that d refers to.
    void tapInput() {
        std::vector<const DisplayObject*> inputs;
        collectInputs(h_.runtime().stage(), inputs);
        if (inputs.empty()) return tapAnywhere();
        const DisplayObject& d = *inputs[size_t(below(int(inputs.size())))];
        double x, y;
        d.stageCentre(x, y);
        line("# tap " + d.path());
        tapAt(x, y);
    }
    void tapAnywhere() { tapAt(stageX(), stageY()); }
    void drag() {
        pointer("down", stageX(), stageY());
        // One to five moves, each after 16 to 80 ms, so a drag lasts at most 400 ms and the game
        // runs between the moves.
        for (int i = between(1, 5); i > 0; --i) {
            advance(between(16, 80));
            pointer("move", stageX(), stageY());
        }
        pointer("up", stageX(), stageY());
    }
    void key(const std::string& k) {
        line("key " + word(k));
        h_.key(k);
    }
    void backKey() { key("back"); }
    // The 3 is the length of kStrayKeys and has to follow it when a key is added or removed.
    void strayKey() { key(kStrayKeys[below(3)]); }
    void activation() {
        // 70% are a full trip to the background. The rest splits evenly into a lone activate and a
        // lone deactivate, 15% each, so the game also meets events that come twice or without
        // their partner.
        if (chance(0.7)) {  // into the background and back
            line("deactivate");
            h_.deactivate();
            advance(between(100, 60000));
            line("activate");
            h_.activate();
        } else if (chance(0.5)) {
            line("activate");
            h_.activate();
        } else {
            line("deactivate");
            h_.deactivate();
        }
    }
    void adEvent() {
        // Cases 0 to 5 send one event whether or not an ad is showing, so the game meets them out
        // of order. The seventh value plays a video through in the proper order.
        switch (below(7)) {
        case 0:
            line("ad video-ready yes");
            h_.setVideoReady(true);
            break;
        case 1:
            line("ad video-ready no");
            h_.setVideoReady(false);
            break;
        case 2:
            line("ad video-start");
            h_.videoStarted();
            break;
        case 3:
            line("ad video-reward");
            h_.videoRewarded();
            break;
        case 4:
            line("ad video-close");
            h_.videoClosed();
            break;
        case 5:
            line("ad inter-dismiss");
            h_.interstitialDismissed();
            break;
        default:  // a whole rewarded video
            line("ad video-start");
            h_.videoStarted();
            advance(between(1000, 30000));
            // One video in five closes without its reward, like one the player left early.
            if (chance(0.8)) {
                line("ad video-reward");
                h_.videoRewarded();
            }
            line("ad video-close");
            h_.videoClosed();
        }
    }
    void notification() {
        if (chance(0.5)) {
            line("notify receive");
            h_.notificationReceived();
        } else {
            line("notify resume");
            h_.notificationResumed();
        }
    }
    void clockJump() {
        int64_t minute = 60000;
        // 70% go forward by 1 to 300 minutes, the others back by 1 to 120. The extra 0 to 59,999
        // ms cannot turn a backward jump round: the smallest is -60,000 + 59,999 = -1 ms. elapsed_
        // is not touched, so a jump does not change the run's length.
        int64_t delta = chance(0.7) ? between(1, 300) * minute : -between(1, 120) * minute;
        delta += between(0, 59999);
        DateTime t{h_.runtime().dateTime().ms + delta};
        line("clock " + formatIso(t));
        h_.setClock(t);
    }
    void idle() { advance(between(20000, 300000)); }
    // The oldest pending post gets an answer: success, a server error or no network.
    void httpAnswer() {
        // With no post waiting, the turn becomes an ordinary tap.
        if (h_.services().http.pending() == 0) return tapInput();
        static const int kStatus[] = {200, 500, 0};
        int status = kStatus[below(3)];
        line("http " + std::to_string(status));
        h_.respondHttp(status);
    }
    void restart() {
        line("restart");
        // The number of "settled" entries is taken before and after the restart; a change means
        // that the start paid for a play cut off earlier. However many entries were added, the
        // restart counts once.
        const double settledBefore = settledSum();
        // The pending keys are erased and saved before the restart, so that the next start finds
        // no play to settle.
        if (o_.forgetPendingPlays) {
            Record r = h_.store().open(kRecord);
            for (const char* k : {pendingKeys::kMachine, pendingKeys::kBet, pendingKeys::kSpin, pendingKeys::kWheel,
                                  pendingKeys::kGamble})
                r.erase(k);
            r.save();
        }
        h_.restart();
        ++report_.restarts;
        if (settledSum() != settledBefore) ++report_.settledAtStart;
    }
    // Returns how many "settled" entries there are, not their amount, and 0 while the flow has
    // none.
    double settledSum() {
        const auto& f = h_.services().ledger.flows();
        auto it = f.find("settled");
        return it == f.end() ? 0 : double(it->second.count);
    }
    // What a play on the open machine has under way, "" when nothing.
    std::string playUnderWay() {
        // The first match names the play, so the order matters. Locked controls come last because
        // they are the least specific sign: "count" stands for a lock that none of the earlier
        // tests explains.
        MachineScreen* s = shell().machinePage();
        if (!s) return "";
        if (s->reelsTurning()) return "spin";
        if (s->donGame()) return "gamble";
        if (s->wheelPrizePopUp() || s->ui().wheelLight->visible) return "wheel";
        if (s->miniGameOverlay() || s->congratsOverlay()) return "boxes";
        if (s->levelUpMessage()) return "level-up";
        if (!s->controlsEnabled()) return "count";
        return "";
    }
    // The program ends in the middle of a play: the reels, the count, the wheel, the gamble, the
    // boxes or a level-up message.
    void restartInPlay() {
        // Read before the restart, which ends the play that it describes.
        const std::string kind = playUnderWay();
        ++report_.restartsInPlay[kind];
        restart();
    }
    void answerDialog() {
        // Call only while a dialog is open, since d is used without a null test. The label is a
        // copy, so it does not depend on the dialog once that is answered.
        const auto* d = h_.services().dialogs.current();
        std::string label = d->buttons.empty() ? "" : d->buttons[size_t(below(int(d->buttons.size())))];
        line("dialog " + word(label));
        h_.answerDialog(label);
    }
    // What still reaches an app behind a modal dialog: the device's own events.
    void deviceEvent() {
        switch (below(4)) {
        case 0: return activation();
        case 1: return clockJump();
        case 2: return backKey();
        default:
            // A quarter of the device events reach this branch and a tenth of those restart, 2.5%
            // in all. Otherwise nothing happens but the time step advances.
            if (chance(0.1)) restart();
        }
    }

    void step() {
        // Tested before the dialog branch, so a play can be cut off with a dialog open too. The
        // chance is drawn only when a play is under way.
        if (!playUnderWay().empty() && chance(kRestartInPlay)) {
            restartInPlay();
        } else if (h_.dialogOpen()) {
            if (chance(0.8))
                answerDialog();
            else
                deviceEvent();
        } else {
            struct Choice {
                int weight;
                void (Monkey::*act)();
            };
            // clang-format off
            static const Choice kChoices[] = {
                {400, &Monkey::tapInput}, {40, &Monkey::tapAnywhere}, {40, &Monkey::drag},
                {40, &Monkey::backKey},   {20, &Monkey::strayKey},    {30, &Monkey::activation},
                {40, &Monkey::adEvent},   {20, &Monkey::notification}, {20, &Monkey::clockJump},
                {5, &Monkey::idle},      {4, &Monkey::restart},
                {20, &Monkey::httpAnswer},
            };
            // clang-format on
            int total = 0;
            // The weights need not add up to a round figure; they now make 679, so tapInput gets
            // about 59% of the turns.
            for (const auto& c : kChoices) total += c.weight;
            int r = below(total);
            for (const auto& c : kChoices) {
                // Walks the table, taking off each weight passed. With r = 450, tapInput leaves
                // 50, tapAnywhere leaves 10, and 10 is below 40, so drag runs.
                if (r < c.weight) {
                    (this->*c.act)();
                    break;
                }
                r -= c.weight;
            }
        }
        // 70% of the waits are short, 25% last up to 5 s and 5% up to 20 s, so input lands both in
        // the middle of animations and after them.
        double p = uniform();
        advance(p < 0.7 ? between(16, 800) : p < 0.95 ? between(800, 5000) : between(5000, 20000));
    }

    // --- checks ----------------------------------------------------------------------------------
    void afterAction() {
        // A program that ended itself (the exit dialog's YES) is opened again, as the player would.
        if (h_.services().lifecycle.terminated()) restart();
        check();
    }

    // Each test remembers its last result and reports only a change, so one lasting mismatch is
    // not counted again after every action.
    void check() {
        Main& m = shell();
        const double balance = m.record().number("balance").value_or(0);
        const double expected = start_ + journalTotal();
        const double diff = balance - expected;
        // With a start of 1000, entries of +50 and a balance of 1040 the difference is -10 and
        // counts once. It counts again if it moves to -15, but a return to 0 only resets the
        // memory.
        if (diff != lastDiff_) {
            lastDiff_ = diff;
            if (diff != 0) {
                ++report_.ledgerBreaks;
                std::string entries;
                for (const auto& e : h_.services().ledger.recent()) entries += " " + e.flow + " " + num(e.amount) + ";";
                fault("ledger break: balance " + num(balance) + ", journal says " + num(expected) + " (start " +
                      num(start_) + " + entries " + num(journalTotal()) + "); last entries:" + entries);
            }
        }
        // Every outcome decided is paid exactly once: what was decided and not yet paid is exactly
        // what the record still owes (after a start, nothing).
        const double unpaid = h_.services().ledger.outstanding() - owedBy(m.record());
        if (unpaid != lastUnpaid_) {
            lastUnpaid_ = unpaid;
            if (unpaid != 0) {
                ++report_.ledgerBreaks;
                fault("ledger break: outcomes decided and not paid come to " + num(h_.services().ledger.outstanding()) +
                      ", the record owes " + num(owedBy(m.record())));
            }
        }
        // Counts each drop below zero, not each action spent there; the balance must come back to
        // zero or more before another drop counts.
        const bool negative = balance < 0;
        if (negative && !wasNegative_) {
            ++report_.negativeBalances;
            fault(std::string(o_.tolerateSpinBelowZero ? "known fault spin-below-zero (tolerated)"
                                                       : "balance below zero") +
                  ": " + num(balance));
        }
        wasNegative_ = negative;
        const std::string unread = readBack(m.record());
        if (!unread.empty() && !unreadable_) {
            ++report_.unreadableRecords;
            fault("the stored record does not read back: " + unread);
        }
        unreadable_ = !unread.empty();
        // Done after every action, so that the baseline is taken soon after a machine opens.
        noteMachine(m);

        const long counts = h_.services().ledger.count("countOver");
        const bool countedOver = counts > countOversSeen_;
        // The journal's count covers the whole run, so only its growth since the last check is
        // added.
        report_.countOvers += counts - countOversSeen_;
        countOversSeen_ = counts;
        // A quarter of the checks that see a new count-over lead to a quiet period, as does 180 s
        // of virtual time without one. This stays last because quiet may restart the game and call
        // check again, with the counters above already up to date.
        if ((countedOver && chance(0.25)) || elapsed_ - lastQuiet_ >= kQuietEveryMs) quiet();
    }

    double journalTotal() {
        const auto& l = h_.services().ledger;
        double t = l.total();
        // Leaving a flow out lowers the expected balance by its sum, which must then show up as a
        // ledger break. A flow without entries takes nothing off.
        if (auto it = l.flows().find(o_.unjournaledFlow); it != l.flows().end()) t -= it->second.sum;
        return t;
    }

    // The record as the store's file holds it, against the record the game holds: "" when equal.
    std::string readBack(const Record& held) {
        std::map<std::string, std::map<std::string, Value>> stored;
        // A file that cannot be opened counts as an empty store, which equals the game's record
        // only if that holds no values. Binary mode keeps the bytes as written.
        std::ifstream in(o_.storeFile, std::ios::binary);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            std::vector<std::string> dropped;
            if (!decodeRecords(text.str(), stored, &dropped)) return "the store file does not decode";
            if (!dropped.empty()) return "the store file drops a value: " + dropped.front();
        }
        const auto& values = stored[kRecord];
        if (values == held.values()) return "";
        // Keys from both sides are merged, so a value that only one side has is found too. The set
        // is sorted, so the first difference in key order is named.
        std::set<std::string> keys;
        for (const auto& [k, v] : values) keys.insert(k);
        for (const auto& [k, v] : held.values()) keys.insert(k);
        for (const auto& k : keys) {
            auto s = values.count(k) ? values.at(k) : Value{};
            auto g = held.get(k);
            if (!(s == g)) return k + " is " + formatValue(s) + " in the store and " + formatValue(g) + " in the game";
        }
        return "the records differ";
    }

    // The children of the machine screen and of the game's root, taken when the machine opens:
    // anything added later is an overlay.
    void noteMachine(Main& m) {
        if (!m.machinePage()) return;
        // The address alone is not enough, since a new screen may be given the address of one
        // already destroyed. The expired lifetime shows that the old one is gone.
        if (machineAlive_.expired() || m.machinePage() != machine_) {
            machine_ = m.machinePage();
            machineAlive_ = machine_->lifetime();
            baseline_.clear();
            for (const DisplayObject* d :
                 {static_cast<const DisplayObject*>(&m), static_cast<const DisplayObject*>(machine_)})
                for (const auto& c : d->children()) baseline_.insert(c.get());
        }
    }

    // Something the locked controls legitimately wait for: a dialog, an overlay of the game or of
    // the machine.
    bool waitingOnPlayer(Main& m, MachineScreen& s) {
        if (h_.dialogOpen()) return true;
        // Looks only at the direct children of the root and the machine; a visible one outside the
        // baseline counts as an overlay.
        for (const DisplayObject* d : {static_cast<const DisplayObject*>(&m), static_cast<const DisplayObject*>(&s)})
            for (const auto& c : d->children())
                if (c->visible && !baseline_.count(c.get())) return true;
        return false;
    }

    // No input for kQuietMs: whatever runs has ended, so locked controls must be waiting on the player.
    void quiet() {
        ++report_.quietChecks;
        // Set before time moves on, so a check called from here does not find the interval overdue
        // and start another quiet period.
        lastQuiet_ = elapsed_;
        // An ad shown since the last quiet check ends, as the network's always does.
        bool inter = false, video = false;
        // Flags rather than a count: several ads of one kind get a single closing event.
        for (const auto& c : h_.calls("ads")) {
            inter = inter || c == "ads showInterstitial";
            video = video || c == "ads showRewardedVideo";
        }
        if (inter) {
            line("ad inter-dismiss");
            h_.interstitialDismissed();
        }
        if (video) {
            line("ad video-close");
            h_.videoClosed();
        }
        advance(kQuietMs);
        // Fetched after the wait, during which the game may have opened or left a machine.
        Main& m = shell();
        noteMachine(m);
        MachineScreen* s = m.machinePage();
        if (!s) return;
        std::string why;
        if (s->reelsTurning())
            why = "the reels still turn " + std::to_string(kQuietMs / 1000) + " s after the last input";
        else if (!s->controlsEnabled() && !waitingOnPlayer(m, *s))
            why = "the controls are locked with nothing running or waiting";
        if (why.empty()) return;
        ++report_.lockedControls;
        fault(why + " on " + s->name());
        // Gets the game out of the stuck state so that the run can go on; the check then compares
        // the books after that start.
        restart();  // the player closes the app
        check();
    }

    void fault(const std::string& what) {
        // Callers raise their counter first, so faults beyond the eighth are still counted and
        // only their text is left out.
        if (report_.faults.size() >= kFaultsKept) return;
        char where[120];
        std::snprintf(where, sizeof where,
                      "seed %llu, action %ld (virtual hour %.2f): ", static_cast<unsigned long long>(o_.seed),
                      report_.actions, elapsed_ / 3600e3);
        std::string f = where + what + "\n    last actions:";
        for (const auto& l : recent_) f += "\n      " + l;
        report_.faults.push_back(f);
    }

    MonkeyOptions o_;
    std::mt19937_64 rng_;
    Harness h_;
    MonkeyReport report_;
    double start_ = 0;    // the stored balance before the first start
    double elapsed_ = 0;  // virtual ms over all runs
    double lastQuiet_ = 0;
    double lastDiff_ = 0;
    double lastUnpaid_ = 0;
    bool wasNegative_ = false;
    bool unreadable_ = false;
    long countOversSeen_ = 0;
    std::deque<std::string> recent_;
    // Not owned and possibly out of date: compare it only together with machineAlive_.
    const MachineScreen* machine_ = nullptr;
    std::weak_ptr<void> machineAlive_;
    // Addresses for comparison only; they are not followed, so a child destroyed since does no
    // harm here.
    std::set<const DisplayObject*> baseline_;
};

}  // namespace

MonkeyReport runMonkey(const MonkeyOptions& options) {
    // A copy, because the store path may be filled in below and readBack later opens the file by
    // that same path.
    MonkeyOptions o = options;
    if (o.storeFile.empty())
        o.storeFile =
            (std::filesystem::temp_directory_path() / ("velmora-monkey-" + std::to_string(o.seed) + ".store")).string();
    // A new player: the store file and everything the store keeps beside it are removed.
    std::filesystem::path p(o.storeFile);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // Errors go to ec, so a directory that cannot be listed simply yields no entries.
    for (const auto& e : std::filesystem::directory_iterator(p.has_parent_path() ? p.parent_path() : ".", ec))
        if (auto n = e.path().filename().string();
            n == p.filename().string() || n.rfind(p.filename().string() + ".", 0) == 0)
            std::filesystem::remove(e.path(), ec);
    // Built only after the removal, so that the harness opens an empty store.
    Monkey m(o);
    return m.run();
}

}  // namespace vel
