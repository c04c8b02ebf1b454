#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pyro/PyroFileIO.h"

namespace {

using engine::pyro::PyroFileIO;

// Reads stop at the end of the bytes; seeks go where their origin says, never before the start.
TEST(PyroFileIO, ReadsAndSeeksWithinItsBytes) {
    PyroFileIO io({'a', 'b', 'c', 'd', 'e', 'f'});
    const auto read = [&io](std::size_t size) {
        std::string out(size, '\0');
        out.resize(io.read(out.data(), size));
        return out;
    };
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t offset;
        int origin;
        int answer;
        std::int64_t position;
        std::size_t readSize;
        std::string read;
    } steps[] = {
        {0, 0, 0, 0, 4, "abcd"}, {0, 1, 0, 4, 4, "ef"},  // only what is left
        {0, 1, 0, 6, 4, ""},     {-2, 2, 0, 4, 1, "e"},
        {-5, 1, 0, 0, 2, "ab"},  {-3, 1, -1, 2, 0, ""},  // before the start: refused, the position stays
        {1, 7, 0, 2, 1, "c"},                            // an unknown origin leaves the position
        {100, 0, 0, 100, 3, ""}, {kMax, 1, -1, 100, 0, ""},
        {-7, 2, -1, 100, 0, ""}, {-6, 2, 0, 0, 10, "abcdef"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(io.seek(step.offset, step.origin), step.answer) << step.offset << " " << step.origin;
        EXPECT_EQ(io.tell(), step.position) << step.offset << " " << step.origin;
        EXPECT_EQ(read(step.readSize), step.read) << step.offset << " " << step.origin;
    }
    const char byte = 'x';
    EXPECT_EQ(io.write(&byte, 1), 0U);
    EXPECT_EQ(io.size(), 6U);
}

}  // namespace
