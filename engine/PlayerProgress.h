// The player's progress in the player record "myScoresObject": the level and the diamonds gathered
// towards the next one, under their stored keys. A view over the record; it saves nothing itself
// (the caller saves at once, with whatever else belongs in the same save).
#pragma once
#include <optional>

#include "platform/Value.h"

class PlayerProgress {
public:
    static constexpr const char* kLevelKey = "levelNumber";
    static constexpr const char* kDiamondKey = "diamond";

    explicit PlayerProgress(vel::Record& record) : record_(record) {}

    double level() const { return storedLevel().value_or(1); }  // level 1 until one is stored
    std::optional<double> storedLevel() const { return record_.number(kLevelKey); }
    bool hasLevel() const { return record_.has(kLevelKey); }
    void setLevel(double level) { record_.set(kLevelKey, level); }

    double diamonds() const { return storedDiamonds().value_or(0); }
    std::optional<double> storedDiamonds() const { return record_.number(kDiamondKey); }
    void setDiamonds(double diamonds) { record_.set(kDiamondKey, diamonds); }

private:
    vel::Record& record_;
};
