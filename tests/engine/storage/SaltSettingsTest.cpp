/*
 * Checks the salted digests of the secure store against a Python reference, so agreement rests on
 * a second implementation and not on constants copied from the C++ side. Each expected value comes
 * from a script run through runPython and is compared as hex text. The salt table can be replaced
 * through SecureKeys, which outlives a single SaltSettings object, so the fixture resets that
 * setting after each test. Settings are read when fromPreset is called, so a test must set the
 * table first and build its SaltSettings afterwards.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/storage/SaltSettings.h"
#include "platform/serialization/secure_binary/SecureKeys.h"
#include "tests/engine/storage/SecureStoragePython.h"
#include "tests/support/Python.h"

namespace {

using engine::storage::SaltSettings;
using platform::serialization::SecureKeys;

// Writes the high four bits first in lowercase, the same form as Python's hex() and hexdigest(),
// so the results compare as plain strings.
std::string hexOf(const std::uint8_t* bytes, std::size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

class Salt : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so a replaced table cannot leak into the next
    // test.
    ~Salt() override { SecureKeys::reset(SaltSettings::kSaltTableSetting); }
};

// The built-in table is what the program's files were always signed with: it must never change.
TEST_F(Salt, BuiltinTableAndPresets) {
    const std::vector<std::uint8_t> table = SaltSettings::builtinTable();
    // 16384 table bytes give 32768 hex digits; the cut drops the newline that print adds.
    EXPECT_EQ(hexOf(table.data(), table.size()),
              kr::test::runPython(kr::test::secureStoragePython() + "print(TABLE.hex())\n").substr(0, 32768));

    const SaltSettings one = SaltSettings::fromPreset(1);
    EXPECT_EQ(one.table, table);
    EXPECT_EQ(one.saltLength, 256U);
    // 16384 - 256 + 1 = 16129 offsets: the last one, 16128, takes a slice that ends exactly at
    // byte 16384.
    EXPECT_EQ(one.offsetModulus, 16129U);
    EXPECT_TRUE(one.usable());
    for (const int preset : {0, 2, -1}) {
        const SaltSettings none = SaltSettings::fromPreset(preset);
        EXPECT_TRUE(none.table.empty());
        EXPECT_EQ(none.saltLength, 0U);
        EXPECT_EQ(none.offsetModulus, 0U);
        EXPECT_FALSE(none.digest("payload", 5));  // a zero modulus is refused, never divided by
    }
}

// MD5 over the payload and the slice at the seed's low 32 bits (unsigned) modulo 16129, as Python's
// hashlib computes it; seeds whose low half is negative as a signed number stay inside the table.
TEST_F(Salt, DigestEqualsHashlib) {
    // 16128 is the last offset and 16129 wraps to 0. 0x80000000 gives offset 4072, where a signed
    // remainder would give -4072. The last seed has a low half of 5, so its high bits must not
    // count.
    const std::vector<std::uint64_t> seeds = {0,
                                              1,
                                              16128,
                                              16129,
                                              1700000000,
                                              0x7fffffff,
                                              0x80000000,
                                              0xffffffff,
                                              0xffffffff80000000ULL,
                                              0xffffffffffffffffULL,
                                              (1ULL << 32) + 5};
    // These must match the Python list below in content and order, since the outputs are compared
    // as one text.
    const std::vector<std::string> payloads = {"", "payload", std::string(70000, 'x')};
    std::string script =
        kr::test::secureStoragePython() + "for payload in [b'', b'payload', b'x' * 70000]:\n";
    script += "    for seed in [";
    for (const std::uint64_t seed : seeds) {
        script += std::to_string(seed) + ", ";
    }
    script += "]:\n        print(digest(payload, seed).hex())\n";
    const std::string expected = kr::test::runPython(script);

    std::string got;
    const SaltSettings salt = SaltSettings::fromPreset(1);
    for (const std::string& payload : payloads) {
        for (const std::uint64_t seed : seeds) {
            const auto digest = salt.digest(payload, seed);
            ASSERT_TRUE(digest);
            got += hexOf(digest->data(), digest->size()) + "\n";
        }
    }
    EXPECT_EQ(got, expected);
}

// The table is a setting whose default is the built-in table; one too short for a slice is refused.
TEST_F(Salt, TableIsASetting) {
    std::vector<std::uint8_t> other(16384);
    for (std::size_t i = 0; i < other.size(); ++i) {
        other[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    SecureKeys::set(SaltSettings::kSaltTableSetting, other);
    const SaltSettings configured = SaltSettings::fromPreset(1);
    EXPECT_EQ(configured.table, other);
    // 16130 modulo 16129 is 1, hence table[1:257] in the script.
    const auto digest = configured.digest("abc", 16130);
    ASSERT_TRUE(digest);
    EXPECT_EQ(hexOf(digest->data(), digest->size()),
              kr::test::runPython("import hashlib\n"
                                  "table = bytes((i * 31 + 7) & 255 for i in range(16384))\n"
                                  "print(hashlib.md5(b'abc' + table[1:257]).hexdigest())\n")
                  .substr(0, 32));

    // One byte short: the slice at offset 16128 would run past the end.
    SecureKeys::set(SaltSettings::kSaltTableSetting, std::vector<std::uint8_t>(16383));
    dbg::PrintCapture capture;
    EXPECT_FALSE(SaltSettings::fromPreset(1).usable());
    EXPECT_TRUE(
        capture.contains("SaltSettings::fromPreset - WARNING - the setting engine.storage.salt_table "
                         "holds 16383 bytes, fewer than the 16384 a salt slice needs; secure stores "
                         "can neither read nor write"));
    SecureKeys::reset(SaltSettings::kSaltTableSetting);
    EXPECT_EQ(SaltSettings::fromPreset(1).table, SaltSettings::builtinTable());
}

}  // namespace
