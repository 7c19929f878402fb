// The music: a quiet loop for the lobby (lobbyMusic) and one for the machines (machineMusic), played
// under the sounds through the same global volume, so the sound switch silences it too. The music
// switch in settings turns it off and on; unlike the sound switch it is kept, in a record of its
// own ("velmoraSettings", key "music": "on" or "off"), so the player record keeps only its own keys.
#pragma once
#include <memory>
#include <string>

#include "platform/Runtime.h"
#include "platform/Timer.h"
#include "platform/Value.h"

class musicPlayer {
public:
    static constexpr const char* kRecordName = "velmoraSettings";
    // A track that could not start (its file not listed yet, not fetched) is tried again this often.
    static constexpr double kRetryMs = 3000;

    explicit musicPlayer(vel::Runtime& rt);
    ~musicPlayer();
    bool on() const { return on_; }
    // Plays `track` on a loop (the one playing goes on when it is the same); "" plays nothing.
    void play(const std::string& track);
    // Turns the music off (stopping it) or on (playing the last asked-for track), and stores it.
    void setOn(bool on);
    const std::string& track() const { return track_; }

private:
    vel::Runtime& rt_;
    vel::Record settings_;
    bool on_ = true;
    std::string track_;    // the track the screen asked for
    std::string playing_;  // the track playing now ("" for none)
    std::shared_ptr<vel::SoundChannel> channel_;
    vel::Timer retry_;
    void stop();
};
