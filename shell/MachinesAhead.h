// The machine screens built ahead while the lobby shows, so that a tile's tap only adds a screen
// that already exists instead of loading its layout inside the tap. A screen built ahead is exactly
// the one a tap would build (its constructor reads nothing but the machine's definition and
// layout); it is set up when the shell adds it, as any other. Each is used once: the next visit to
// the lobby builds another in its place.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "engine/MachineHost.h"

class MachineScreen;
namespace vel {
class DisplayObject;
}

class MachinesAhead {
public:
    explicit MachinesAhead(MachineHost& host);
    ~MachinesAhead();

    // Queues one build a frame with time to spare, for each machine of `machines` that has none yet:
    // the ones opened last in this run first, then in the order given. The pieces belong to `lobby`:
    // those still waiting when it goes are dropped.
    void buildWhileShown(const vel::DisplayObject& lobby, std::vector<int> machines);
    // A machine is being opened: its screen built ahead, handed over (nullptr when there is none).
    std::unique_ptr<MachineScreen> take(int machineNumber);
    size_t built() const { return screens_.size(); }

private:
    void build(int machineNumber);
    MachineHost& host_;
    std::map<int, std::unique_ptr<MachineScreen>> screens_;
    std::vector<int> opened_;  // machines opened in this run, the last first
};
