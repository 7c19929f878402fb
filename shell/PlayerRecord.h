// The player record "myScoresObject" as the shell reads and writes it: beside the credits and the
// progress the machines share (engine/PlayerCredits.h, engine/PlayerProgress.h), the starts of the
// app (totalOpen), the notification switch (notificationStatus), the moment of the next hourly bonus
// (lastPlayed), the rate prompt's answer (ratedStatus) and the stored sound setting (soundStatus),
// each under its stored key and type. A view over the record; it saves nothing itself (the caller
// saves at once, with whatever else belongs in the same save).
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/PlayerCredits.h"
#include "engine/PlayerProgress.h"
#include "platform/Ledger.h"
#include "platform/Value.h"

class PlayerRecord {
public:
    static constexpr const char* kName = "myScoresObject";
    static constexpr const char* kStartsKey = "totalOpen";
    static constexpr const char* kNotificationsKey = "notificationStatus";
    static constexpr const char* kNextBonusKey = "lastPlayed";
    static constexpr const char* kRatedKey = "ratedStatus";
    static constexpr const char* kSoundKey = "soundStatus";

    PlayerRecord(vel::Record& record, vel::Ledger* ledger) : record_(record), ledger_(ledger) {}

    PlayerCredits credits() const { return {record_, ledger_}; }         // the balance, journalled
    PlayerProgress progress() const { return PlayerProgress(record_); }  // the level and the diamonds

    // Starts of the app after the first: none stored before the first start's count.
    std::optional<double> startsAfterFirst() const { return record_.number(kStartsKey); }
    void countStart() {  // 0 at the first start, one more at every later one
        const auto starts = startsAfterFirst();
        record_.set(kStartsKey, starts ? *starts + 1 : 0.0);
    }

    // The notification switch: on while nothing is stored (a first-time player).
    bool notificationsOn() const { return record_.boolean(kNotificationsKey).value_or(true); }
    void setNotificationsOn(bool on) { record_.set(kNotificationsKey, on); }

    // The moment of the next hourly bonus; none before the first collect.
    std::optional<vel::DateTime> nextBonusAt() const { return record_.dateTime(kNextBonusKey); }
    void setNextBonusAt(vel::DateTime at) { record_.set(kNextBonusKey, at); }

    // The player chose never or review in the rate prompt: it is not offered again.
    bool rated() const { return record_.text(kRatedKey).value_or("") == kRated; }
    void markRated() { record_.set(kRatedKey, std::string(kRated)); }

    // The stored sound setting: "off" mutes the lobby; the program never writes it.
    bool soundStoredOff() const { return record_.text(kSoundKey).value_or("") == "off"; }

    // Brings a damaged record back to something the game can play on, before the start-up defaults
    // run; each change is logged. Whether anything changed (the caller saves).
    bool repair(const std::function<void(const std::string&)>& log);

private:
    static constexpr const char* kRated = "rated";
    vel::Record& record_;
    vel::Ledger* ledger_;
};
