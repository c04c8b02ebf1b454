#pragma once
// Compares a frame with a reference picture that a script printed as whitespace-separated cells, one a
// pixel in the frame's own order (x fastest, rows as the frame indexes them): "r,g,b" for a pixel to
// compare and "-1" for one to leave out (an edge where rasterisers may differ).

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kr::test {

// The pixels of `frame` (anything with at(x, y) giving RGB bytes) that differ from their cell by more
// than `tolerance` in a colour channel; `compared` counts the cells compared. The first `reported`
// mismatches are added as test failures. A reference that runs short fails the test and gives -1.
template <class Frame>
int countMismatches(std::istream& reference, const Frame& frame, int width, int height, int tolerance,
                    int& compared, int reported = 5) {
    int wrong = 0;
    compared = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::string cell;
            reference >> cell;
            if (cell.empty()) {
                ADD_FAILURE() << "the reference has fewer pixels than the frame";
                return -1;
            }
            if (cell == "-1") {
                continue;
            }
            int want[3] = {};
            char comma = 0;
            std::istringstream values(cell);
            values >> want[0] >> comma >> want[1] >> comma >> want[2];
            const std::uint8_t* const p = frame.at(x, y);
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                same = same && std::abs(static_cast<int>(p[c]) - want[c]) <= tolerance;
            }
            if (!same && wrong < reported) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << ","
                              << int(p[2]) << " against " << cell;
            }
            wrong += same ? 0 : 1;
            ++compared;
        }
    }
    return wrong;
}

}  // namespace kr::test
