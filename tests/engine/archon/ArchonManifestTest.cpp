/*
 * Checks how ArchonManifest::read picks one configuration out of a manifest held in memory, and
 * how it words each refusal. SetUpTestSuite runs a Python script once, which writes the manifests
 * and body files into a package folder that the tests share and only read. The helper read() loads
 * one manifest and hands over a callback for bodies kept in separate files, so a test can see in
 * m_asked which stored files were wanted. One test compares the lists of accepted manifests, the
 * other the warnings of refused ones.
 */
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/ArchonManifest.h"
#include "engine/core/dbg/Print.h"
#include "tests/support/Protoc.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::ArchonManifest;
using Names = std::vector<std::string>;
using Symbols = std::vector<ArchonManifest::SymbolicName>;

// Manifests and body files, each written by Python from records that protoc encodes from text.
// raw() frames bytes that are no message at all; unframed() adds bytes without a length.
const char* kFixtures = R"(
import os, sys
folder = sys.argv[1] if len(sys.argv) > 1 else os.environ['FIXTURES']
P = 'engine.serialization.protobuf.archon.'
def head(text): return frame(encode(P + 'ArchonDb', text))
def config(text): return frame(encode(P + 'ArchonDb.Config', text))
def body(text): return frame(encode(P + 'ArchonDb.ConfigBody', text))
def raw(data): return frame(data)
def write(name, *records):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(b''.join(records))

STRINGS = 'strings { id: 1 value: "a.png" } strings { id: 2 value: "b.png" } strings { id: 3 value: "alias" }'
write('no-configs', head('config_count: 0'), b'\xff\xff anything')
write('three', head('config_count: 3 ' + STRINGS),
      config('subconfig: "hq" language: "en"'), raw(b'\xff\xff never parsed'),
      config('subconfig: "hq" language: "de"'), body('assets { path_id: 1 } symbolic_names { name_id: 3 path_id: 1 }'),
      b'\xff not even a record')
write('one', head('config_count: 1 ' + STRINGS), config('subconfig: "hq" language: "en"'), body('assets { path_id: 1 }'))
write('zh', head('config_count: 1 ' + STRINGS), config('language: "zh"'), body('assets { path_id: 1 }'))
write('body-file', head('config_count: 2 ' + STRINGS),
      config('subconfig: "hq" language: "de" body_file: "bodies/de.body"'),
      config('subconfig: "hq" language: "en" body_file: "bodies/en.body"'))
write('bodies/en.body', config('subconfig: "hq" language: "en"'),
      body('strings { id: 4 value: "c.png" } assets { path_id: 4 } assets { path_id: 2 } blobs { path_id: 1 }'))
write('bodies/other.body', config('subconfig: "hq" language: "de"'), body('assets { path_id: 1 }'))
for name, body_file in [('other-body', 'bodies/other.body'), ('missing-body', 'bodies/none.body'),
                        ('body-outside', '../outside.body'), ('body-absolute', '/etc/passwd'), ('body-empty-name', '')]:
    write(name, head('config_count: 1'), config('subconfig: "hq" language: "en" body_file: "%s"' % body_file))
def single(name, strings, text):
    write(name, head('config_count: 1 ' + strings), config('subconfig: "hq" language: "en"'), body(text))
single('override', 'strings { id: 1 value: "old.png" }', 'strings { id: 1 value: "new.png" } assets { path_id: 1 }')
single('twice', STRINGS, 'assets { path_id: 1 } assets { path_id: 2 } assets { path_id: 1 } '
                         'symbolic_names { name_id: 3 path_id: 2 } symbolic_names { name_id: 1 path_id: 1 }')
single('asset-up', 'strings { id: 1 value: "../secret" }', 'assets { path_id: 1 }')
single('asset-inner-up', 'strings { id: 1 value: "a/../../secret" }', 'assets { path_id: 1 }')
single('asset-absolute', 'strings { id: 1 value: "/abs/x.png" }', 'assets { path_id: 1 }')
single('blob-up', STRINGS + ' strings { id: 9 value: "x/../../b.blob" }', 'assets { path_id: 1 } blobs { path_id: 9 }')
single('missing-id', STRINGS, 'assets { path_id: 9 }')
single('missing-name-id', STRINGS, 'assets { path_id: 1 } symbolic_names { name_id: 8 path_id: 1 }')
single('symbol-twice', STRINGS, 'assets { path_id: 1 } assets { path_id: 2 } '
                                'symbolic_names { name_id: 3 path_id: 1 } symbolic_names { name_id: 3 path_id: 2 }')
single('symbol-not-asset', STRINGS, 'assets { path_id: 1 } symbolic_names { name_id: 3 path_id: 2 }')
whole = head('config_count: 1') + config('subconfig: "hq" language: "en"') + body('assets { path_id: 1 }')
write('truncated', whole[:-1])
write('empty')
write('bad-head', raw(encode(P + 'ArchonDb', 'strings { id: 1 }')))
write('bad-config', head('config_count: 1'), raw(b'\x0a\x02hq'))
)";

// The package folder is shared by the whole suite, while m_asked belongs to the fixture object and
// so starts empty in each test. Within one test the cases run in a loop on the same object, which
// is why each loop clears m_asked itself.
class ArchonManifestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held through a static pointer so that the folder lives from suite setup to suite
        // teardown.
        s_dir = new kr::test::TempDir();
        // The protoc helpers must come first, because kFixtures calls frame() and encode() without
        // defining them.
        const std::string script = s_dir->write("fixtures.py", kr::test::pythonProtocHelpers() + kFixtures);
        // The script takes the package folder as its first argument and creates it, with
        // subfolders such as "bodies", while writing. Each part is quoted on its own, so a path
        // with spaces stays one argument.
        const auto result = kr::test::runCommand(kr::test::shellQuote(kr::test::pythonPath()) + " " +
                                                 kr::test::shellQuote(script) + " " +
                                                 kr::test::shellQuote(s_dir->file("package")));
        // Without this check a script that stopped halfway would show up only later, as fixtures
        // that cannot be read.
        ASSERT_EQ(result.exit_code, 0);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // False means that the file could not be opened, and bytes is then left as it was. An empty
    // file is a success with no bytes, which the case "empty" relies on.
    static bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        // Stream buffer iterators copy the raw bytes; formatted reading would skip bytes that look
        // like white space.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

    // Reads the manifest of that name as the database "db" wanting ("hq", language); every stored
    // file asked for is recorded and read from the package folder.
    std::optional<ArchonManifest> read(const std::string& name, const std::string& language = "en",
                                       const std::string& subConfig = "hq") {
        std::vector<std::uint8_t> bytes;
        // An unreadable fixture leaves bytes empty, and the manifest would then be refused just
        // like the case "empty". This check keeps a misspelt fixture name from passing as an
        // expected refusal.
        EXPECT_TRUE(readFile(s_dir->file("package/" + name), bytes)) << name;
        return ArchonManifest::read(
            bytes, subConfig, language,
            [this](const std::string& stored, std::vector<std::uint8_t>& out) {
                // Recorded before the read, so a body file that does not exist is in the list too.
                m_asked.push_back(stored);
                return readFile(s_dir->file("package/" + stored), out);
            },
            "db");
    }

    static kr::test::TempDir* s_dir;
    Names m_asked;
};

kr::test::TempDir* ArchonManifestTest::s_dir = nullptr;

// The lists are compared in order, and that order is the body's own. In "body-file" the body lists
// the ids 4 and 2: id 4 is its own string "c.png" and id 2 is "b.png" from the head, giving
// {"c.png", "b.png"}. In "twice" the ids 1, 2, 1 give {"a.png", "b.png"}, the first mention
// keeping its place.
TEST_F(ArchonManifestTest, ReadsTheChosenConfigurationOnly) {
    const struct {
        const char* manifest;
        const char* language;
        Names assets;
        Symbols symbols;
        Names blobs;
        Names asked;
    } cases[] = {
        // No configuration: an empty one, whatever follows the head.
        {"no-configs", "en", {}, {}, {}, {}},
        // The first entry's body is skipped unparsed; nothing after the chosen entry is read.
        {"three", "de", {"a.png"}, {{"alias", "a.png"}}, {}, {}},
        {"body-file", "en", {"c.png", "b.png"}, {}, {"a.png"}, {"bodies/en.body"}},
        // A body's string replaces the head's of the same id; an asset listed twice is one asset.
        {"override", "en", {"new.png"}, {}, {}, {}},
        {"twice", "en", {"a.png", "b.png"}, {{"alias", "b.png"}, {"a.png", "a.png"}}, {}, {}},
    };
    for (const auto& c : cases) {
        m_asked.clear();
        const auto manifest = read(c.manifest, c.language);
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(manifest) << c.manifest;
        EXPECT_EQ(manifest->assets(), c.assets) << c.manifest;
        EXPECT_EQ(manifest->symbolicNames(), c.symbols) << c.manifest;
        EXPECT_EQ(manifest->blobs(), c.blobs) << c.manifest;
        // The "de" entry of "body-file" comes first and names a body file that the fixtures do not
        // contain. Only the chosen entry's file may be asked for, so the list holds
        // "bodies/en.body" alone.
        EXPECT_EQ(m_asked, c.asked) << c.manifest;
    }
}

// Offsets in the reasons count from the start of the manifest and point at a record's length. In
// "truncated" the head takes 3 bytes and the configuration 9, so the body starts at byte 12; its
// length says 4 and the cut leaves 3.
TEST_F(ArchonManifestTest, RefusesAManifestWithTheReason) {
    const struct {
        const char* manifest;
        const char* language;
        // The text after the common prefix of the warning. For "three" and "fr" both real entries
        // are passed over, and the third is read at byte 36 + 9 + 16 + 9 + 11 = 81. There the
        // bytes 0xFF 0x20 form the length 127 + 32 * 128 = 4223, and 17 bytes follow.
        std::string reason;
    } cases[] = {
        {"one", "de", "none of its 1 configurations is for sub-configuration 'hq' and language 'de'"},
        {"zh", "zh-Hans",
         "none of its 1 configurations is for sub-configuration 'hq' and language 'zh-Hans'"},
        {"three", "fr", "configuration 3 of 3: the record at byte 81 needs 4223 bytes, 17 remain"},
        {"other-body", "en",
         "the body file 'bodies/other.body' is for sub-configuration 'hq' and language 'de'"},
        {"missing-body", "en", "the body file 'bodies/none.body' is missing or empty"},
        {"body-outside", "en", "the body file '../outside.body' could leave the package"},
        {"body-absolute", "en", "the body file '/etc/passwd' could leave the package"},
        {"body-empty-name", "en", "the body file '' could leave the package"},
        {"asset-up", "en", "an asset '../secret' could leave the package"},
        {"asset-inner-up", "en", "an asset 'a/../../secret' could leave the package"},
        {"asset-absolute", "en", "an asset '/abs/x.png' could leave the package"},
        {"blob-up", "en", "a blob file 'x/../../b.blob' could leave the package"},
        {"missing-id", "en", "an asset names the string 9, which the string table lacks"},
        {"missing-name-id", "en", "a symbolic name names the string 8, which the string table lacks"},
        {"symbol-twice", "en", "the symbolic name 'alias' comes twice"},
        {"symbol-not-asset", "en", "the symbolic name 'alias' stands for 'b.png', which is not an asset"},
        {"truncated", "en", "configuration 1 of 1: the record at byte 12 needs 4 bytes, 3 remain"},
        {"empty", "en", "the file is empty"},
        {"bad-head", "en",
         "head: the record at byte 0 is not a whole 'engine.serialization.protobuf.archon.ArchonDb'"},
        {"bad-config", "en",
         "configuration 1 of 1: the record at byte 3 is not a whole "
         "'engine.serialization.protobuf.archon.ArchonDb.Config'"},
    };
    for (const auto& c : cases) {
        m_asked.clear();
        // A new capture for each case, so that a warning from an earlier case cannot satisfy this
        // one.
        dbg::PrintCapture capture;
        EXPECT_FALSE(read(c.manifest, c.language)) << c.manifest;
        EXPECT_TRUE(
            capture.contains("ArchonManifest::read - WARNING - manifest of 'db' refused: " + c.reason))
            << c.manifest << ": " << (capture.messages().empty() ? "" : capture.messages().back());
        // Nothing outside the package was asked for.
        for (const std::string& asked : m_asked) {
            // Stricter than a check by path component, as two dots anywhere in the name fail it.
            // Of these cases, "other-body" and "missing-body" can be refused only after asking for
            // the file; a name that could leave the package has to be turned down from its text,
            // before the callback runs.
            EXPECT_EQ(asked.find(".."), std::string::npos) << c.manifest;
            EXPECT_NE(asked.front(), '/') << c.manifest;
        }
    }
}

}  // namespace
