// The leaderboard flow: each opening posts the player's balance and level to the leaderboard server,
// then shows its all-time page in a web view over the `loading` backdrop, with a close button.
// Closing alternately requests and shows an interstitial.
#pragma once
#include <functional>
#include <string>

class Main;
namespace vel {
class DisplayObject;
}

class LeaderBoard {
public:
    explicit LeaderBoard(Main& shell) : shell_(shell) {}

    bool isOpen() const { return open_; }
    void open();   // posts the score, then shows the page; nothing while it is open
    void close();  // nothing unless it is open
    // The score post; `answered` runs when the server answered or failed.
    void submitScore(std::function<void()> answered = nullptr);
    // Puts the backdrop and the close button back on top of the shell's other children.
    void bringToFront();

private:
    void showPage();  // the web view, once the post is answered
    double balance() const;
    Main& shell_;
    bool open_ = false;
    bool showsAdNext_ = false;                   // closings alternate: request an interstitial, then show it
    vel::DisplayObject* backdrop_ = nullptr;     // `loading`
    vel::DisplayObject* closeButton_ = nullptr;  // `closeButtonBtn`
    bool webViewShown_ = false;                  // the web view is up
    int openings_ = 0;                           // the page belongs to the latest opening only
};
