#pragma once
// The world's queue of processing requests: at most one request per component, each for a fixed
// step (its due frame). Requests due in the same frame come out in the order they were made, a
// request moved to another frame counting as made anew (one asked for again in the same frame keeps
// its place).
//
// Each request is a record of one array; the component keeps its record's index, which the queue
// checks against the record before it believes it, so a component needs no lookup. The frames from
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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine::hydra {

class Component;

class ProcessingQueue {
public:
    // Frames, from the last one taken, whose requests are kept in buckets.
    static constexpr std::uint32_t kBuckets = 256;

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
    [[nodiscard]] std::size_t size() const { return m_live; }

private:
    // The record of a placement that is no more.
    static constexpr std::uint64_t kNoPlacement = 0;

    struct Record {
        // Null while the record is free.
        Component* component = nullptr;
        std::uint64_t placement = kNoPlacement;
        std::uint32_t due = 0;
        // Links the free records.
        std::uint32_t nextFree = 0;
        bool inBucket = false;
    };

    // A placement in a bucket or heap.
    struct Entry {
        std::uint32_t due;
        std::uint32_t record;
        std::uint64_t placement;
    };

    // A bucket is a list of chunks of entries, so that the buckets share one stock of chunks.
    static constexpr std::uint32_t kChunkEntries = 31;
    struct Chunk {
        Entry entries[kChunkEntries];
        std::uint32_t count = 0;
        std::uint32_t next = 0;
    };
    struct Bucket {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
    };

    [[nodiscard]] std::uint32_t recordOf(const Component* component) const;
    void noteRecord(Component* component, std::uint32_t record);
    [[nodiscard]] std::uint32_t newRecord();
    void freeRecord(std::uint32_t record);

    // Puts the record, whose due frame is set, where its frame belongs.
    void place(std::uint32_t record);
    // The record's placement dies.
    void unplace(Record& record);
    [[nodiscard]] bool isLive(const Entry& entry) const {
        return m_records[entry.record].placement == entry.placement;
    }
    // Moves the requests ahead whose frames the buckets now cover into their buckets.
    void admitAhead();
    void take(std::uint32_t record, std::vector<Component*>& out);
    void appendToBucket(const Entry& entry);
    // Takes the bucket's live requests.
    void drainBucket(std::uint32_t frame, std::vector<Component*>& out);
    void sweepDead();

    // Record 0 is never used, so that a component's index 0 means none.
    std::vector<Record> m_records;
    std::uint32_t m_free = 0;
    // Records whose index does not fit in a component, by component.
    std::unordered_map<const Component*, std::uint32_t> m_spilled;
    std::vector<Bucket> m_buckets;
    // Chunk 0 is never used, so that 0 ends a bucket's list.
    std::vector<Chunk> m_chunks;
    std::uint32_t m_free_chunk = 0;
    // The first frame the buckets cover: the last frame taken, whose bucket takes later requests.
    std::uint32_t m_base = 0;
    // Requests for frames beyond the buckets, and for frames before m_base; both min-heaps by
    // (due, placement).
    std::vector<Entry> m_ahead;
    std::vector<Entry> m_behind;
    // Live requests in the buckets; entries (live and dead) in buckets and heaps; dead ones.
    std::size_t m_bucket_live = 0;
    std::size_t m_entries = 0;
    std::size_t m_dead = 0;
    std::uint64_t m_last_placement = kNoPlacement;
    std::size_t m_live = 0;
};

}  // namespace engine::hydra
