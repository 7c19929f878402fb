/*
 * Plays sounds through the page and gives the game a channel object for each. The map holds only
 * weak references, keyed by the id the page sends back when a sound ends, so the game alone
 * decides how long a channel lives.
 */
#include <algorithm>
#include <memory>

#include "Host.h"
#include "WebServices.h"

namespace vel {

class WebAudio::Channel final : public SoundChannel {
public:
    // A channel nobody holds any more keeps playing on the page; only its completion is lost.
    explicit Channel(int id) : id_(id) {}
    void stop() override {
        if (!playing_) return;
        playing_ = false;
        host::stopSound(id_);
    }
    bool playing() const override { return playing_; }
    void ended() {
        if (!playing_) return;
        playing_ = false;
        if (onComplete) onComplete();
    }
    void halt() { playing_ = false; }

private:
    int id_;
    bool playing_ = true;
};

std::shared_ptr<SoundChannel> WebAudio::play(const std::string& name, int loops) {
    int id = nextId_++;
    if (!host::playSound(id, name, loops)) return nullptr;
    auto ch = std::make_shared<Channel>(id);
    channels_[id] = ch;
    return ch;
}

void WebAudio::stopAll() {
    host::stopAllSounds();
    // The channels are only marked as stopped; halt does not run onComplete.
    for (auto& [id, weak] : channels_)
        if (auto ch = weak.lock()) ch->halt();
    channels_.clear();
}

void WebAudio::setVolume(double v) {
    volume_ = std::clamp(v, 0.0, 1.0);
    host::setVolume(volume_);
}

void WebAudio::deliverEnded(int id) {
    auto it = channels_.find(id);
    if (it == channels_.end()) return;
    auto ch = it->second.lock();
    // Erased before ended runs, because its handler may start another sound and change the map; ch
    // keeps the channel alive meanwhile.
    channels_.erase(it);
    if (ch) ch->ended();
}

}  // namespace vel
