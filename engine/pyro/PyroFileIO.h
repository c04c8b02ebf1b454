#pragma once
// An effect file's bytes in memory, as the particle kit reads them. Reads stop at the end of the bytes:
// the kit gets what is there and never more.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/particles/IPyroFileIO.h"

namespace engine::pyro {

class PyroFileIO final : public PyroParticles::IPyroFileIO {
public:
    explicit PyroFileIO(std::vector<std::uint8_t> bytes);
    ~PyroFileIO() override;

    // Copies what is left of `size` bytes from the position (none past the end) and answers how many.
    std::size_t read(void* buffer, std::size_t size) override;
    // Answers 0 and writes nothing.
    std::size_t write(const void* buffer, std::size_t size) override;
    // Origin 0: to `offset`; 1: by `offset`; 2: to the size plus `offset`; another origin leaves the
    // position. A place before the start is refused (answers -1, the position stays); one past the end
    // is kept, and reads there answer 0.
    int seek(std::int64_t offset, int origin) override;
    std::int64_t tell() override { return m_position; }

    [[nodiscard]] std::size_t size() const { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::int64_t m_position = 0;
};

}  // namespace engine::pyro
