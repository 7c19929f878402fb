// The rate prompt: from the second run of the app on, once per run after a machine's first
// count-over, until the player chooses "never" or goes to the review page. One prompt at a time:
// asked for while another prompt is up, it waits and opens when the machine's controls are next live.
#pragma once
#include <string>

class Main;
namespace vel {
class DisplayObject;
}

class RatePrompt {
public:
    explicit RatePrompt(Main& shell) : shell_(shell) {}

    bool isOpen() const { return page_ != nullptr; }
    // Asked for while another prompt was up: opens at the next live controls.
    bool pending() const { return pending_; }
    // Opens the prompt when `mayOpenNow`, else holds it back; whether it opened.
    bool ask(bool mayOpenNow);
    void answer(const std::string& button);  // laterBtn, neverBtn or reviewBtn
    void close();
    // The player leaves the machine: an open prompt goes with it, and one held back is asked for
    // again by the next machine's first count-over.
    void machineLeft();

private:
    Main& shell_;
    vel::DisplayObject* page_ = nullptr;  // `ratePage` while it is open
    bool shownThisRun_ = false;
    bool pending_ = false;
};
