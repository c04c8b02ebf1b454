#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archon/ArchonManifest.h"
#include "tests/support/Protoc.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tools/archondb/PackageDescription.h"
#include "tools/archondb/PackageWriter.h"

namespace {

namespace fs = std::filesystem;
using engine::ArchonManifest;
using Symbols = std::vector<ArchonManifest::SymbolicName>;

std::vector<std::uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

kr::test::ProcessResult pack(const std::string& arguments) {
    return kr::test::runCommand(kr::test::shellQuote(KR_ARCHONDB_PACK) + " " + arguments + " 2>&1");
}

std::optional<ArchonManifest> readManifest(const std::string& package, const std::string& subConfig,
                                           const std::string& language) {
    return ArchonManifest::read(
        bytesOf(package + "/manifest.db"), subConfig, language,
        [&](const std::string& stored, std::vector<std::uint8_t>& out) {
            out = bytesOf(package + "/" + stored);
            return !out.empty();
        },
        "test");
}

// The files a package folder holds, relative to it.
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            names.push_back(fs::relative(entry.path(), folder).generic_string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Sources with a variant folder, an excluded file, a blob of the images, an alias and localization.
class PackageWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("src/a.txt", "alpha");
        m_dir.write("src/dir/b.png", std::string("\x89PNG\0low", 8));
        m_dir.write("src/hq/dir/b.png", std::string("\x89PNG\0high!", 10));
        m_dir.write("src/skip.tmp", "left out");
        m_dir.write("src/loc/en.json", R"({"hello": "Hi \u2603", "bye": [66, 1114111]})");
        m_dir.write("src/loc/styles.json", R"({"wrap_characters": " -", "styles": [
            {"name": "title", "font": "assets://f.ttf", "size": 20, "prepack_characters": "AB", "hinting": false},
            {"name": "bare"}]})");
        m_dir.write("description.json", R"({
            "name": "assets",
            "subconfigs": ["hq", "lq"],
            "exclude": ["\\.tmp$"],
            "variants": [{"folder": "hq", "subconfigs": ["hq"]}],
            "symbolic_names": {"alias": "a.txt"},
            "blobs": [{"file": "packed.blob", "include": "\\.png$"}],
            "localization": {"strings": {"en": "loc/en.json"}, "styles": "loc/styles.json"}
        })");
    }

    std::string package() const { return m_dir.file("out/assets.archondb"); }

    kr::test::TempDir m_dir;
};

TEST_F(PackageWriterTest, WritesWhatProtocAndPythonRead) {
    const auto result =
        pack("--description " + kr::test::shellQuote(m_dir.file("description.json")) + " " +
             kr::test::shellQuote(m_dir.file("src")) + " " + kr::test::shellQuote(m_dir.file("out")));
    ASSERT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(listing(package()),
              (std::vector<std::string>{"a.txt", "localization/en/lstrings.lstrings",
                                        "localization/styles.styles", "manifest.db", "packed.blob"}));

    // Python takes the files apart on its own: the manifest's varint framing, the blob's struct header,
    // and protoc for every message, each compared with the text it should hold.
    const std::string folders = "package = '" + package() + "'\nsource = '" + m_dir.file("src") + "'\n";
    const std::string checked = kr::test::runPython(folders + kr::test::pythonProtocHelpers() + R"(
import json, struct
A = 'engine.serialization.protobuf.archon.'
def same(type, data, text):
    got, want = decode(A + type, data), decode(A + type, encode(A + type, text))
    if got != want:
        print('%s differs:\n%s\nwanted:\n%s' % (type, got, want))
def records(data):
    out, i = [], 0
    while i < len(data):
        n, shift = 0, 0
        while True:
            byte = data[i]; i += 1
            n |= (byte & 0x7F) << shift; shift += 7
            if not byte & 0x80: break
        out.append(data[i:i + n]); i += n
    assert i == len(data), 'framing overruns'
    return out
manifest = records(open(package + '/manifest.db', 'rb').read())
print(len(manifest), 'records')
strings = ''.join('strings { id: %d value: "%s" } ' % pair for pair in [
    (1, 'a.txt'), (3, 'localization/en/lstrings.lstrings'), (4, 'localization/styles.styles'), (5, 'alias'),
    (6, 'dir/b.png'), (7, 'localization/lstrings.lstrings'), (8, 'packed.blob')])
same('ArchonDb', manifest[0], strings + 'config_count: 2')
same('ArchonDb.Config', manifest[1], 'subconfig: "hq" language: "en"')
same('ArchonDb.ConfigBody', manifest[2],
     'strings { id: 2 value: "hq/dir/b.png" } assets { path_id: 1 } assets { path_id: 2 } assets { path_id: 3 } '
     'assets { path_id: 4 } blobs { path_id: 8 } symbolic_names { name_id: 1 path_id: 1 } '
     'symbolic_names { name_id: 5 path_id: 1 } symbolic_names { name_id: 6 path_id: 2 } '
     'symbolic_names { name_id: 7 path_id: 3 } symbolic_names { name_id: 4 path_id: 4 }')
same('ArchonDb.Config', manifest[3], 'subconfig: "lq" language: "en"')
same('ArchonDb.ConfigBody', manifest[4],
     'assets { path_id: 1 } assets { path_id: 6 } assets { path_id: 3 } assets { path_id: 4 } blobs { path_id: 8 } '
     'symbolic_names { name_id: 1 path_id: 1 } symbolic_names { name_id: 5 path_id: 1 } '
     'symbolic_names { name_id: 6 path_id: 6 } symbolic_names { name_id: 7 path_id: 3 } '
     'symbolic_names { name_id: 4 path_id: 4 }')

blob = open(package + '/packed.blob', 'rb').read()
(n,) = struct.unpack('<I', blob[:4])
low, high = open(source + '/dir/b.png', 'rb').read(), open(source + '/hq/dir/b.png', 'rb').read()
same('ArchonBlob', blob[4:4 + n], 'entries { name: "dir/b.png" offset: 0 size: %d } entries { name: "hq/dir/b.png" offset: %d size: %d }'
     % (len(low), len(low), len(high)))
print('blob data', blob[4 + n:] == low + high)

texts = json.load(open(source + '/loc/en.json'))
def points(text): return ' '.join('text: %d' % p for p in (text if isinstance(text, list) else map(ord, text)))
same('LocalizedStrings', open(package + '/localization/en/lstrings.lstrings', 'rb').read(),
     'string_1: "en" ' + ' '.join('strings { key: "%s" %s }' % (k, points(texts[k])) for k in sorted(texts)))
same('LocalizedStyles', open(package + '/localization/styles.styles', 'rb').read(),
     'string_1: "*" wrap_characters: 32 wrap_characters: 45 styles { name: "title" font: "assets://f.ttf" size: 20 '
     'prepack_characters: 65 prepack_characters: 66 hinting: false } styles { name: "bare" }')
print('loose', open(package + '/a.txt', 'rb').read() == open(source + '/a.txt', 'rb').read())
)");
    EXPECT_EQ(checked, "5 records\nblob data True\nloose True\n");

    // Our own reader resolves each configuration to the right files.
    const auto hq = readManifest(package(), "hq", "en");
    ASSERT_TRUE(hq);
    EXPECT_EQ(hq->symbolicNames(),
              (Symbols{{"a.txt", "a.txt"},
                       {"alias", "a.txt"},
                       {"dir/b.png", "hq/dir/b.png"},
                       {"localization/lstrings.lstrings", "localization/en/lstrings.lstrings"},
                       {"localization/styles.styles", "localization/styles.styles"}}));
    EXPECT_EQ(hq->blobs(), std::vector<std::string>{"packed.blob"});
    const auto lq = readManifest(package(), "lq", "en");
    ASSERT_TRUE(lq);
    EXPECT_EQ(lq->symbolicNames()[2], (ArchonManifest::SymbolicName{"dir/b.png", "dir/b.png"}));
    EXPECT_FALSE(readManifest(package(), "hq", "de"));
}

TEST_F(PackageWriterTest, BodyFilesAndALocalizationPerLanguage) {
    m_dir.write("src/loc/de.json", R"({"hello": "Hallo"})");
    m_dir.write("src/loc/de-styles.json", R"({"styles": [{"name": "title", "font": "assets://de.ttf"}]})");
    kr::tools::PackageDescription description;
    description.name = "assets";
    description.languages = {"en", "de"};
    description.body_files = true;
    description.strings = {{"en", "loc/en.json"}, {"de", "loc/de.json"}};
    description.styles = {{"", "loc/styles.json"}, {"de", "loc/de-styles.json"}};
    std::string error;
    ASSERT_TRUE(kr::tools::PackageWriter::write(description, m_dir.file("src"), m_dir.file("out"), error))
        << error;
    EXPECT_EQ(listing(package()),
              (std::vector<std::string>{"a.txt", "configs/1.body", "configs/2.body", "dir/b.png",
                                        "hq/dir/b.png", "localization/de/lstrings.lstrings",
                                        "localization/de/styles.styles", "localization/en/lstrings.lstrings",
                                        "localization/styles.styles", "manifest.db", "skip.tmp"}));
    const auto de = readManifest(package(), "", "de");
    ASSERT_TRUE(de);
    const Symbols& symbols = de->symbolicNames();
    EXPECT_NE(std::find(symbols.begin(), symbols.end(),
                        ArchonManifest::SymbolicName{"localization/styles.styles",
                                                     "localization/de/styles.styles"}),
              symbols.end());
    EXPECT_EQ(
        kr::test::protocDecode("engine.serialization.protobuf.archon.LocalizedStrings",
                               m_dir.read("out/assets.archondb/localization/de/lstrings.lstrings")),
        "string_1: \"de\"\nstrings {\n  key: \"hello\"\n  text: 72\n  text: 97\n  text: 108\n  text: 108\n"
        "  text: 111\n}\n");
    const auto en = readManifest(package(), "", "en");
    ASSERT_TRUE(en);
    EXPECT_EQ(en->assets().size(), 6U);  // the three files, hq/ as a plain folder, strings and styles
}

TEST_F(PackageWriterTest, RefusesWhatCannotBeAPackageAndKeepsTheOldOne) {
    kr::tools::PackageDescription good;
    good.name = "assets";
    std::string error;
    ASSERT_TRUE(kr::tools::PackageWriter::write(good, m_dir.file("src"), m_dir.file("out"), error)) << error;
    const std::vector<std::string> before = listing(package());

    m_dir.write("src/localization/lstrings.lstrings", "made by hand");
    const struct {
        const char* what;
        std::function<void(kr::tools::PackageDescription&)> change;
        std::string error;
    } cases[] = {
        {"name", [](auto& d) { d.name = ".."; }, "the database name '..' cannot name a package folder"},
        {"no languages", [](auto& d) { d.languages.clear(); },
         "a package needs at least one sub-configuration and one language"},
        {"exclude", [](auto& d) { d.exclude = {"("}; }, "the exclude pattern '(' does not compile"},
        {"variant",
         [](auto& d) {
             d.variants = {{"../src", {}, {}}};
         },
         "the variant folder '../src' is not inside the source folder"},
        {"blob pattern",
         [](auto& d) {
             d.blobs = {{"x.blob", "[a"}};
         },
         "the blob pattern '[a' does not compile"},
        {"blob over an asset",
         [](auto& d) {
             d.blobs = {{"a.txt", "png"}};
         },
         "the blob file 'a.txt' cannot be a stored file of its own"},
        {"blob outside",
         [](auto& d) {
             d.blobs = {{"../x.blob", "png"}};
         },
         "the blob file '../x.blob' cannot be a stored file of its own"},
        {"alias",
         [](auto& d) {
             d.symbolic_names = {{"alias", "none.txt"}};
         },
         "the symbolic name 'alias' stands for 'none.txt', which is no asset"},
        {"strings missing",
         [](auto& d) {
             d.strings = {{"en", "loc/none.json"}};
         },
         "the strings file 'loc/none.json' cannot be read from the source folder"},
        {"strings outside",
         [](auto& d) {
             d.strings = {{"en", "../description.json"}};
         },
         "the strings file '../description.json' cannot be read from the source folder"},
        {"strings and a file",
         [](auto& d) {
             d.strings = {{"en", "loc/en.json"}};
         },
         "'localization/lstrings.lstrings' is both a source file and made from the localization sources"},
        {"style field",
         [](auto& d) {
             d.styles = {{"", "loc/bad-style.json"}};
         },
         "loc/bad-style.json: style 1: \"size\" is not a style field of that type"},
        {"code point",
         [](auto& d) {
             d.styles = {{"", "loc/bad-point.json"}};
         },
         "loc/bad-point.json: \"wrap_characters\"[0] is not a code point"},
    };
    m_dir.write("src/loc/bad-style.json", R"({"styles": [{"name": "a", "size": "big"}]})");
    m_dir.write("src/loc/bad-point.json", R"({"wrap_characters": [-1]})");
    for (const auto& c : cases) {
        kr::tools::PackageDescription description = good;
        c.change(description);
        EXPECT_FALSE(
            kr::tools::PackageWriter::write(description, m_dir.file("src"), m_dir.file("out"), error))
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(listing(package()), before) << c.what;
    }
    EXPECT_EQ(listing(m_dir.file("out")).size(), before.size());  // no partial package left behind

    // A package written again replaces the old one whole.
    fs::remove(m_dir.file("src/a.txt"));
    ASSERT_TRUE(kr::tools::PackageWriter::write(good, m_dir.file("src"), m_dir.file("out"), error)) << error;
    EXPECT_FALSE(fs::exists(package() + "/a.txt"));
}

TEST_F(PackageWriterTest, CommandLine) {
    EXPECT_EQ(pack("").exit_code, 2);
    EXPECT_EQ(pack("--bogus a b").exit_code, 2);
    const auto broken =
        pack("--description " + kr::test::shellQuote(m_dir.file("src/a.txt")) + " " +
             kr::test::shellQuote(m_dir.file("src")) + " " + kr::test::shellQuote(m_dir.file("out")));
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_NE(broken.output.find("archondb_pack: " + m_dir.file("src/a.txt") + ": line 1: "),
              std::string::npos)
        << broken.output;
    // Without a description: one configuration ("", "en") named after the folder.
    const auto plain =
        pack(kr::test::shellQuote(m_dir.file("src") + "/") + " " + kr::test::shellQuote(m_dir.file("out")));
    ASSERT_EQ(plain.exit_code, 0) << plain.output;
    const auto manifest = readManifest(m_dir.file("out/src.archondb"), "", "en");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->assets().size(), 6U);
}

// The digest table lists every stored asset, loose or packed, with Python's MD5 of its content, as
// C literals that Python reads back byte for byte; packing the same again leaves the file untouched.
TEST_F(PackageWriterTest, WritesTheDigestTableOfWhatItPacked) {
    m_dir.write("src/odd \"name\\?\xc3\xa9.txt", "odd");
    const std::string table = m_dir.file("gen/table.cpp");
    const std::string command = "--description " + kr::test::shellQuote(m_dir.file("description.json")) +
                                " --digest-table " + kr::test::shellQuote(table) + " " +
                                kr::test::shellQuote(m_dir.file("src")) + " " +
                                kr::test::shellQuote(m_dir.file("out"));
    const auto result = pack(command);
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const std::string checked =
        kr::test::runPython("package = '" + package() + "'\ntable = '" + table + "'\n" + R"(
import ast, hashlib, os, re, struct
source = open(table).read()
entries = [(ast.literal_eval('b' + name), bytes(int(b, 16) for b in digest.split(', ')))
           for name, digest in re.findall(r'\{("(?:[^"\\]|\\.)*"), \{([^}]*)\}\}', source)]
# Every stored file the package holds, read the way the format lays it out.
files = {}
for folder, _, names in os.walk(package):
    for name in names:
        path = os.path.join(folder, name)
        stored = os.path.relpath(path, package).encode()
        if stored in (b'manifest.db', b'packed.blob'):
            continue
        files[stored] = open(path, 'rb').read()
blob = open(os.path.join(package, 'packed.blob'), 'rb').read()
n = struct.unpack('<I', blob[:4])[0]
files[b'dir/b.png'] = blob[4 + n:4 + n + 8]
files[b'hq/dir/b.png'] = blob[4 + n + 8:4 + n + 18]
expected = sorted((name, hashlib.md5(data).digest()) for name, data in files.items())
print('same' if entries == expected else 'differs:\n%r\n%r' % (entries, expected))
)");
    EXPECT_EQ(checked, "same\n");
    EXPECT_NE(kr::test::runCommand("grep -c shippedTable " + kr::test::shellQuote(table)).output, "0\n");

    const auto written = std::filesystem::last_write_time(table);
    ASSERT_EQ(pack(command).exit_code, 0);
    EXPECT_EQ(std::filesystem::last_write_time(table), written);
}

}  // namespace
