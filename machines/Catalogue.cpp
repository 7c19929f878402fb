#include "machines/Machines.h"

namespace vel {

std::span<const MachineDefinition* const> allMachines() {
    static const MachineDefinition* const all[] = {
        &machineOne, &machineTwo, &machineThree, &machineFour, &machineFive,
        &machineSix, &machineSeven, &machineEight, &machineNine, &machineTen,
    };
    return all;
}

} // namespace vel
