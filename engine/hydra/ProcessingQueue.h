#pragma once
// The world's queue of processing requests: at most one request per component, each for a fixed
// step (its due frame). Requests are found by component id and taken by due frame without scanning;
// requests due in the same frame come out in the order they were made, a request moved to another
// frame counting as made anew (one asked for again in the same frame keeps its place). Nodes are recycled, so
// a world whose number of requests stays bounded allocates nothing once it has run for a while.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace engine::hydra {

class Component;

class ProcessingQueue {
public:
    ProcessingQueue();
    ProcessingQueue(const ProcessingQueue&) = delete;
    ProcessingQueue& operator=(const ProcessingQueue&) = delete;
    ~ProcessingQueue();

    // Queues a request of `component` for `dueFrame`, replacing the one it has.
    void request(Component* component, std::uint32_t dueFrame);
    // Drops the component's request; nothing when it has none.
    void cancel(const Component* component);
    // Appends to `out` every component whose request is due at or before `frame`, in order of due
    // frame, and drops their requests.
    void takeDue(std::uint32_t frame, std::vector<Component*>& out);
    void clear();

    [[nodiscard]] std::optional<std::uint32_t> dueFrameOf(const Component* component) const;
    [[nodiscard]] std::size_t size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace engine::hydra
