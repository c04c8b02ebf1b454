#pragma once
// A component system's records in creation order, for walks that look ahead without chasing a
// list's links. Each record knows its place (`order`); a removed one leaves a null until compact()
// closes the gaps, which moves places, so nothing compacts under a walk.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::hydra {

template <class Record>
class CreationOrder {
public:
    void add(Record* record) {
        record->order = static_cast<std::uint32_t>(m_records.size());
        m_records.push_back(record);
    }

    // Leaves a gap where `record` stood; false (and nothing changes) when its place holds another.
    bool remove(const Record* record) {
        if (record->order >= m_records.size() || m_records[record->order] != record) {
            return false;
        }
        m_records[record->order] = nullptr;
        ++m_vacant;
        return true;
    }

    void compact() {
        std::size_t kept = 0;
        for (Record* const record : m_records) {
            if (record != nullptr) {
                record->order = static_cast<std::uint32_t>(kept);
                m_records[kept++] = record;
            }
        }
        m_records.resize(kept);
        m_vacant = 0;
    }

    // Compacts when a quarter or more of the places are gaps: before a walk.
    void compactIfSparse() {
        if (m_vacant > 0 && m_vacant * 4 >= m_records.size()) {
            compact();
        }
    }
    // Compacts when most places are gaps: bounds the array while no walk comes (a paused world that
    // keeps making and freeing components).
    void compactIfMostlyGaps() {
        if (m_vacant * 2 > m_records.size()) {
            compact();
        }
    }

    [[nodiscard]] std::size_t size() const { return m_records.size(); }
    // The record at `index`, null for a gap or past the end.
    [[nodiscard]] Record* at(std::size_t index) const {
        return index < m_records.size() ? m_records[index] : nullptr;
    }
    [[nodiscard]] Record* operator[](std::size_t index) const { return m_records[index]; }

private:
    std::vector<Record*> m_records;
    std::size_t m_vacant = 0;
};

}  // namespace engine::hydra
