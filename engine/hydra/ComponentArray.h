#pragma once
// Data that a component system keeps for each of its components in one packed array, so that its
// update sweeps memory in order instead of visiting the components one by one: a component object
// carries what every component has (its class, life, object and list links), which a system that
// walks thousands of them every step would drag through the caches for nothing.
//
// Each element belongs to one component. Removing an element moves the last one into its place
// and names the component whose element moved, so that the system can tell it its new index;
// until the first removal the elements stand in the order they were added.

#include <cstdint>
#include <vector>

namespace engine::hydra {

class Component;

template <class T>
class ComponentArray {
public:
    // The new element's index.
    std::uint32_t add(Component* component, const T& value = T{}) {
        m_values.push_back(value);
        m_components.push_back(component);
        return static_cast<std::uint32_t>(m_values.size() - 1);
    }

    // Removes the element at `index` (which must exist); returns the component whose element now
    // stands at `index`, or null when the removed one was the last.
    Component* remove(std::uint32_t index) {
        const std::size_t last = m_values.size() - 1;
        Component* moved = nullptr;
        if (index != last) {
            m_values[index] = std::move(m_values[last]);
            m_components[index] = m_components[last];
            moved = m_components[index];
        }
        m_values.pop_back();
        m_components.pop_back();
        return moved;
    }

    void reserve(std::size_t count) {
        m_values.reserve(count);
        m_components.reserve(count);
    }

    [[nodiscard]] T& operator[](std::uint32_t index) { return m_values[index]; }
    [[nodiscard]] const T& operator[](std::uint32_t index) const { return m_values[index]; }
    [[nodiscard]] Component* componentAt(std::uint32_t index) const { return m_components[index]; }
    [[nodiscard]] std::size_t size() const { return m_values.size(); }
    [[nodiscard]] bool empty() const { return m_values.empty(); }
    // Bytes held, spare capacity included.
    [[nodiscard]] std::size_t capacityBytes() const {
        using ComponentPointer = typename decltype(m_components)::value_type;
        return m_values.capacity() * sizeof(T) + m_components.capacity() * sizeof(ComponentPointer);
    }

    [[nodiscard]] T* begin() { return m_values.data(); }
    [[nodiscard]] T* end() { return m_values.data() + m_values.size(); }
    [[nodiscard]] const T* begin() const { return m_values.data(); }
    [[nodiscard]] const T* end() const { return m_values.data() + m_values.size(); }

private:
    std::vector<T> m_values;
    std::vector<Component*> m_components;
};

}  // namespace engine::hydra
