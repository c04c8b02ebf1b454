#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/pyro/PyroVertexBuffer.h"

namespace {

using engine::pyro::PyroVertexBuffer;

// A write inside the memory lands and is counted; one that would run past its end, however the sum
// of offset and size is formed, is refused whole and counts nothing.
TEST(PyroVertexBuffer, WritesOnlyInsideTheVertexMemory) {
    std::vector<std::uint8_t> memory(16, 0);
    std::uint32_t written = 0;
    PyroVertexBuffer buffer(&memory, &written);
    const std::vector<std::uint8_t> source(64, 0xAB);
    const struct {
        std::uint32_t offset;
        std::uint32_t size;
        int answer;
        std::uint32_t written;
    } cases[] = {
        {4, 8, 0, 8},   {12, 4, 0, 12},           {12, 8, -1, 12},          {16, 1, -1, 12},
        {16, 0, 0, 12}, {0xFFFFFFFFU, 2, -1, 12}, {2, 0xFFFFFFFFU, -1, 12},
    };
    for (const auto& c : cases) {
        dbg::PrintCapture capture;
        EXPECT_EQ(buffer.write(source.data(), c.offset, c.size), c.answer) << c.offset << " " << c.size;
        EXPECT_EQ(written, c.written) << c.offset << " " << c.size;
        EXPECT_EQ(capture.messages().size(), c.answer == 0 ? 0U : 1U);
    }
    EXPECT_EQ(memory, (std::vector<std::uint8_t>{0, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                                                 0xAB, 0xAB, 0xAB, 0xAB}));
    dbg::PrintCapture capture;
    (void)buffer.write(source.data(), 12, 8);
    EXPECT_TRUE(
        capture.contains("PyroVertexBuffer::write - WARNING - 8 bytes at byte 12 run past the 16 bytes of "
                         "vertex memory; refused"));
}

}  // namespace
