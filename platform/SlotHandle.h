// The handle of an entry in a pool whose slots are reused (timed events, tweens, frame callbacks): the
// slot's index and the slot's generation, which changes each time the slot is freed, so a handle kept
// after its entry ended matches nothing. 0 is no handle.
#pragma once
#include <cstdint>
#include <vector>

namespace vel::slot_handle {

constexpr uint64_t encode(uint32_t slot, uint32_t generation) {
    return (uint64_t(generation) << 32) | (uint64_t(slot) + 1);
}

// False for 0; otherwise the slot and the generation the handle was made with.
constexpr bool decode(uint64_t handle, uint32_t& slot, uint32_t& generation) {
    if (handle == 0) return false;
    slot = uint32_t((handle & 0xffffffffu) - 1);
    generation = uint32_t(handle >> 32);
    return true;
}

// A slot for a new entry: the last one freed, or a new one at the pool's end.
template <class Slot> uint32_t take(std::vector<Slot>& slots, std::vector<uint32_t>& freeSlots) {
    if (freeSlots.empty()) {
        slots.emplace_back();
        return uint32_t(slots.size() - 1);
    }
    const uint32_t slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
}

}  // namespace vel::slot_handle
