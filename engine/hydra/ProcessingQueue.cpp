#include "engine/hydra/ProcessingQueue.h"

#include <algorithm>

#include "engine/hydra/Component.h"

namespace engine::hydra {

namespace {

// A component whose record's index does not fit in its 24 bits holds this instead.
constexpr std::uint32_t kSpilled = 0xFFFFFFU;
// Dead entries are swept out once there are this many and they outnumber the live ones.
constexpr std::size_t kSweepThreshold = 64;

struct LaterFirst {
    template <class E>
    bool operator()(const E& a, const E& b) const {
        return a.due != b.due ? a.due > b.due : a.placement > b.placement;
    }
};

}  // namespace

ProcessingQueue::ProcessingQueue() : m_records(1), m_buckets(kBuckets), m_chunks(1) {}

ProcessingQueue::~ProcessingQueue() = default;

// ---------------------------------------------------------------------------------------------
// Records

std::uint32_t ProcessingQueue::recordOf(const Component* component) const {
    std::uint32_t record = component->m_processing_slot;
    if (record == kSpilled) {
        const auto found = m_spilled.find(component);
        record = found == m_spilled.end() ? 0 : found->second;
    }
    // A component keeps the index after its request is gone; the record tells whether it is still
    // the component's.
    return record < m_records.size() && m_records[record].component == component ? record : 0;
}

void ProcessingQueue::noteRecord(Component* component, std::uint32_t record) {
    if (record < kSpilled) {
        component->m_processing_slot = record;
    } else {
        component->m_processing_slot = kSpilled;
        m_spilled[component] = record;
    }
}

std::uint32_t ProcessingQueue::newRecord() {
    if (m_free != 0) {
        const std::uint32_t record = m_free;
        m_free = m_records[record].nextFree;
        return record;
    }
    m_records.emplace_back();
    return static_cast<std::uint32_t>(m_records.size() - 1);
}

void ProcessingQueue::freeRecord(std::uint32_t record) {
    Record& r = m_records[record];
    if (record >= kSpilled) {
        m_spilled.erase(r.component);
    }
    r.component = nullptr;
    r.placement = kNoPlacement;
    r.nextFree = m_free;
    m_free = record;
    --m_live;
}

// ---------------------------------------------------------------------------------------------
// Placements

void ProcessingQueue::appendToBucket(const Entry& entry) {
    Bucket& bucket = m_buckets[entry.due % kBuckets];
    if (bucket.tail == 0 || m_chunks[bucket.tail].count == kChunkEntries) {
        std::uint32_t chunk = m_free_chunk;
        if (chunk != 0) {
            m_free_chunk = m_chunks[chunk].next;
        } else {
            chunk = static_cast<std::uint32_t>(m_chunks.size());
            m_chunks.emplace_back();
        }
        m_chunks[chunk].count = 0;
        m_chunks[chunk].next = 0;
        (bucket.tail == 0 ? bucket.head : m_chunks[bucket.tail].next) = chunk;
        bucket.tail = chunk;
    }
    Chunk& tail = m_chunks[bucket.tail];
    tail.entries[tail.count++] = entry;
}

void ProcessingQueue::place(std::uint32_t record) {
    Record& r = m_records[record];
    r.placement = ++m_last_placement;
    const Entry entry{r.due, record, r.placement};
    ++m_entries;
    if (r.due >= m_base && r.due - m_base < kBuckets) {
        r.inBucket = true;
        ++m_bucket_live;
        appendToBucket(entry);
        return;
    }
    r.inBucket = false;
    std::vector<Entry>& heap = r.due < m_base ? m_behind : m_ahead;
    heap.push_back(entry);
    std::push_heap(heap.begin(), heap.end(), LaterFirst());
}

void ProcessingQueue::unplace(Record& record) {
    if (record.inBucket) {
        --m_bucket_live;
    }
    record.placement = kNoPlacement;
    ++m_dead;
    if (m_dead >= kSweepThreshold && m_dead * 2 > m_entries) {
        sweepDead();
    }
}

void ProcessingQueue::sweepDead() {
    // Each bucket keeps its live entries in order, packed into its first chunks; every chunk but a
    // bucket's last is full, so the packing never overtakes the reading.
    for (Bucket& bucket : m_buckets) {
        std::uint32_t write = bucket.head;
        std::uint32_t written = 0;
        for (std::uint32_t read = bucket.head; read != 0; read = m_chunks[read].next) {
            for (std::uint32_t i = 0; i < m_chunks[read].count; ++i) {
                const Entry entry = m_chunks[read].entries[i];
                if (isLive(entry)) {
                    if (written == kChunkEntries) {
                        write = m_chunks[write].next;
                        written = 0;
                    }
                    m_chunks[write].entries[written++] = entry;
                }
            }
        }
        if (bucket.head == 0) {
            continue;
        }
        // The chunks after the last one written go back to the stock; all of them when nothing
        // was written.
        const bool empty = written == 0;
        std::uint32_t spare = empty ? bucket.head : m_chunks[write].next;
        if (!empty) {
            m_chunks[write].count = written;
            m_chunks[write].next = 0;
        }
        while (spare != 0) {
            const std::uint32_t next = m_chunks[spare].next;
            m_chunks[spare].next = m_free_chunk;
            m_free_chunk = spare;
            spare = next;
        }
        bucket = empty ? Bucket{} : Bucket{bucket.head, write};
    }
    const auto dead = [this](const Entry& e) { return !isLive(e); };
    for (std::vector<Entry>* const heap : {&m_ahead, &m_behind}) {
        heap->erase(std::remove_if(heap->begin(), heap->end(), dead), heap->end());
        std::make_heap(heap->begin(), heap->end(), LaterFirst());
    }
    m_entries -= m_dead;
    m_dead = 0;
}

// ---------------------------------------------------------------------------------------------
// The queue

void ProcessingQueue::request(Component* component, std::uint32_t dueFrame) {
    std::uint32_t record = recordOf(component);
    if (record == 0) {
        record = newRecord();
        m_records[record].component = component;
        noteRecord(component, record);
        ++m_live;
    } else {
        Record& r = m_records[record];
        if (r.due == dueFrame) {
            return;
        }
        // Taken out and put in again, so that it goes after the requests already in its new frame.
        unplace(r);
    }
    m_records[record].due = dueFrame;
    place(record);
}

void ProcessingQueue::cancel(const Component* component) {
    const std::uint32_t record = recordOf(component);
    if (record != 0) {
        unplace(m_records[record]);
        freeRecord(record);
    }
}

void ProcessingQueue::take(std::uint32_t record, std::vector<Component*>& out) {
    out.push_back(m_records[record].component);
    freeRecord(record);
}

void ProcessingQueue::admitAhead() {
    // Every frame ahead lies at or after m_base, so the difference does not wrap.
    while (!m_ahead.empty() && m_ahead.front().due - m_base < kBuckets) {
        const Entry top = m_ahead.front();
        std::pop_heap(m_ahead.begin(), m_ahead.end(), LaterFirst());
        m_ahead.pop_back();
        if (isLive(top)) {
            m_records[top.record].inBucket = true;
            ++m_bucket_live;
            appendToBucket(top);
        } else {
            --m_dead;
            --m_entries;
        }
    }
}

void ProcessingQueue::drainBucket(std::uint32_t frame, std::vector<Component*>& out) {
    Bucket& bucket = m_buckets[frame % kBuckets];
    std::uint32_t chunk = bucket.head;
    while (chunk != 0) {
        Chunk& c = m_chunks[chunk];
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const Entry& entry = c.entries[i];
            if (isLive(entry)) {
                take(entry.record, out);
                --m_bucket_live;
            } else {
                --m_dead;
            }
        }
        m_entries -= c.count;
        const std::uint32_t next = c.next;
        c.next = m_free_chunk;
        m_free_chunk = chunk;
        chunk = next;
    }
    bucket = {};
}

void ProcessingQueue::takeDue(std::uint32_t frame, std::vector<Component*>& out) {
    // Frames before the buckets' come first.
    while (!m_behind.empty() && m_behind.front().due <= frame) {
        const Entry top = m_behind.front();
        std::pop_heap(m_behind.begin(), m_behind.end(), LaterFirst());
        m_behind.pop_back();
        --m_entries;
        if (isLive(top)) {
            take(top.record, out);
        } else {
            --m_dead;
        }
    }
    if (frame < m_base) {
        return;
    }
    drainBucket(m_base, out);
    while (m_base != frame) {
        if (m_bucket_live == 0) {
            // Nothing live in the buckets: straight on to the frame asked for, or to the first
            // frame ahead when that comes earlier. Dead entries left behind are passed over later.
            m_base = m_ahead.empty() || m_ahead.front().due > frame ? frame : m_ahead.front().due;
        } else {
            ++m_base;
        }
        admitAhead();
        drainBucket(m_base, out);
    }
}

void ProcessingQueue::clear() {
    // Components keep their indexes; no record answers to them any more.
    m_records.assign(1, Record{});
    m_free = 0;
    m_spilled.clear();
    std::fill(m_buckets.begin(), m_buckets.end(), Bucket{});
    m_chunks.resize(1);
    m_free_chunk = 0;
    m_ahead.clear();
    m_behind.clear();
    m_bucket_live = 0;
    m_entries = 0;
    m_dead = 0;
    m_live = 0;
}

std::optional<std::uint32_t> ProcessingQueue::dueFrameOf(const Component* component) const {
    const std::uint32_t record = recordOf(component);
    if (record == 0) {
        return std::nullopt;
    }
    return m_records[record].due;
}

}  // namespace engine::hydra
