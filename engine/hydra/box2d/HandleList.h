#pragma once
// The live handles of one body or joint record, linked through the handles themselves: a handle links
// itself when it is made or copied from a record's handle and unlinks when it goes or is reassigned,
// so keeping a handle costs no allocation and letting one go costs no search. When the body or joint
// goes away, the record empties every handle on its list, so that nothing that kept one can reach
// the freed record.

#include <cstdint>

namespace engine::hydra::box2d::detail {

// A copy is not linked: a handle links itself into its record's list.
struct HandleLink {
    HandleLink() = default;
    HandleLink(const HandleLink& /*other*/) {}
    HandleLink& operator=(const HandleLink&) = delete;
    ~HandleLink() = default;

    [[nodiscard]] bool linked() const { return m_next != nullptr; }

    HandleLink* m_prev = nullptr;
    HandleLink* m_next = nullptr;
};

// Circular around a sentinel inside the record, which never moves while handles are listed.
class HandleList {
public:
    HandleList() {
        m_head.m_prev = &m_head;
        m_head.m_next = &m_head;
    }
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;
    ~HandleList() = default;

    void link(HandleLink& link) {
        link.m_prev = m_head.m_prev;
        link.m_next = &m_head;
        m_head.m_prev->m_next = &link;
        m_head.m_prev = &link;
    }

    static void unlink(HandleLink& link) {
        if (!link.linked()) {
            return;
        }
        link.m_prev->m_next = link.m_next;
        link.m_next->m_prev = link.m_prev;
        link.m_prev = nullptr;
        link.m_next = nullptr;
    }

    // Unlinks every handle and lets `forget` empty it.
    template <class Forget>
    void clear(const Forget& forget) {
        while (m_head.m_next != &m_head) {
            HandleLink* const link = m_head.m_next;
            unlink(*link);
            forget(*link);
        }
    }

    [[nodiscard]] bool empty() const { return m_head.m_next == &m_head; }
    [[nodiscard]] std::int32_t size() const {
        std::int32_t count = 0;
        for (const HandleLink* link = m_head.m_next; link != &m_head; link = link->m_next) {
            ++count;
        }
        return count;
    }

private:
    HandleLink m_head;
};

}  // namespace engine::hydra::box2d::detail
