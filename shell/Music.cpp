/*
 * Remembers the requested track apart from the one playing, so the switch and the retry timer can
 * both restart it through play().
 */
#include "shell/Music.h"

musicPlayer::musicPlayer(vel::Runtime& rt) : rt_(rt), retry_(rt, kRetryMs) {
    retry_.onTimer = [this] {
        if (on_ && !track_.empty() && !(channel_ && channel_->playing())) play(track_);
    };
    retry_.start();
    const auto& s = rt.services();
    settings_ = s.store ? s.store->open(kRecordName) : vel::Record(nullptr, kRecordName);
    // Anything but "off" (absent, damaged) is on.
    on_ = settings_.text("music").value_or("on") != "off";
}

musicPlayer::~musicPlayer() { stop(); }

void musicPlayer::stop() {
    if (channel_) channel_->stop();
    channel_.reset();
    playing_.clear();
}

void musicPlayer::play(const std::string& track) {
    track_ = track;
    if (!on_ || track.empty()) {
        stop();
        return;
    }
    // A track of the same name whose channel has ended falls through and starts afresh.
    if (track == playing_ && channel_ && channel_->playing()) return;
    stop();
    if (auto* audio = rt_.services().audio) {
        channel_ = audio->play(track, -1);
        if (channel_) playing_ = track;
    }
}

void musicPlayer::setOn(bool on) {
    on_ = on;
    settings_.set("music", std::string(on ? "on" : "off"));
    settings_.save();
    // on_ is already updated, so play() stops the channel for off, while track_ survives for the
    // next on.
    play(track_);
}
