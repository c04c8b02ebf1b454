#pragma once
// The children of a container task: an ordered list of owned tasks whose first entry lives inside
// the list itself and the rest in a vector. Most containers hold one child (a loop around one
// tween, a root sequence around one loop), so a walk down a running tree reads the child's
// address from the container it has in hand instead of from a block of its own.
//
// The subset of std::vector that the containers use: size, indexing, iteration in order, append
// and clear (which deletes the children first to last, as the vector does).

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "engine/hydra/Task.h"

namespace engine::hydra {

class TaskChildList {
public:
    template <class List, class Entry>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::unique_ptr<Task>;
        using difference_type = std::ptrdiff_t;
        using pointer = Entry*;
        using reference = Entry&;

        Iterator() = default;
        Iterator(List* list, std::size_t index) : m_list(list), m_index(index) {}
        reference operator*() const { return (*m_list)[m_index]; }
        pointer operator->() const { return &(*m_list)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        List* m_list = nullptr;
        std::size_t m_index = 0;
    };
    using iterator = Iterator<TaskChildList, std::unique_ptr<Task>>;
    using const_iterator = Iterator<const TaskChildList, const std::unique_ptr<Task>>;

    TaskChildList() = default;
    TaskChildList(const TaskChildList&) = delete;
    TaskChildList& operator=(const TaskChildList&) = delete;
    // First to last, as a vector's.
    ~TaskChildList() { clear(); }

    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] std::unique_ptr<Task>& operator[](std::size_t index) {
        return index == 0 ? m_first : m_rest[index - 1];
    }
    [[nodiscard]] const std::unique_ptr<Task>& operator[](std::size_t index) const {
        return index == 0 ? m_first : m_rest[index - 1];
    }
    [[nodiscard]] iterator begin() { return {this, 0}; }
    [[nodiscard]] iterator end() { return {this, m_size}; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, m_size}; }

    void push_back(std::unique_ptr<Task> task) {
        if (m_size == 0) {
            m_first = std::move(task);
        } else {
            m_rest.push_back(std::move(task));
        }
        ++m_size;
    }
    // Deletes the children, first to last, and empties the list.
    void clear() {
        m_first.reset();
        m_rest.clear();
        m_size = 0;
    }

private:
    std::unique_ptr<Task> m_first;
    std::vector<std::unique_ptr<Task>> m_rest;
    std::size_t m_size = 0;
};

}  // namespace engine::hydra
