#pragma once
// Reads the index of a blob file, which packs many assets of a database into one stored file:
//
//   offset 0      4 bytes  N, the byte length of the index, unsigned 32-bit little-endian
//   offset 4      N bytes  one ArchonBlob message: entries of (name, offset, size)
//   offset 4 + N  the rest the packed files; an entry's offset counts from here
//
// Only the header and the index are read. Every entry must end within the file (computed without
// overflow); one that does not refuses the whole blob, as do a file shorter than its header, an index
// longer than what follows it or than serialization::kTotalBytesLimit, and an index that is not a
// whole, initialised ArchonBlob. Each refusal prints why.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class File;

class ArchonBlobIndex {
public:
    struct Entry {
        std::string name;      // the packed file's stored name
        std::uint32_t offset;  // from the start of the blob file
        std::uint32_t size;
        bool operator==(const Entry&) const = default;
    };

    [[nodiscard]] static std::optional<ArchonBlobIndex> read(File& file, const std::string& blobName);

    // In index order; a name may come more than once.
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }

private:
    ArchonBlobIndex() = default;

    std::vector<Entry> m_entries;
};

}  // namespace engine
