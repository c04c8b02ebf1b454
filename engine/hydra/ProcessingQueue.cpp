#include "engine/hydra/ProcessingQueue.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include "engine/hydra/Component.h"

namespace engine::hydra {

namespace {

struct Request {
    std::uint32_t due;
    std::int32_t id;
    Component* component;
};

// Keeps the nodes the container gives back and hands them out again. Only single nodes of the
// first size asked for are kept; bucket arrays and anything else go to the heap directly.
class NodeStock {
public:
    NodeStock() = default;
    NodeStock(const NodeStock&) = delete;
    NodeStock& operator=(const NodeStock&) = delete;
    ~NodeStock() {
        for (void* const node : m_free) {
            ::operator delete(node);
        }
    }

    void* take(std::size_t bytes) {
        if (m_node_bytes == 0) {
            m_node_bytes = bytes;
        }
        if (bytes == m_node_bytes && !m_free.empty()) {
            void* const node = m_free.back();
            m_free.pop_back();
            return node;
        }
        return ::operator new(bytes);
    }

    void give(void* node, std::size_t bytes) {
        if (bytes == m_node_bytes) {
            m_free.push_back(node);
        } else {
            ::operator delete(node);
        }
    }

private:
    std::size_t m_node_bytes = 0;
    std::vector<void*> m_free;
};

template <class T>
class RecyclingAllocator {
public:
    using value_type = T;

    explicit RecyclingAllocator(NodeStock* stock) : m_stock(stock) {}
    // Implicit, as the container rebinds its allocator by conversion.
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>& other)  // NOLINT(google-explicit-constructor)
        : m_stock(other.stock()) {}

    // T is whatever the container rebinds to, pointers included (its bucket arrays).
    static constexpr std::size_t kBytes = sizeof(T);  // NOLINT(bugprone-sizeof-expression)

    T* allocate(std::size_t n) {
        return static_cast<T*>(n == 1 ? m_stock->take(kBytes) : ::operator new(n* kBytes));
    }
    void deallocate(T* p, std::size_t n) {
        if (n == 1) {
            m_stock->give(p, kBytes);
        } else {
            ::operator delete(p);
        }
    }

    [[nodiscard]] NodeStock* stock() const { return m_stock; }
    template <class U>
    [[nodiscard]] bool operator==(const RecyclingAllocator<U>& other) const {
        return m_stock == other.stock();
    }

private:
    NodeStock* m_stock;
};

namespace mi = boost::multi_index;

struct ByDue {};
struct ById {};

// An ordered index of equal keys inserts each new element after the others, so the requests of one
// frame stay in the order they were made.
using Requests = mi::multi_index_container<
    Request,
    mi::indexed_by<mi::ordered_non_unique<mi::tag<ByDue>, mi::member<Request, std::uint32_t, &Request::due>>,
                   mi::hashed_unique<mi::tag<ById>, mi::member<Request, std::int32_t, &Request::id>>>,
    RecyclingAllocator<Request>>;

}  // namespace

struct ProcessingQueue::Impl {
    // Declared first: the container gives its nodes back to it when it goes.
    NodeStock stock;
    Requests requests{Requests::ctor_args_list(), RecyclingAllocator<Request>(&stock)};
};

ProcessingQueue::ProcessingQueue() : m_impl(std::make_unique<Impl>()) {}

ProcessingQueue::~ProcessingQueue() = default;

void ProcessingQueue::request(Component* component, std::uint32_t dueFrame) {
    auto& byId = m_impl->requests.get<ById>();
    const auto found = byId.find(component->id());
    if (found != byId.end()) {
        if (found->due == dueFrame) {
            return;
        }
        // Taken out and put in again, so that it goes after the requests already in its new frame.
        byId.erase(found);
    }
    byId.insert(Request{dueFrame, component->id(), component});
}

void ProcessingQueue::cancel(const Component* component) {
    m_impl->requests.get<ById>().erase(component->id());
}

void ProcessingQueue::takeDue(std::uint32_t frame, std::vector<Component*>& out) {
    auto& byDue = m_impl->requests.get<ByDue>();
    const auto end = byDue.upper_bound(frame);
    for (auto it = byDue.begin(); it != end; ++it) {
        out.push_back(it->component);
    }
    byDue.erase(byDue.begin(), end);
}

void ProcessingQueue::clear() {
    m_impl->requests.clear();
}

std::optional<std::uint32_t> ProcessingQueue::dueFrameOf(const Component* component) const {
    const auto& byId = m_impl->requests.get<ById>();
    const auto found = byId.find(component->id());
    if (found == byId.end()) {
        return std::nullopt;
    }
    return found->due;
}

std::size_t ProcessingQueue::size() const {
    return m_impl->requests.size();
}

}  // namespace engine::hydra
