#pragma once
// A set of listeners held without ownership, safe to change while it calls them: a listener added
// during a firing is called from the next firing on, one removed during a firing is not called after
// its removal, and nested firings apply the pending changes only when the outermost one ends. Each
// listener is in the set at most once. A listener removes itself before it goes (ScopedDelegate does
// that for it). One thread.

#include <algorithm>
#include <vector>

namespace shell {

template <class Delegate>
class KRDelegateSet {
public:
    [[nodiscard]] int count() const { return static_cast<int>(m_delegates.size()); }
    [[nodiscard]] bool contains(const Delegate* delegate) const { return has(m_delegates, delegate); }

    void addDelegate(Delegate* delegate) {
        if (delegate == nullptr) {
            return;
        }
        if (m_fire_count == 0) {
            if (!has(m_delegates, delegate)) {
                m_delegates.push_back(delegate);
            }
            return;
        }
        erase(m_to_remove, delegate);
        if (!has(m_to_add, delegate) && !has(m_delegates, delegate)) {
            m_to_add.push_back(delegate);
        }
    }

    void removeDelegate(Delegate* delegate) {
        if (has(m_delegates, delegate)) {
            if (m_fire_count == 0) {
                erase(m_delegates, delegate);
            } else if (!has(m_to_remove, delegate)) {
                m_to_remove.push_back(delegate);
            }
        }
        // A pending addition is cancelled.
        erase(m_to_add, delegate);
    }

    void removeAllDelegates() {
        if (m_fire_count == 0) {
            m_delegates.clear();
            return;
        }
        for (Delegate* delegate : m_delegates) {
            if (!has(m_to_remove, delegate)) {
                m_to_remove.push_back(delegate);
            }
        }
    }

    // Calls `call` with every listener not removed meanwhile, in the order they were added.
    template <class Call>
    void fire(Call&& call) {
        ++m_fire_count;
        // Indexes, not iterators: nothing is added to or erased from m_delegates while firing.
        for (std::size_t i = 0; i < m_delegates.size(); ++i) {
            Delegate* const delegate = m_delegates[i];
            if (!has(m_to_remove, delegate)) {
                call(*delegate);
            }
        }
        if (--m_fire_count == 0) {
            for (Delegate* delegate : m_to_remove) {
                erase(m_delegates, delegate);
            }
            m_to_remove.clear();
            for (Delegate* delegate : m_to_add) {
                if (!has(m_delegates, delegate)) {
                    m_delegates.push_back(delegate);
                }
            }
            m_to_add.clear();
        }
    }

private:
    static bool has(const std::vector<Delegate*>& list, const Delegate* delegate) {
        return std::find(list.begin(), list.end(), delegate) != list.end();
    }
    static void erase(std::vector<Delegate*>& list, const Delegate* delegate) {
        list.erase(std::remove(list.begin(), list.end(), delegate), list.end());
    }

    std::vector<Delegate*> m_delegates;
    std::vector<Delegate*> m_to_add;
    std::vector<Delegate*> m_to_remove;
    int m_fire_count = 0;
};

// Registers a listener for as long as it lives.
template <class Delegate>
class ScopedDelegate {
public:
    ScopedDelegate(KRDelegateSet<Delegate>& set, Delegate* delegate) : m_set(set), m_delegate(delegate) {
        m_set.addDelegate(m_delegate);
    }
    ScopedDelegate(const ScopedDelegate&) = delete;
    ScopedDelegate& operator=(const ScopedDelegate&) = delete;
    ~ScopedDelegate() { m_set.removeDelegate(m_delegate); }

private:
    KRDelegateSet<Delegate>& m_set;
    Delegate* m_delegate;
};

}  // namespace shell
