/*
 * Fills in the projection, view and viewport size of a block, calls update and checks the fields
 * it derives. One test uses an orthographic pass whose ratios can be worked out by hand. The other
 * lets a Python script supply the matrices and then compute every derived field in double
 * precision from the same float inputs. The two sides exchange plain text, one line of numbers per
 * field, so the order of printing and of reading must agree.
 */
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/TransformBlock.h"
#include "tests/support/Python.h"

namespace {

using engine::renderer::TransformBlock;

// Formats the values as a bracketed list for failure messages. Nine significant digits are enough
// to tell any two floats apart.
std::string numbers(const float* values, int count) {
    std::ostringstream out;
    out.precision(9);
    out << "[";
    for (int i = 0; i < count; ++i) {
        out << (i != 0 ? ", " : "") << values[i];
    }
    out << "]";
    return out.str();
}

// Reads numbers until the line ends or something is not a number, and returns what it had by then.
// A bad line therefore gives a short or empty vector, which is why callers check the size.
std::vector<float> parse(const std::string& line) {
    std::istringstream in(line);
    std::vector<float> values;
    float value = 0;
    while (in >> value) {
        values.push_back(value);
    }
    return values;
}

// An orthographic projection spanning 20 x 15 world units on a 1024 x 768 viewport: 51.2 pixels a unit.
TEST(TransformBlock, RatiosOfAnOrthographicPass) {
    TransformBlock block;
    // Rows come one after another, so the scales for x and y stand at 0 and 5.
    const float p[16] = {2.0F / 20, 0, 0, 0, 0, 2.0F / 15, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    std::copy(std::begin(p), std::end(p), block.projection);
    // Sets just the diagonal entries 0, 5, 10 and 15. The view is the identity only if a new block
    // starts with zeros elsewhere.
    for (int i = 0; i < 4; ++i) {
        block.view[5 * i] = 1;
    }
    block.viewport_width = 1024;
    block.viewport_height = 768;
    // The derived fields are computed here, so all the inputs have to be set first.
    block.update();
    // This field holds pixels per world unit: 1024 / 20 = 51.2 across and 768 / 15 = 51.2 down.
    // The other ratio is its inverse, 20 / 1024 = 0.01953125.
    EXPECT_FLOAT_EQ(block.pixels_to_world_units_ratio[0], 51.2F);
    EXPECT_FLOAT_EQ(block.pixels_to_world_units_ratio[1], 51.2F);
    EXPECT_FLOAT_EQ(block.world_units_to_pixels_ratio[0], 0.01953125F);
    EXPECT_FLOAT_EQ(block.world_units_to_pixels_ratio[1], 0.01953125F);
}

// A perspective camera looking along a turned axis from (3, -2, 5): the derived fields against numpy.
TEST(TransformBlock, DerivedFieldsMatchAnIndependentComputation) {
    // Both Python runs start with this text, so they build identical matrices. The view first
    // moves the camera's position to the origin and then turns. Rounding to float32 here means
    // that the reference starts from the very values the block is given, not from more precise
    // ones.
    const std::string setup = R"(
import numpy as np
n, f, t, r = 0.5, 100.0, 0.3, 0.4
P = np.array([[n / r, 0, 0, 0], [0, n / t, 0, 0], [0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)], [0, 0, -1, 0]],
             dtype=np.float64)
a = 0.7
R = np.array([[np.cos(a), 0, np.sin(a), 0], [0, 1, 0, 0], [-np.sin(a), 0, np.cos(a), 0], [0, 0, 0, 1]])
T = np.eye(4)
T[:3, 3] = [-3, 2, -5]
V = R @ T
P32, V32 = P.astype(np.float32), V.astype(np.float32)
)";
    // The first run only prints the inputs, projection first and then view, flattened row by row.
    const std::string inputs = kr::test::runPython(setup + R"(
print(' '.join(repr(float(x)) for x in P32.flatten()))
print(' '.join(repr(float(x)) for x in V32.flatten()))
)");
    std::istringstream lines(inputs);
    std::string pLine;
    std::string vLine;
    std::getline(lines, pLine);
    std::getline(lines, vLine);
    const std::vector<float> p = parse(pLine);
    const std::vector<float> v = parse(vLine);
    // The sizes must be right before the copies below, since more than 16 values would run past
    // the block's arrays.
    ASSERT_EQ(p.size(), 16U);
    ASSERT_EQ(v.size(), 16U);

    TransformBlock block;
    std::copy(p.begin(), p.end(), block.projection);
    std::copy(v.begin(), v.end(), block.view);
    block.viewport_width = 640;
    block.viewport_height = 480;
    block.update();

    // The second run derives the reference: forward is the negated third row of the view, up its
    // second row, side their cross product, and position the last column of the inverse view. The
    // helper tp does not divide by w, so the edge points lie at depth 1, at x = 0.4 / 0.5 = 0.8
    // and -0.8. That gives 640 / 1.6 = 400 pixels a unit, and likewise 480 / 1.2 = 400 down.
    const std::string expected = kr::test::runPython(setup + R"(
P, V = P32.astype(np.float64), V32.astype(np.float64)
iP, iV = np.linalg.inv(P), np.linalg.inv(V)
fwd = -V[2, :3]; fwd /= np.linalg.norm(fwd)
up = V[1, :3] / np.linalg.norm(V[1, :3])
side = np.cross(up, fwd)
def tp(m, x): return (m @ np.array([x[0], x[1], x[2], 1.0]))[:3]
a, b, c, d = tp(iP, (1, 0, -1)), tp(iP, (-1, 0, -1)), tp(iP, (0, 1, -1)), tp(iP, (0, -1, -1))
p2w = np.array([640 / (a[0] - b[0]), 480 / (c[1] - d[1])])
for values in ((P @ V).flatten(), iP.flatten(), iV.flatten(), fwd, up, side, iV[:3, 3], p2w, 1 / p2w):
    print(' '.join(repr(float(x)) for x in values))
)");
    std::istringstream rows(expected);
    // The order must be that of the tuple in the script, because rows are matched by position and
    // the names serve only the messages.
    const std::vector<std::pair<const char*, std::vector<float>>> fields = {
        {"view_projection",
         std::vector<float>(std::begin(block.view_projection), std::end(block.view_projection))},
        {"inverse_projection",
         std::vector<float>(std::begin(block.inverse_projection), std::end(block.inverse_projection))},
        {"inverse_view", std::vector<float>(std::begin(block.inverse_view), std::end(block.inverse_view))},
        {"forward", std::vector<float>(std::begin(block.forward), std::end(block.forward))},
        {"up", std::vector<float>(std::begin(block.up), std::end(block.up))},
        {"side", std::vector<float>(std::begin(block.side), std::end(block.side))},
        {"position", std::vector<float>(std::begin(block.position), std::end(block.position))},
        {"pixels_to_world_units_ratio", std::vector<float>(std::begin(block.pixels_to_world_units_ratio),
                                                           std::end(block.pixels_to_world_units_ratio))},
        {"world_units_to_pixels_ratio", std::vector<float>(std::begin(block.world_units_to_pixels_ratio),
                                                           std::end(block.world_units_to_pixels_ratio))},
    };
    for (const auto& [name, actual] : fields) {
        std::string line;
        ASSERT_TRUE(std::getline(rows, line)) << name;
        const std::vector<float> reference = parse(line);
        // Compares the lengths first, so that the loop never reads past the reference.
        ASSERT_EQ(reference.size(), actual.size()) << name;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            // The tolerance is 1e-4 for values up to 1 and grows with larger ones, so a ratio of
            // 400 may be off by 0.04.
            EXPECT_NEAR(actual[i], reference[i], 1e-4 * std::max(1.0F, std::fabs(reference[i])))
                << name << "[" << i << "] " << numbers(actual.data(), static_cast<int>(actual.size()));
        }
    }
}

}  // namespace
