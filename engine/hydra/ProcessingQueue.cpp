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

ProcessingQueue::ProcessingQueue() : m_records(1) {}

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
    Chunk* chunk = m_free_chunk;
    if (chunk != nullptr) {
        m_free_chunk = chunk->next;
    } else {
        chunk = m_chunks.emplace_back(std::make_unique<Chunk>()).get();
    }
    chunk->next = nullptr;
    (bucket.tail == nullptr ? bucket.head : bucket.tail->next) = chunk;
    bucket.tail = chunk;
    bucket.next = chunk->entries;
    bucket.end = chunk->entries + kChunkEntries;
}

void ProcessingQueue::freeChunks(Chunk* chunk) {
    while (chunk != nullptr) {
        Chunk* const next = chunk->next;
        chunk->next = m_free_chunk;
        m_free_chunk = chunk;
        chunk = next;
    }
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
        if (bucket.head == nullptr) {
            continue;
        }
        Chunk* write = bucket.head;
        Entry* to = write->entries;
        for (Chunk* read = bucket.head; read != nullptr; read = read->next) {
            const Entry* const end = read == bucket.tail ? bucket.next : read->entries + kChunkEntries;
            for (const Entry* from = read->entries; from != end; ++from) {
                if (isLive(*from)) {
                    if (to == write->entries + kChunkEntries) {
                        write = write->next;
                        to = write->entries;
                    }
                    *to++ = *from;
                }
            }
        }
        // The chunks after the last one written go back to the stock; all of them when nothing
        // was written.
        if (to == bucket.head->entries) {
            freeChunks(bucket.head);
            bucket = {};
        } else {
            freeChunks(write->next);
            write->next = nullptr;
            bucket.tail = write;
            bucket.next = to;
            bucket.end = write->entries + kChunkEntries;
        }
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
    if (bucket.head == nullptr) {
        return;
    }
    const auto endOf = [&bucket](Chunk* chunk) {
        return chunk == bucket.tail ? bucket.next : chunk->entries + kChunkEntries;
    };
    std::size_t seen = 0;
    for (Chunk* chunk = bucket.head; chunk != nullptr; chunk = chunk->next) {
        seen += static_cast<std::size_t>(endOf(chunk) - chunk->entries);
    }
    // Room for every entry first, written through a pointer, cut back to the live ones after.
    const std::size_t before = out.size();
    out.resize(before + seen);
    Component** const start = out.data() + before;
    Component** to = start;
    Record* const records = m_records.data();
    const auto take = [records, &to](const Entry& entry) {
        Record& r = records[entry.record];
        if (r.placement == entry.placement) {
            *to++ = r.component;
            r.placement = kNoPlacement;
        }
    };
    for (Chunk* chunk = bucket.head; chunk != nullptr; chunk = chunk->next) {
        const Entry* e = chunk->entries;
        const Entry* const end = endOf(chunk);
        // Records are found in the order requests came, scattered over the array: theirs are
        // asked for a few entries early.
        constexpr std::ptrdiff_t kAhead = 8;
        const Entry* const ahead = end - e > kAhead ? end - kAhead : e;
        for (const Entry* p = e; p != end && p != e + kAhead; ++p) {
            __builtin_prefetch(&records[p->record]);
        }
        for (; e != ahead; ++e) {
            __builtin_prefetch(&records[e[kAhead].record]);
            take(*e);
        }
        for (; e != end; ++e) {
            take(*e);
        }
    }
    const auto taken = static_cast<std::size_t>(to - start);
    out.resize(before + taken);
    freeChunks(bucket.head);
    bucket = {};
    m_live -= taken;
    m_bucket_live -= taken;
    m_dead -= seen - taken;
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
    m_buckets.fill({});
    m_free_chunk = nullptr;
    for (const std::unique_ptr<Chunk>& chunk : m_chunks) {
        chunk->next = m_free_chunk;
        m_free_chunk = chunk.get();
    }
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
