/*
 * Checks the engine's random generator against three references: Boost's twister behind its
 * uniform distribution, a twister written in Python, and fixed values. Generators are built from a
 * seed or by default and drawn from in order, and the results are compared position by position,
 * so one draw too many or too few shifts everything after it. The last two tests cover state that
 * outlives a draw: the range, which seeding puts back, and the shared instance, whose position
 * depends on whoever drew from it before.
 */
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "tests/support/Python.h"

namespace {

// The generator is taken by reference and stays advanced by count, so a second call continues the
// sequence instead of repeating it.
std::vector<std::int32_t> draws(engine::random& generator, int count) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(generator.draw());
    }
    return out;
}

TEST(Random, DrawsAreThoseOfBoostsTwisterThroughItsUniformDistribution) {
    for (const std::uint32_t seed : {0U, 1U, 5489U, 123456789U, 0xFFFFFFFFU}) {
        SCOPED_TRACE(seed);
        engine::random generator(seed);
        boost::random::mt11213b reference(seed);
        boost::random::uniform_int_distribution<std::int32_t> distribution(0, 2147483647);
        for (int i = 0; i < 1000; ++i) {
            // ASSERT ends the test at the first difference, since one slip in the state would make
            // nearly all later draws differ too.
            ASSERT_EQ(generator.draw(), distribution(reference)) << "draw " << i;
        }
    }
}

// The generator written out from its published parameters, in Python; a draw over [0, 2^31 - 1]
// is an output halved. 800 draws run the state's twist three times.
TEST(Random, SequencesMatchAnIndependentTwister) {
    const std::string output = kr::test::runPython(R"(
def mt11213b(seed):
    n, m, r = 351, 175, 19
    a, u, s, b, t, c, l, f = 0xccab8ee7, 11, 7, 0x31b6ab00, 15, 0xffe50000, 17, 1812433253
    mask = 0xffffffff
    x = [seed & mask]
    for i in range(1, n):
        x.append((f * (x[-1] ^ (x[-1] >> 30)) + i) & mask)
    upper = (mask << r) & mask
    lower = ~upper & mask
    i = n
    while True:
        if i >= n:
            for j in range(n):
                y = (x[j] & upper) | (x[(j + 1) % n] & lower)
                x[j] = x[(j + m) % n] ^ (y >> 1) ^ (a if y & 1 else 0)
            i = 0
        z = x[i]
        i += 1
        z ^= z >> u
        z ^= (z << s) & b & mask
        z ^= (z << t) & c & mask
        z ^= z >> l
        yield z

for seed in (0, 4242):
    g = mt11213b(seed)
    print(' '.join(str(next(g) // 2) for _ in range(800)))
)");
    std::istringstream lines(output);
    // These seeds must match the script's tuple in value and order, because each pass reads the
    // next output line.
    for (const std::uint32_t seed : {0U, 4242U}) {
        SCOPED_TRACE(seed);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        engine::random generator(seed);
        std::ostringstream ours;
        const std::vector<std::int32_t> values = draws(generator, 800);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ours << (i == 0 ? "" : " ") << values[i];
        }
        EXPECT_EQ(ours.str(), line);
    }
}

TEST(Random, PinnedValues) {
    // A default generator is expected to stand where seed 0 does; the shared instance test below
    // relies on the same equality.
    engine::random zero;
    const std::vector<std::int32_t> first = draws(zero, 1000);
    EXPECT_EQ(first[0], 917779861);
    EXPECT_EQ(first[1], 1377582308);
    // The state holds 351 words, so index 350 is the last draw of the first block and 351 the
    // first after the next twist.
    EXPECT_EQ(first[350], 1863670531);
    EXPECT_EQ(first[351], 1122352179);
    EXPECT_EQ(first[999], 1167276781);
    engine::random one(1);
    EXPECT_EQ(draws(one, 3), (std::vector<std::int32_t>{1436002642, 2031016761, 1923866068}));
}

TEST(Random, SeedingRestartsTheSequenceAndResetsTheRange) {
    engine::random generator(7);
    const std::vector<std::int32_t> first = draws(generator, 5);
    // The bounds are given in reverse on purpose: setRange has to order them, so 3 becomes the
    // minimum and 10 the maximum.
    generator.setRange(10, 3);
    EXPECT_EQ(generator.getMinimum(), 3);
    EXPECT_EQ(generator.getMaximum(), 10);
    for (const std::int32_t v : draws(generator, 50)) {
        EXPECT_GE(v, 3);
        EXPECT_LE(v, 10);
    }
    generator.seed(7);
    EXPECT_EQ(generator.getMinimum(), 0);
    EXPECT_EQ(generator.getMaximum(), 2147483647);
    EXPECT_EQ(draws(generator, 5), first);
}

TEST(Random, TheSharedGeneratorIsOneInstanceThatCanBeReseeded) {
    engine::random& shared = engine::random::instance();
    EXPECT_EQ(&shared, &engine::random::instance());
    // Other code may already have drawn from the shared generator, so it is seeded before its
    // sequence is compared.
    shared.seed(0);
    engine::random zero;
    EXPECT_EQ(draws(shared, 10), draws(zero, 10));
}

}  // namespace
