#pragma once
// One message handler of a component class, as the class's registerMessageHandlers appends it:
//
//     static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
//         out.push_back(MessageHandlerEntry::make<Mover, &Mover::onTeleported>());
//     }
//
// A handler is a member function of the receiver class (or of a base of it) taking the message by
// reference or pointer. It returns nothing, or a bool or int that is nonzero when the dispatch must
// stop after it.

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace engine::hydra {

class Component;
class Message;

namespace detail {

template <class T>
struct MessageHandlerTraits;

template <class C, class R, class M>
struct MessageHandlerTraits<R (C::*)(M&)> {
    using Class = C;
    using Result = R;
    using MessageType = std::remove_const_t<M>;
    static constexpr bool byPointer = false;
};
template <class C, class R, class M>
struct MessageHandlerTraits<R (C::*)(M*)> : MessageHandlerTraits<R (C::*)(M&)> {
    static constexpr bool byPointer = true;
};

}  // namespace detail

struct MessageHandlerEntry {
    using Invoker = int (*)(Component* receiver, Message* message);

    std::int32_t receiverClassId = 0;
    std::int32_t messageClassId = 0;
    // The handler's pointer-to-member, as bytes: only compared, to tell whether a class registers a
    // handler that it also inherits (an override of a virtual handler has the same bytes).
    std::array<std::uintptr_t, 2> member{};
    Invoker invoker = nullptr;

    [[nodiscard]] bool sameMember(const MessageHandlerEntry& other) const { return member == other.member; }

    // Class ids are read at the call, so entries are made once the class registry is numbered (the
    // routing table calls registerMessageHandlers when it is built).
    template <class Receiver, auto Handler>
    [[nodiscard]] static MessageHandlerEntry make() {
        using Traits = detail::MessageHandlerTraits<decltype(Handler)>;
        using HandledMessage = typename Traits::MessageType;
        static_assert(std::is_base_of_v<typename Traits::Class, Receiver>,
                      "the handler must be a member of the receiver class or of one of its bases");
        static_assert(sizeof(Handler) <= sizeof(std::array<std::uintptr_t, 2>));
        MessageHandlerEntry entry;
        entry.receiverClassId = Receiver::staticClassInfo().m_id;
        entry.messageClassId = HandledMessage::staticClassInfo().m_id;
        const auto handler = Handler;
        std::memcpy(entry.member.data(), &handler, sizeof handler);
        entry.invoker = &invoke<Handler>;
        return entry;
    }

private:
    template <auto Handler>
    static int invoke(Component* receiver, Message* message) {
        using Traits = detail::MessageHandlerTraits<decltype(Handler)>;
        using Class = typename Traits::Class;
        using Concrete = typename Traits::MessageType;
        auto* const self = static_cast<Class*>(receiver);
        auto* const concrete = static_cast<Concrete*>(message);
        if constexpr (std::is_void_v<typename Traits::Result>) {
            if constexpr (Traits::byPointer) {
                (self->*Handler)(concrete);
            } else {
                (self->*Handler)(*concrete);
            }
            return 0;
        } else if constexpr (Traits::byPointer) {
            return (self->*Handler)(concrete) ? 1 : 0;
        } else {
            return (self->*Handler)(*concrete) ? 1 : 0;
        }
    }
};

}  // namespace engine::hydra
