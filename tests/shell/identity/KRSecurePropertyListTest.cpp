/*
 * Checks KRSecurePropertyList from outside by having Python compute the same digests over the same
 * files, so that a mistake shared by its writer and reader would still show. A list reads its file
 * when it is built and reports the outcome through source(): no file, keyed form, legacy form or
 * rejected. Changes stay in memory until flush(), which writes the keyed form. The key file is
 * shared by lists at different paths, and the salt table for legacy files is a setting outside any
 * list, so both must be in place before a list is built.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "os/plist/PropertyListSerialization.h"
#include "platform/serialization/secure_binary/SecureKeys.h"
#include "shell/identity/KRSecurePropertyList.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"

namespace {

using os::plist::Array;
using os::plist::Data;
using os::plist::Dictionary;
using os::plist::Value;
using Source = KRSecurePropertyList::Source;

// The canonical bytes and the HMAC, written again in Python from the format's description.
const char* const kPythonCanonical = R"(
import struct, hmac, hashlib, plistlib, datetime
def value(v):
    if isinstance(v, dict):
        out = b'd' + struct.pack('<Q', len(v))
        for k in sorted(v, key=lambda k: k.encode()):
            kb = k.encode()
            out += struct.pack('<Q', len(kb)) + kb + value(v[k])
        return out
    if isinstance(v, list):
        return b'a' + struct.pack('<Q', len(v)) + b''.join(value(i) for i in v)
    if isinstance(v, bool):
        return b't' if v else b'f'
    if isinstance(v, int):
        return b'i' + struct.pack('<q', v)
    if isinstance(v, float):
        return b'r' + struct.pack('<d', v)
    if isinstance(v, str):
        return b's' + struct.pack('<Q', len(v.encode())) + v.encode()
    if isinstance(v, bytes):
        return b'b' + struct.pack('<Q', len(v)) + v
    if isinstance(v, datetime.datetime):
        return b'D' + struct.pack('<d', (v - datetime.datetime(2001, 1, 1)).total_seconds())
    raise TypeError(v)
def mac(key, ts, data):
    return hmac.new(key, b'KRSecurePropertyList/2' + struct.pack('<q', ts) + value(data), hashlib.sha256).digest()
)";

// The earlier form's digest: values only, keys in UTF-16 order, arrays and dates left out.
const char* const kPythonLegacy = R"(
import struct, hashlib, plistlib
def props(d):
    out = b''
    for k in sorted(d, key=lambda k: k.encode('utf-16-be')):
        v = d[k]
        if isinstance(v, dict): out += props(v)
        elif isinstance(v, bool): out += bytes([1 if v else 0])
        elif isinstance(v, int): out += struct.pack('<q', v)
        elif isinstance(v, float): out += struct.pack('<d', v)
        elif isinstance(v, str): out += v.encode()
        elif isinstance(v, bytes): out += v
    return out
def legacy(data, ts, table):
    return hashlib.md5(props(data) + table[ts % 1024: ts % 1024 + 256]).digest()
)";

// Holds a string, integer, real, boolean, data, array and dictionary, so one flush runs through
// those branches of the canonical form. The integer needs more than 32 bits, and the accented name
// takes 4 bytes for 3 characters, which shows whether lengths count bytes. That literal is split
// because e is a hex digit: joined, it would be read as part of the \xA9 escape.
Dictionary sampleProperties() {
    return Dictionary{{"player",
                       "n\xC3\xA9"
                       "e"},
                      {"score", std::int64_t{1234567890123}},
                      {"ratio", 0.25},
                      {"muted", true},
                      {"token", Data{1, 2, 3}},
                      {"friends", Array{"a", "b"}},
                      {"nested", Dictionary{{"level", std::int64_t{-3}}}}};
}

// Hex lets the binary content travel through Python's text output and later sit inside a script as
// a plain literal. The path is pasted between single quotes, so it must hold no quote or
// backslash.
std::string hexOfFile(const std::string& path) {
    return kr::test::runPython("print(open('" + path + "', 'rb').read().hex(), end='')\n");
}

// A flushed file is an XML property list whose HMAC Python computes alike from the key file, and it
// reads back whole.
TEST(KRSecurePropertyList, FlushWritesAKeyedFileThatReadsBack) {
    const kr::test::ProgramFolders folders;
    const std::string path = folders.dir().file("data/lists/krgamekit.plist");
    {
        KRSecurePropertyList list(path);
        EXPECT_EQ(list.source(), Source::NoFile);
        EXPECT_TRUE(list.properties().empty());
        list.properties() = sampleProperties();
        ASSERT_TRUE(list.flush());
    }
    // The flush above has to create the key as well as the list. The mask drops the file type bits
    // and leaves the permissions: 0600 lets only the owner read and write the 32 key bytes.
    struct stat key {};
    ASSERT_EQ(::stat(KRSecurePropertyList::keyPath().c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600U);
    EXPECT_EQ(key.st_size, 32);

    // FMT_XML makes the load fail on a binary list. The HMAC covers a fixed prefix, the time stamp
    // as 8 little-endian bytes, then the tagged values: "muted" contributes its key and a single
    // t, while the nested level -3 becomes i, FD and seven FF bytes. Printing "friends" also shows
    // that the array arrives in order.
    const std::string verdict =
        kr::test::runPython(std::string(kPythonCanonical) + "root = plistlib.load(open('" + path +
                            "', 'rb'), fmt=plistlib.FMT_XML)\n" + "key = open('" +
                            KRSecurePropertyList::keyPath() + "', 'rb').read()\n" +
                            "print(sorted(root), root['hmac'] == mac(key, root['ts'], root['data']), "
                            "root['data']['friends'], end='')\n");
    EXPECT_EQ(verdict, "['data', 'hmac', 'ts'] True ['a', 'b']");

    // A second object has to take its properties from disk, since the first one and its memory are
    // gone.
    const KRSecurePropertyList again(path);
    EXPECT_EQ(again.source(), Source::KeyedForm);
    EXPECT_EQ(again.properties(), sampleProperties());
    EXPECT_TRUE(again.lastModified());
    EXPECT_FALSE(KRSecurePropertyList(folders.dir().file("none.plist")).lastModified());
}

// Any change to the file outside the program reads as empty, also of the keys and arrays, which the
// earlier checksum left out.
TEST(KRSecurePropertyList, AnyChangeOutsideTheProgramReadsAsEmpty) {
    const kr::test::ProgramFolders folders;
    const std::string path = folders.dir().file("data/list.plist");
    KRSecurePropertyList list(path);
    list.properties() = sampleProperties();
    ASSERT_TRUE(list.flush());
    // Each edit is Python run on the loaded root. Moving the time stamp by 1024 would pick the
    // same salt in the earlier form, but here the stamp itself is under the HMAC. The 32 zero
    // bytes have the right length and type, so only comparing the digest can reject them; the
    // wrong types and the missing stamp must be turned down without a crash.
    const std::vector<std::pair<const char*, const char*>> edits = {
        {"a value", "root['data']['score'] += 1"},
        {"a key", "root['data']['Player'] = root['data'].pop('player')"},
        {"an array item", "root['data']['friends'].append('c')"},
        {"a nested value", "root['data']['nested']['level'] = 3"},
        {"the time stamp", "root['ts'] += 1024"},
        {"the HMAC", "root['hmac'] = bytes(32)"},
        {"the HMAC's type", "root['hmac'] = 'text'"},
        {"the data's type", "root['data'] = [1]"},
        {"no time stamp", "del root['ts']"},
    };
    // Taken once before the loop, so every edit starts from the flushed bytes and not from the
    // previous edit's result.
    const std::string original = hexOfFile(path);
    for (const auto& [what, edit] : edits) {
        const std::string changed = folders.dir().file(std::string("changed.plist"));
        (void)kr::test::runPython("import plistlib\nroot = plistlib.loads(bytes.fromhex('" + original +
                                  "'))\n" + edit + "\nplistlib.dump(root, open('" + changed + "', 'wb'))\n");
        const KRSecurePropertyList read(changed);
        EXPECT_EQ(read.source(), Source::Rejected) << what;
        EXPECT_TRUE(read.properties().empty()) << what;
    }
    // Unfinished XML cannot be parsed at all. It counts as rejected, not as a missing file.
    folders.dir().write("garbage.plist", "<plist><dict>");
    EXPECT_EQ(KRSecurePropertyList(folders.dir().file("garbage.plist")).source(), Source::Rejected);
}

// Files of the earlier form, in either property-list format, read when their MD5 checksum matches the
// salt table; a time stamp moved by the modulus keeps the same salt, a negative one never verifies.
// The next flush writes the keyed form.
TEST(KRSecurePropertyList, FilesOfTheEarlierFormStillRead) {
    const kr::test::ProgramFolders folders;
    // A salt may start at any remainder from 0 to 1023 and runs for 256 bytes, so the table needs
    // 1023 + 256 = 1279 bytes for the last start to have a full slice.
    std::vector<std::uint8_t> table(KRSecurePropertyList::kSaltModulus - 1 +
                                    KRSecurePropertyList::kSaltLength);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The cast keeps the low 8 bits, matching the % 256 in the Python table: index 10 gives
        // 317, stored as 61.
        table[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    platform::serialization::SecureKeys::set(KRSecurePropertyList::kSaltTableSetting, table);
    // The last two keys tell the sort orders apart. In UTF-16 the emoji begins with D83D and comes
    // before FF5E, while in UTF-8 it begins with F0 and comes after EF. Their values 2 and 1
    // differ, so a wrong order changes the digest. "items" adds nothing to the digest but must
    // still be read.
    const std::string python = std::string(kPythonLegacy) +
                               "table = bytes((i * 31 + 7) % 256 for i in range(" +
                               std::to_string(table.size()) + "))\n" +
                               "data = {'name': 'ninja', 'coins': 250, 'speed': 1.5, 'sound': False,"
                               " 'blob': b'\\x00\\xff', 'deep': {'b': 2, 'a': 'x'}, 'items': [1, 2],"
                               " '\\uff5e': 1, '\\U0001F600': 2}\n";
    // The file stores ts, while its checksum is computed with checksumTs; where the two differ,
    // the case shows which stamps share a salt.
    struct Case {
        const char* name;
        long long ts;
        long long checksumTs;
        const char* format;
        Source source;
    };
    // 1370000000 % 1024 is 640, so the salt is bytes 640 to 895. Adding 1024 leaves 640 and still
    // verifies; adding 1 starts at 641 and fails. For -5, Python's remainder is 1019, so the
    // checksum would match if the reader wrapped negative stamps the same way; it must refuse them
    // instead.
    const std::vector<Case> cases = {
        {"xml", 1370000000, 1370000000, "FMT_XML", Source::LegacyForm},
        {"binary", 1370000001, 1370000001, "FMT_BINARY", Source::LegacyForm},
        {"moved by the modulus", 1370000000 + 1024, 1370000000, "FMT_XML", Source::LegacyForm},
        {"moved by one", 1370000001, 1370000000, "FMT_XML", Source::Rejected},
        {"negative", -5, 1019, "FMT_XML", Source::Rejected},
    };
    for (const Case& c : cases) {
        const std::string path = folders.dir().file(std::string(c.name) + ".plist");
        (void)kr::test::runPython(python + "plistlib.dump({'data': data, 'ts': " + std::to_string(c.ts) +
                                  ", 'checksum': legacy(data, " + std::to_string(c.checksumTs) +
                                  ", table)}, open('" + path + "', 'wb'), fmt=plistlib." + c.format + ")\n");
        KRSecurePropertyList list(path);
        EXPECT_EQ(list.source(), c.source) << c.name;
        if (c.source != Source::LegacyForm) {
            EXPECT_TRUE(list.properties().empty()) << c.name;
            continue;
        }
        // Nine top-level entries, counting the array that the checksum ignores.
        EXPECT_EQ(list.properties().size(), 9U) << c.name;
        EXPECT_EQ(list.properties().at("coins"), Value(std::int64_t{250})) << c.name;
        // Flushing replaces the legacy file at the same path, so the fresh list on the next line
        // finds the keyed form.
        ASSERT_TRUE(list.flush());
        EXPECT_EQ(KRSecurePropertyList(path).source(), Source::KeyedForm) << c.name;
    }
    // The setting outlives the lists, so the test table is taken out again before other code reads
    // legacy files.
    platform::serialization::SecureKeys::reset(KRSecurePropertyList::kSaltTableSetting);
    EXPECT_EQ(KRSecurePropertyList::builtinSaltTable().size(), table.size());
}

// A key file that is not a key is set aside: nothing it signed verifies, and the next flush writes
// under a new key.
TEST(KRSecurePropertyList, AnUnreadableKeyIsSetAsideForANewOne) {
    const kr::test::ProgramFolders folders;
    const std::string path = folders.dir().file("data/list.plist");
    KRSecurePropertyList list(path);
    list.properties() = sampleProperties();
    ASSERT_TRUE(list.flush());
    // Five bytes replace the 32-byte key while the list still holds its properties in memory.
    folders.dir().write("data/" + std::string(KRSecurePropertyList::kKeyFileName), "short");
    // Building this list is what loads the bad key and moves it to the .rejected name, so the
    // check for that file has to follow.
    EXPECT_EQ(KRSecurePropertyList(path).source(), Source::Rejected);
    EXPECT_TRUE(std::filesystem::exists(KRSecurePropertyList::keyPath() + ".rejected"));
    // The properties come from memory, not from the file that no longer verifies, so this flush
    // can sign them again under the new key.
    ASSERT_TRUE(list.flush());
    EXPECT_EQ(KRSecurePropertyList(path).properties(), sampleProperties());
}

}  // namespace
