#pragma once
// The base of the messages sent to game objects and their components. Messages belong to their
// sender, usually on its stack; the dispatcher neither copies nor keeps them. A message's class index
// is its class id less Message's: the routing table is laid out by it.

#include <cstdint>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine::hydra {

// Scripts are handed the messages they receive; one kept past its delivery reads as destroyed once
// the message is gone.
class Message : public class_base, public LifeTracked {
    KR_CLASS(Message, class_base)

    Message() = default;
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    ~Message() override = default;

    [[nodiscard]] std::int32_t classIndex() const { return classInfo().m_id - staticClassInfo().m_id; }
};

}  // namespace engine::hydra
