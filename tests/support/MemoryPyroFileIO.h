#pragma once
// Bytes in memory as the particle kit reads a file; it can also claim a size other than its bytes' (a
// file that lies about its length).

#include <cstdint>
#include <optional>
#include <string>

#include "os/particles/IPyroFileIO.h"

namespace kr::test {

class MemoryPyroFileIO final : public PyroParticles::IPyroFileIO {
public:
    explicit MemoryPyroFileIO(std::string bytes, std::optional<std::int64_t> claimedSize = std::nullopt);
    ~MemoryPyroFileIO() override;

    std::size_t read(void* buffer, std::size_t size) override;
    std::size_t write(const void* buffer, std::size_t size) override;
    int seek(std::int64_t offset, int origin) override;
    std::int64_t tell() override { return m_position; }

    // The most bytes any one read asked for.
    [[nodiscard]] std::size_t largestRead() const { return m_largest_read; }

private:
    std::string m_bytes;
    std::int64_t m_size;
    std::int64_t m_position = 0;
    std::size_t m_largest_read = 0;
};

}  // namespace kr::test
