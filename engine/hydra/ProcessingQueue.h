#pragma once
// The world's queue of processing requests: at most one request per component, each for a fixed
// step (its due frame). Requests due in the same frame come out in the order they were made, a
// request moved to another frame counting as made anew (one asked for again in the same frame keeps
// its place).
//
// Each component that has asked is a record of one array; the component keeps its record's index,
// which the queue checks against the record before it believes it, so a component needs no lookup.
// A component keeps its record when its request is taken (most ask again from their own process
// call) and gives it back only when cancelled. The frames from
// the last one taken on, kBuckets of them, each have a bucket: the placements made for that frame, in
// order, so that a request, a move and a take cost the same whatever the number of requests. A
// request further ahead (or for a frame before the last one taken) waits in a heap ordered by frame
// and then by the order of requests, and enters its bucket when the buckets reach its frame, before
// anything can be placed there directly. Every placement has a number of its own, which its record
// holds until it is moved, dropped or taken: entries with another number are dead, passed over when
// they come up and swept out when they outnumber the live ones. Buckets are lists of chunks from one
// stock, and every array keeps its capacity, so a world whose number of requests stays bounded
// allocates nothing once it has run for a while.
//
// A component has requests in one queue at a time (the queue of its world).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/hydra/Component.h"

namespace engine::hydra {

class ProcessingQueue {
public:
    // Frames, from the last one taken, whose requests are kept in buckets.
    static constexpr std::uint32_t kBuckets = 256;

    ProcessingQueue();
    ProcessingQueue(const ProcessingQueue&) = delete;
    ProcessingQueue& operator=(const ProcessingQueue&) = delete;
    ~ProcessingQueue();

    // Queues a request of `component` for `dueFrame`, replacing the one it has.
    inline void request(Component* component, std::uint32_t dueFrame);
    // Drops the component's request; nothing when it has none.
    void cancel(const Component* component);
    // Appends to `out` every component whose request is due at or before `frame`, in order of due
    // frame, and drops their requests.
    void takeDue(std::uint32_t frame, std::vector<Component*>& out);
    void clear();

    [[nodiscard]] std::optional<std::uint32_t> dueFrameOf(const Component* component) const;
    [[nodiscard]] std::size_t size() const { return m_live; }

private:
    // The record of a placement that is no more.
    static constexpr std::uint64_t kNoPlacement = 0;
    // A component whose record's index does not fit in its 24 bits holds this instead.
    static constexpr std::uint32_t kSpilled = 0xFFFFFFU;

    // 32 bytes, so that finding one is a shift.
    struct alignas(32) Record {
        // Null while the record is free.
        Component* component = nullptr;
        // kNoPlacement while the component has no request.
        std::uint64_t placement = kNoPlacement;
        std::uint32_t due = 0;
        // Links the free records.
        std::uint32_t nextFree = 0;
    };

    // A placement in a bucket or heap.
    struct Entry {
        std::uint32_t due;
        std::uint32_t record;
        std::uint64_t placement;
    };

    // A bucket is a list of chunks of entries, so that the buckets share one stock of chunks.
    // Every chunk of a bucket but its last is full.
    static constexpr std::uint32_t kChunkEntries = 32;
    struct Chunk {
        Entry entries[kChunkEntries];
        Chunk* next = nullptr;
    };
    // Empty while all four are null.
    struct Bucket {
        // Where the next entry goes, and the end of the last chunk: equal when a chunk must be
        // added first.
        Entry* next = nullptr;
        Entry* end = nullptr;
        Chunk* head = nullptr;
        Chunk* tail = nullptr;
    };

    // The component's record; 0 when it has none here.
    [[nodiscard]] std::uint32_t recordOf(const Component* component) const {
        const std::uint32_t record = component->m_processing_slot;
        if (record == kSpilled) [[unlikely]] {
            return spilledRecordOf(component);
        }
        // A component keeps the index after its request is gone; the record tells whether it is
        // still the component's.
        return record < m_record_count && m_records[record].component == component ? record : 0;
    }
    [[nodiscard]] std::uint32_t spilledRecordOf(const Component* component) const;
    void requestAny(Component* component, std::uint32_t dueFrame);
    [[nodiscard]] std::uint32_t newRecord(Component* component) {
        std::uint32_t record = m_free;
        if (record == 0) [[unlikely]] {
            record = addRecord();
        } else {
            m_free = m_records[record].nextFree;
        }
        m_records[record].component = component;
        if (record < kSpilled) [[likely]] {
            component->m_processing_slot = record;
        } else {
            spill(component, record);
        }
        return record;
    }
    [[nodiscard]] std::uint32_t addRecord();
    void spill(Component* component, std::uint32_t record);
    void freeRecord(std::uint32_t record) {
        Record& r = m_records[record];
        if (record >= kSpilled) [[unlikely]] {
            m_spilled.erase(r.component);
        }
        r.component = nullptr;
        r.nextFree = m_free;
        m_free = record;
    }

    [[nodiscard]] bool inBuckets(std::uint32_t due) const { return due >= m_base && due - m_base < kBuckets; }
    // Puts the record, whose due frame is set, where its frame belongs.
    void place(std::uint32_t record) {
        Record& r = m_records[record];
        r.placement = ++m_last_placement;
        ++m_live;
        if (inBuckets(r.due)) [[likely]] {
            ++m_bucket_live;
            appendToBucket({r.due, record, r.placement});
        } else {
            placeWaiting(record);
        }
    }
    void placeWaiting(std::uint32_t record);
    void appendToBucket(const Entry& entry) {
        Bucket& bucket = m_buckets[entry.due % kBuckets];
        if (bucket.next == bucket.end) [[unlikely]] {
            addChunk(bucket);
        }
        *bucket.next++ = entry;
    }
    void addChunk(Bucket& bucket);
    // Gives the chunk and those linked after it back to the stock.
    void freeChunks(Chunk* chunk);
    // The record's placement dies.
    void unplace(std::uint32_t record);
    [[nodiscard]] bool isLive(const Entry& entry) const {
        return m_records[entry.record].placement == entry.placement;
    }
    // Moves the requests ahead whose frames the buckets now cover into their buckets.
    void admitAhead();
    // Takes the bucket's live requests.
    void drainBucket(std::uint32_t frame, std::vector<Component*>& out);
    void sweepDead();

    // Record 0 is never used, so that a component's index 0 means none.
    std::vector<Record> m_records;
    std::uint32_t m_record_count = 1;
    std::uint32_t m_free = 0;
    // Records whose index does not fit in a component, by component.
    std::unordered_map<const Component*, std::uint32_t> m_spilled;
    std::array<Bucket, kBuckets> m_buckets{};
    // Every chunk made, in or out of use; the ones out of use are linked from m_free_chunk.
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    Chunk* m_free_chunk = nullptr;
    // The first frame the buckets cover: the last frame taken, whose bucket takes later requests.
    std::uint32_t m_base = 0;
    // Requests for frames beyond the buckets, and for frames before m_base; both min-heaps by
    // (due, placement).
    std::vector<Entry> m_ahead;
    std::vector<Entry> m_behind;
    // Live requests whose frames the buckets cover, and dead entries in buckets and heaps.
    std::size_t m_bucket_live = 0;
    std::size_t m_dead = 0;
    std::uint64_t m_last_placement = kNoPlacement;
    std::size_t m_live = 0;
};

// Always inline: the world calls it for every request, and the call would cost as much as the work.
[[gnu::always_inline]] inline void ProcessingQueue::request(Component* component, std::uint32_t dueFrame) {
    // The common case inline: a component that has its record but no request (its last one was
    // taken) asks for a frame the buckets cover, whose last chunk has room. Everything is checked
    // before anything is written, so that the rest is one call at the end and the path itself calls
    // nothing. A spilled component's index names a record only when that record is its own, so it
    // needs no test of its own here.
    const std::uint32_t record = component->m_processing_slot;
    Bucket& bucket = m_buckets[dueFrame % kBuckets];
    if (record >= m_record_count || !inBuckets(dueFrame) || bucket.next == bucket.end) [[unlikely]] {
        requestAny(component, dueFrame);
        return;
    }
    Record& r = m_records[record];
    if (r.component != component || r.placement != kNoPlacement) [[unlikely]] {
        requestAny(component, dueFrame);
        return;
    }
    r.due = dueFrame;
    r.placement = ++m_last_placement;
    ++m_live;
    ++m_bucket_live;
    *bucket.next++ = {dueFrame, record, r.placement};
}

}  // namespace engine::hydra
