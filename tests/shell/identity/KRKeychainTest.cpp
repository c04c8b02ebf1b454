/*
 * Drives the static KRKeychain calls against a ProgramFolders set up per test, storing, reading
 * and removing short byte strings to pin down what the overwrite flag and the optional group
 * change.
 */
#include <string>

#include <gtest/gtest.h>

#include "shell/identity/KRKeychain.h"
#include "tests/support/ProgramFolders.h"

namespace {

// Copies the characters alone, with no terminating zero, so stored and returned items compare byte
// for byte.
[[nodiscard]] KRKeychain::Data data(const std::string& text) {
    return KRKeychain::Data(text.begin(), text.end());
}

TEST(KRKeychain, OverwriteDecidesWhatAnExistingItemGets) {
    const kr::test::ProgramFolders folders;
    EXPECT_EQ(KRKeychain::passwordDataForKey("key", std::nullopt), std::nullopt);
    EXPECT_TRUE(KRKeychain::setPasswordData(data("first"), "key", std::nullopt, false));
    // A refused store reports false and must leave the old bytes, which the next read checks.
    EXPECT_FALSE(KRKeychain::setPasswordData(data("second"), "key", std::nullopt, false));
    EXPECT_EQ(KRKeychain::passwordDataForKey("key", std::nullopt), data("first"));
    EXPECT_TRUE(KRKeychain::setPasswordData(data("third"), "key", std::nullopt, true));
    EXPECT_EQ(KRKeychain::passwordDataForKey("key", std::nullopt), data("third"));
}

TEST(KRKeychain, GroupsSeparateItemsButAnOverwriteReachesEveryGroup) {
    // The test above leaves "key" stored, yet the first store here must succeed without overwrite,
    // so each test needs its own folders.
    const kr::test::ProgramFolders folders;
    EXPECT_TRUE(KRKeychain::setPasswordData(data("mine"), "key", std::nullopt, false));
    EXPECT_TRUE(KRKeychain::setPasswordData(data("ours"), "key", "team", false));
    EXPECT_EQ(KRKeychain::passwordDataForKey("key", "team"), data("ours"));
    EXPECT_EQ(KRKeychain::passwordDataForKey("key", "elsewhere"), std::nullopt);

    // Overwriting through "team" also turns the ungrouped "mine" into "new"; removal below stays
    // within one group.
    EXPECT_TRUE(KRKeychain::setPasswordData(data("new"), "key", "team", true));
    EXPECT_EQ(KRKeychain::passwordDataForKey("key", std::nullopt), data("new"));

    EXPECT_TRUE(KRKeychain::removePasswordDataForKey("key", "team"));
    EXPECT_FALSE(KRKeychain::removePasswordDataForKey("key", "team"));
    EXPECT_EQ(KRKeychain::passwordDataForKey("key", std::nullopt), data("new"));
    EXPECT_TRUE(KRKeychain::removePasswordDataForKey("key", std::nullopt));
    EXPECT_FALSE(KRKeychain::removePasswordDataForKey("missing", std::nullopt));
}

}  // namespace
