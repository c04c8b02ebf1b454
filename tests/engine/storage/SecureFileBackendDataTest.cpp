#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/storage/FileStorageBackend.h"
#include "engine/storage/SaltSettings.h"
#include "engine/storage/SecureFileStorageBackend.h"
#include "platform/serialization/secure_binary/SecureKeys.h"
#include "tests/engine/storage/SecureStoragePython.h"
#include "tests/support/Protoc.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::storage::FileStorageBackend;
using engine::storage::SecureFileStorageBackend;

constexpr const char* kStorage = "engine.serialization.protobuf.Storage";
constexpr const char* kChecksumFailed = "SecureFileBackendData: Load failed -- checksum failed, bailing.";

[[nodiscard]] bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

[[nodiscard]] std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

class SecureStore : public ::testing::Test {
protected:
    ~SecureStore() override {
        platform::serialization::SecureKeys::reset(engine::storage::SaltSettings::kSaltTableSetting);
    }

    [[nodiscard]] std::string file() const { return m_dir.file("user"); }
    [[nodiscard]] SecureFileStorageBackend open(int preset = 1) const { return {file(), true, preset}; }
    // Runs a script with the secure storage helpers and PATH, the store's file.
    [[nodiscard]] std::string python(const std::string& body) const {
        return kr::test::runPython(kr::test::secureStoragePython() + "PATH = " + quoted(file()) + "\n" +
                                   body);
    }
    [[nodiscard]] static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    kr::test::TempDir m_dir;
};

// The file is a SecureStorage whose digest Python recomputes with hashlib.md5, whose seed is the
// write time and whose payload protoc decodes as the values set.
TEST_F(SecureStore, DigestEqualsHashlibOverPayloadAndSalt) {
    const auto before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    {
        SecureFileStorageBackend store = open();
        store.setInt(12, "level", nullptr);
        store.setString("Ann", "name", "profile");
        ASSERT_TRUE(store.flush());
    }
    const auto after =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::string out = python(
        "seed, stored, payload = parse_secure(open(PATH, 'rb').read())\n"
        "print(seed, len(stored), stored == digest(payload, seed), payload.hex())\n");
    long long seed = 0;
    unsigned length = 0;
    char verified[8] = {};
    char payloadHex[4096] = {};
    ASSERT_EQ(std::sscanf(out.c_str(), "%lld %u %7s %4095s", &seed, &length, verified, payloadHex), 4) << out;
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, after);
    EXPECT_EQ(length, 16U);
    EXPECT_STREQ(verified, "True");
    EXPECT_EQ(
        kr::test::protocDecode(kStorage, kr::test::fromHex(payloadHex)),
        "default_group {\n  pairs {\n    key: \"level\"\n    value {\n      int32_value: 12\n    }\n  }\n}\n"
        "groups {\n  name: \"profile\"\n"
        "  pairs {\n    key: \"name\"\n    value {\n      string_value: \"Ann\"\n    }\n  }\n}\n");
    EXPECT_EQ(open().getString("", "name", "profile"), "Ann");
}

// Files that Python signs read back whatever second wrote them, also seeds past 2038 whose low half
// is negative as a signed number.
TEST_F(SecureStore, ReadsFilesSignedInAnySecond) {
    const std::string payload = kr::test::protocEncode(
        kStorage, "default_group { pairs { key: \"coins\" value { uint32_value: 77 } } }");
    for (const char* seed :
         {"1", "1700000000", "1700016129", "2147483647", "0xffffffff80000000", "0x100000005"}) {
        SCOPED_TRACE(seed);
        static_cast<void>(python("open(PATH, 'wb').write(secure_file(" + std::string(seed) +
                                 ", bytes.fromhex('" + hexOf(payload) + "')))\n"));
        dbg::PrintCapture capture;
        EXPECT_EQ(open().getUInt(0, "coins", nullptr), 77U);
        EXPECT_TRUE(capture.messages().empty());
    }
}

// Files that fail to read or to verify give an empty store with the reason, and are kept aside until
// the next flush writes a fresh file.
TEST_F(SecureStore, RejectsFilesThatFailToReadOrVerify) {
    std::string valid;
    {
        SecureFileStorageBackend store = open();
        store.setInt(5, "k", nullptr);
        ASSERT_TRUE(store.flush());
        valid = m_dir.read("user");
    }
    // Field offsets in the valid file: the seed's varint (5 bytes for today's times), then the digest.
    const std::size_t digestAt = 1 + 5 + 2;
    ASSERT_EQ(static_cast<unsigned char>(valid[digestAt - 2]), 0x12);
    const auto edited = [&](std::size_t at) {
        std::string bytes = valid;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    std::string plain;
    {
        kr::test::TempDir other;
        FileStorageBackend store(other.file("plain"), true);
        store.setInt(5, "k", nullptr);
        ASSERT_TRUE(store.flush());
        plain = other.read("plain");
    }
    const std::string unsignedPayloadScript =
        "import sys\nsys.stdout.write(secure_file(9, bytes.fromhex('ffff')).hex())\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"a byte of the digest", edited(digestAt + 3), kChecksumFailed},
        {"the last byte of the payload", edited(valid.size() - 1), kChecksumFailed},
        {"the seed", edited(1), kChecksumFailed},
        {"a digest of 15 bytes",
         kr::test::fromHex(
             python("import sys\nsys.stdout.write(secure_file(9, b'', digest(b'', 9)[:15]).hex())\n")),
         kChecksumFailed},
        {"a file of the plain store", plain,
         "SecureFileBackendData: Load failed -- unable to read existing file."},
        {"no payload", valid.substr(0, digestAt + 16),
         "SecureFileBackendData: Load failed -- unable to read existing file."},
        {"a signed payload that is not a store", kr::test::fromHex(python(unsignedPayloadScript)),
         "SecureFileBackendData: Load failed -- unable to read secured data."},
        {"an empty file", "", "SecureFileBackendData: Load failed -- unable to read existing file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_dir.write("user", c.bytes);
        {
            dbg::PrintCapture capture;
            SecureFileStorageBackend store = open();
            EXPECT_TRUE(capture.contains(c.message)) << testing::PrintToString(capture.messages());
            EXPECT_FALSE(store.hasGroup(nullptr));
            EXPECT_EQ(store.getInt(0, "k", nullptr), 0);
            EXPECT_FALSE(exists(file()));
            EXPECT_EQ(m_dir.read("user.rejected"), c.bytes);
            store.setInt(6, "k", nullptr);
            EXPECT_TRUE(store.flush());
        }
        EXPECT_EQ(open().getInt(0, "k", nullptr), 6);
        ASSERT_EQ(::remove(m_dir.file("user.rejected").c_str()), 0);
    }
}

// A store that never changed is never written; without a usable salt nothing verifies and nothing is
// written, and the changes stay unsaved.
TEST_F(SecureStore, WritesOnlyChangesAndOnlyWithASalt) {
    {
        SecureFileStorageBackend store = open();
        EXPECT_TRUE(store.flush());
    }
    EXPECT_FALSE(exists(file()));

    SecureFileStorageBackend unsalted = open(0);
    unsalted.setInt(1, "k", nullptr);
    {
        dbg::PrintCapture capture;
        EXPECT_FALSE(unsalted.flush());
        EXPECT_TRUE(capture.contains("SecureFileBackendData::flush - WARNING - no usable salt to sign " +
                                     file() + " with; nothing written"));
    }
    EXPECT_TRUE(unsalted.isDirty());
    EXPECT_FALSE(exists(file()));
}

// A file signed under the built-in table does not verify once another table is configured.
TEST_F(SecureStore, ConfiguredSaltTable) {
    {
        SecureFileStorageBackend store = open();
        store.setInt(1, "k", nullptr);
        ASSERT_TRUE(store.flush());
    }
    const std::string setting = engine::storage::SaltSettings::kSaltTableSetting;
    platform::serialization::SecureKeys::set(setting, std::vector<std::uint8_t>(16384, 0x5a));
    {
        dbg::PrintCapture capture;
        SecureFileStorageBackend store = open();
        EXPECT_TRUE(capture.contains(kChecksumFailed));
        store.setInt(2, "k", nullptr);
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(open().getInt(0, "k", nullptr), 2);
    }
    platform::serialization::SecureKeys::reset(setting);
    {
        dbg::PrintCapture capture;
        EXPECT_EQ(SecureFileStorageBackend(m_dir.file("user.rejected"), true, 1).getInt(0, "k", nullptr), 1);
        EXPECT_TRUE(capture.messages().empty());
    }
}

}  // namespace
