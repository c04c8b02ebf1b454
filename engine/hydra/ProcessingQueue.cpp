#include "engine/hydra/ProcessingQueue.h"

#include <algorithm>

namespace engine::hydra {

namespace {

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

std::uint32_t ProcessingQueue::spilledRecordOf(const Component* component) const {
    const auto found = m_spilled.find(component);
    return found == m_spilled.end() ? 0 : found->second;
}

std::uint32_t ProcessingQueue::addRecord() {
    m_records.emplace_back();
    return m_record_count++;
}

void ProcessingQueue::spill(Component* component, std::uint32_t record) {
    component->m_processing_slot = kSpilled;
    m_spilled[component] = record;
}

// ---------------------------------------------------------------------------------------------
// Placements

void ProcessingQueue::addChunk(Bucket& bucket) {
    std::uint32_t chunk = m_free_chunk;
    if (chunk != 0) {
        m_free_chunk = m_chunks[chunk].next;
    } else {
        chunk = static_cast<std::uint32_t>(m_chunks.size());
        m_chunks.emplace_back();
    }
    m_chunks[chunk].next = 0;
    (bucket.tail == 0 ? bucket.head : m_chunks[bucket.tail].next) = chunk;
    bucket.tail = chunk;
    bucket.tailCount = 0;
}

void ProcessingQueue::placeWaiting(std::uint32_t record) {
    const Record& r = m_records[record];
    std::vector<Entry>& heap = r.due < m_base ? m_behind : m_ahead;
    heap.push_back({r.due, record, r.placement});
    std::push_heap(heap.begin(), heap.end(), LaterFirst());
}

void ProcessingQueue::unplace(std::uint32_t record) {
    Record& r = m_records[record];
    if (inBuckets(r.due)) {
        --m_bucket_live;
    }
    r.placement = kNoPlacement;
    --m_live;
    ++m_dead;
    if (m_dead >= kSweepThreshold && m_dead > m_live) {
        sweepDead();
    }
}

void ProcessingQueue::sweepDead() {
    // Each bucket keeps its live entries in order, packed into its first chunks; the packing never
    // overtakes the reading.
    for (Bucket& bucket : m_buckets) {
        if (bucket.head == 0) {
            continue;
        }
        std::uint32_t write = bucket.head;
        std::uint32_t written = 0;
        for (std::uint32_t read = bucket.head; read != 0; read = m_chunks[read].next) {
            const std::uint32_t count = read == bucket.tail ? bucket.tailCount : kChunkEntries;
            for (std::uint32_t i = 0; i < count; ++i) {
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
        // The chunks after the last one written go back to the stock; all of them when nothing
        // was written.
        const bool empty = written == 0;
        std::uint32_t spare = empty ? bucket.head : m_chunks[write].next;
        if (!empty) {
            m_chunks[write].next = 0;
        }
        while (spare != 0) {
            const std::uint32_t next = m_chunks[spare].next;
            m_chunks[spare].next = m_free_chunk;
            m_free_chunk = spare;
            spare = next;
        }
        bucket = empty ? Bucket{} : Bucket{bucket.head, write, written};
    }
    const auto dead = [this](const Entry& e) { return !isLive(e); };
    for (std::vector<Entry>* const heap : {&m_ahead, &m_behind}) {
        heap->erase(std::remove_if(heap->begin(), heap->end(), dead), heap->end());
        std::make_heap(heap->begin(), heap->end(), LaterFirst());
    }
    m_dead = 0;
}

// ---------------------------------------------------------------------------------------------
// The queue

void ProcessingQueue::requestAny(Component* component, std::uint32_t dueFrame) {
    std::uint32_t record = recordOf(component);
    if (record == 0) {
        record = newRecord(component);
    } else if (m_records[record].placement != kNoPlacement) {
        if (m_records[record].due == dueFrame) {
            return;
        }
        // Taken out and put in again, so that it goes after the requests already in its new frame.
        unplace(record);
    }
    m_records[record].due = dueFrame;
    place(record);
}

void ProcessingQueue::cancel(const Component* component) {
    const std::uint32_t record = recordOf(component);
    if (record != 0) {
        if (m_records[record].placement != kNoPlacement) {
            unplace(record);
        }
        freeRecord(record);
    }
}

void ProcessingQueue::admitAhead() {
    // Every frame ahead lies at or after m_base, so the difference does not wrap.
    while (!m_ahead.empty() && m_ahead.front().due - m_base < kBuckets) {
        const Entry top = m_ahead.front();
        std::pop_heap(m_ahead.begin(), m_ahead.end(), LaterFirst());
        m_ahead.pop_back();
        if (isLive(top)) {
            ++m_bucket_live;
            appendToBucket(top);
        } else {
            --m_dead;
        }
    }
}

void ProcessingQueue::drainBucket(std::uint32_t frame, std::vector<Component*>& out) {
    Bucket& bucket = m_buckets[frame % kBuckets];
    std::uint32_t chunk = bucket.head;
    while (chunk != 0) {
        Chunk& c = m_chunks[chunk];
        const std::uint32_t count = chunk == bucket.tail ? bucket.tailCount : kChunkEntries;
        // Records are found in the order requests came, scattered over the array: theirs are
        // asked for a few entries early.
        constexpr std::uint32_t kAhead = 8;
        for (std::uint32_t i = 0; i < std::min(count, kAhead); ++i) {
            __builtin_prefetch(&m_records[c.entries[i].record]);
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i + kAhead < count) {
                __builtin_prefetch(&m_records[c.entries[i + kAhead].record]);
            }
            const Entry& entry = c.entries[i];
            if (isLive(entry)) {
                Record& r = m_records[entry.record];
                out.push_back(r.component);
                r.placement = kNoPlacement;
                --m_live;
                --m_bucket_live;
            } else {
                --m_dead;
            }
        }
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
        if (isLive(top)) {
            Record& r = m_records[top.record];
            out.push_back(r.component);
            r.placement = kNoPlacement;
            --m_live;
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
    m_record_count = 1;
    m_free = 0;
    m_spilled.clear();
    std::fill(m_buckets.begin(), m_buckets.end(), Bucket{});
    m_chunks.resize(1);
    m_free_chunk = 0;
    m_ahead.clear();
    m_behind.clear();
    m_bucket_live = 0;
    m_dead = 0;
    m_live = 0;
}

std::optional<std::uint32_t> ProcessingQueue::dueFrameOf(const Component* component) const {
    const std::uint32_t record = recordOf(component);
    if (record == 0 || m_records[record].placement == kNoPlacement) {
        return std::nullopt;
    }
    return m_records[record].due;
}

}  // namespace engine::hydra
