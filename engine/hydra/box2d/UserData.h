#pragma once
// Box2D keeps one pointer-sized integer of user data per body, fixture and joint. Bodies and joints
// keep the address of their record there (fixtures their collider's tag), and this is the one place
// that turns it back into the record.

#include <cstdint>

namespace engine::hydra::box2d::detail {

template <class Record>
[[nodiscard]] Record* recordFromUserData(std::uintptr_t pointer) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the integer is the record's own address.
    return reinterpret_cast<Record*>(pointer);
}

template <class Record>
[[nodiscard]] std::uintptr_t userDataOf(const Record* record) {
    return reinterpret_cast<std::uintptr_t>(record);
}

}  // namespace engine::hydra::box2d::detail
