#pragma once
// The base of the messages sent to game objects and their components. Messages belong to their
// sender, usually on its stack; the dispatcher neither copies nor keeps them. A message's class index
// is its class id less Message's: the routing table is laid out by it.

#include <cstdint>

#include "engine/core/casting/ClassInfo.h"

namespace engine::hydra {

class Message : public class_base {
    KR_CLASS(Message, class_base)

    Message() = default;
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    ~Message() override = default;

    [[nodiscard]] std::int32_t classIndex() const { return classInfo().m_id - staticClassInfo().m_id; }
};

}  // namespace engine::hydra
