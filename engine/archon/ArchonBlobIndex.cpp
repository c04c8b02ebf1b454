/*
 * Reads and checks the index at the head of a blob file: a 4-byte index size, the serialized
 * index, then the packed data. Each step relies on the bounds checked before it, and a failure
 * refuses the whole blob. Entry offsets come out counted from the start of the file.
 */
#include "engine/archon/ArchonBlobIndex.h"

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/archon.pb.h"

namespace engine {

namespace {

// Logs the reason and returns nullopt, so that read can refuse in one return statement.
std::nullopt_t refuse(const std::string& blobName, const std::string& why) {
    dbg::print("ArchonBlobIndex::read - WARNING - blob file '%s' refused: %s", blobName.c_str(), why.c_str());
    return std::nullopt;
}

}  // namespace

std::optional<ArchonBlobIndex> ArchonBlobIndex::read(File& file, const std::string& blobName) {
    const std::int64_t fileSize = file.getSize();
    std::uint8_t header[4] = {};
    if (fileSize < 4 || file.read(0, header, 4) < 4) {
        return refuse(blobName, "it is shorter than its 4-byte header");
    }
    // Little-endian, put together byte by byte so the host's byte order does not matter: 10 01 00
    // 00 in hex gives 0x110, or 272.
    const std::uint32_t indexSize =
        static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
        static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
    // The subtraction cannot go negative, as files under 4 bytes were refused above.
    if (indexSize > fileSize - 4) {
        return refuse(blobName,
                      "its index of " + std::to_string(indexSize) + " bytes runs past the end of the file");
    }
    // Checked before the buffer is allocated, since the size comes from the file.
    if (indexSize > static_cast<std::uint32_t>(serialization::kTotalBytesLimit)) {
        return refuse(blobName, "its index of " + std::to_string(indexSize) + " bytes exceeds the limit");
    }
    std::vector<std::uint8_t> bytes(indexSize);
    const auto count = static_cast<std::int32_t>(indexSize);
    if (count > 0 && file.read(4, bytes.data(), count) < count) {
        return refuse(blobName, "its index could not be read");
    }
    serialization::protobuf::archon::ArchonBlob blob;
    if (!serialization::parseFromArray(blob, bytes.data(), count)) {
        return refuse(blobName, "its index is not a whole ArchonBlob");
    }
    // Stored offsets count from the end of the index: with an index of 20 bytes the data starts at
    // 24, so an entry at offset 10 of size 5 lies at 34 and ends at 39.
    const std::uint64_t dataStart = 4 + static_cast<std::uint64_t>(indexSize);
    ArchonBlobIndex index;
    index.m_entries.reserve(static_cast<std::size_t>(blob.entries_size()));
    for (const auto& entry : blob.entries()) {
        // Summed in 64 bits, so that large 32-bit sizes cannot wrap round and pass the check; an
        // entry ending exactly at the file size is accepted.
        const std::uint64_t end = dataStart + entry.offset() + entry.size();
        if (end > static_cast<std::uint64_t>(fileSize)) {
            return refuse(blobName, "the entry '" + entry.name() + "' ends at byte " + std::to_string(end) +
                                        ", past the end of the file at " + std::to_string(fileSize));
        }
        // Below the file size, which is a 32-bit number.
        index.m_entries.push_back(
            {entry.name(), static_cast<std::uint32_t>(dataStart + entry.offset()), entry.size()});
    }
    return index;
}

}  // namespace engine
