/*
 * Keeps a store of finished machine screens, filled by idle callbacks while the lobby shows and
 * emptied one at a time as machines are opened. Opening also records the machine as the latest,
 * and that order decides which screens are queued first on the next visit.
 */
#include "shell/MachinesAhead.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/MachineScreen.h"
#include "platform/Runtime.h"

MachinesAhead::MachinesAhead(MachineHost& host) : host_(host) {}

// Defined here because destroying the map's unique_ptrs needs the complete MachineScreen type,
// which the header only declares.
MachinesAhead::~MachinesAhead() = default;

void MachinesAhead::buildWhileShown(const vel::DisplayObject& lobby, std::vector<int> machines) {
    // A machine not opened yet gets the list's length and so sorts last: with opened_ {4, 2},
    // machines {1, 2, 3, 4} become 4, 2, 1, 3.
    auto recency = [this](int n) { return std::find(opened_.begin(), opened_.end(), n) - opened_.begin(); };
    std::stable_sort(machines.begin(), machines.end(), [&](int a, int b) { return recency(a) < recency(b); });
    for (int n : machines)
        if (!screens_.count(n)) host_.hostRuntime().whenIdle(lobby, [this, n] { build(n); });
}

void MachinesAhead::build(int machineNumber) {
    // Checked again because the screen may have been built between queueing and this call.
    if (screens_.count(machineNumber)) return;
    vel::Runtime& rt = host_.hostRuntime();
    std::unique_ptr<MachineScreen> screen;
    try {
        screen = makeMachineScreen(host_, machineNumber);
    } catch (const std::exception& e) {
        // The tap builds it again and reports what fails then; nothing is kept.
        if (auto* log = rt.services().log)
            log->line("machine " + std::to_string(machineNumber) + " built ahead: " + e.what());
        return;
    }
    if (!screen) return;
    // The page loads the pictures it will draw first.
    rt.prepareDrawing(*screen);
    screens_.emplace(machineNumber, std::move(screen));
}

std::unique_ptr<MachineScreen> MachinesAhead::take(int machineNumber) {
    // Removing the old entry first keeps each machine in the list once.
    std::erase(opened_, machineNumber);
    opened_.insert(opened_.begin(), machineNumber);
    auto it = screens_.find(machineNumber);
    if (it == screens_.end()) return nullptr;
    std::unique_ptr<MachineScreen> screen = std::move(it->second);
    screens_.erase(it);
    return screen;
}
