/*
 * Writes atlas files into a mounted folder, loads them and checks which sub-texture URIs they
 * define and how each transform maps the unit square into the sheet. A good atlas is filed and
 * shared by later requests. A refused one leaves nothing behind, which lets the last test reuse a
 * single file name for all its bad inputs. The expected coordinates come from a short Python
 * script or from fractions that floats hold exactly.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/AtlasDataLoader.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureAtlasData.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Matrix4;
using engine::Resources;
using engine::TextureAtlasData;
using engine::URI;

// A folder of atlas files mounted as the database "atlases".
class AtlasFiles : public ::testing::Test {
protected:
    // Runs once for the suite. The mount has to come first, as the tests name their files by the
    // scheme "atlases".
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("atlases", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Writes the file and requests it at once. A name that has already loaded well is answered
    // from what was filed, so new content needs a new name.
    static std::shared_ptr<TextureAtlasData> load(const std::string& name, const std::string& json) {
        s_dir->write(name, json);
        return Resources::instance().get<TextureAtlasData>(URI("atlases", name));
    }

    static kr::test::TempDir* s_dir;
};

kr::test::TempDir* AtlasFiles::s_dir = nullptr;

// Lists the sub-texture URIs in the order of the container, which lets a test check that order as
// well.
std::vector<URI> keys(const TextureAtlasData& atlas) {
    std::vector<URI> out;
    for (const auto& [uri, transform] : atlas.getSubTextures()) {
        out.push_back(uri);
    }
    return out;
}

// Maps a point of the sub-texture's unit square to texture coordinates of the whole sheet,
// dropping z.
std::pair<float, float> apply(const Matrix4& m, float u, float v) {
    const auto p = Matrix4::transformPoint(m.m, {u, v, 0.0F});
    return {p.x, p.y};
}

TEST_F(AtlasFiles, EntriesAreFiledUnderTheirBasePathInKeyOrder) {
    // Origins count from the top left here, so they have to be flipped. "alpha" at y 30 with
    // height 50 gets a bottom edge of 128 - 30 - 50 = 48. Being rotated, it sends (0, 0) to (100 /
    // 256, 98 / 128) and (1, 1) to (120 / 256, 48 / 128). "zeta" is not turned and sends (0, 0) to
    // (64 / 256, 96 / 128) = (0.25, 0.75).
    const auto atlas = load("sheet.png.atlas", R"({
        "metadata": {"size": {"x": 256, "y": 128}, "scheme": "atlases", "base_path": "sprites",
                     "coordinate_system": "top_left", "format": "RGBA8888"},
        "textures": {
            "zeta": {"name": "zeta", "size": {"x": 64, "y": 32}, "origin": {"x": 64, "y": 0}},
            "alpha": {"name": "alpha", "size": {"x": 20, "y": 50}, "origin": {"x": 100, "y": 30},
                      "rotated": true},
            "renamed": {"name": "zeta", "size": {"x": 1, "y": 1}, "origin": {"x": 0, "y": 0}},
            "lost": {"name": "nowhere", "size": {"x": 1, "y": 1}}
        }
    })");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getURI(), URI("atlases", "sheet.png.atlas"));
    EXPECT_EQ(atlas->getLoader(), &engine::AtlasDataLoader::instance());
    // "renamed" is looked up as "zeta" and files zeta's geometry again; "nowhere" has no entry.
    EXPECT_EQ(keys(*atlas),
              (std::vector<URI>{URI("atlases", "sprites/alpha"), URI("atlases", "sprites/zeta")}));
    // A second request returns the same object, so the atlas was filed.
    EXPECT_EQ(Resources::instance().get<TextureAtlasData>(URI("atlases", "sheet.png.atlas")), atlas);

    // The tuples stand in key order, alpha before zeta, because the loop below reads the rows as
    // it walks the sub-textures.
    const std::string expected = kr::test::runPython(
        "W, H = 256, 128\n"
        "for (w, h, x, y, r) in [(20, 50, 100, 30, True), (64, 32, 64, 0, False)]:\n"
        "    y = H - y - h\n"
        "    for u, v in [(0, 0), (1, 1)]:\n"
        "        if r: u, v = v, 1 - u\n"
        "        print('%.9g %.9g' % ((x + u * w) / W, (y + v * h) / H))\n");
    std::istringstream in(expected);
    for (const auto& [uri, transform] : atlas->getSubTextures()) {
        // Two opposite corners are enough to show the offset, the size and the direction of the
        // turn.
        for (const auto& [u, v] : {std::pair{0.0F, 0.0F}, std::pair{1.0F, 1.0F}}) {
            float eu = 0;
            float ev = 0;
            in >> eu >> ev;
            const auto [mu, mv] = apply(transform, u, v);
            EXPECT_NEAR(mu, eu, 1e-6) << uri.getURI();
            EXPECT_NEAR(mv, ev, 1e-6) << uri.getURI();
        }
    }
}

TEST_F(AtlasFiles, MetadataVariantsThatMeanTheSame) {
    // One entry shared by all the variants, so only the metadata can make their results differ.
    const char* entry =
        R"("textures": {"a": {"name": "a", "size": {"x": 64, "y": 32}, "origin": {"x": 64, "y": 0}}})";
    const auto reference = load("plain.atlas", std::string(R"({"metadata": {"size": {"x": 256, "y": 128},
        "base_path": "dir/"}, )") + entry + "}");
    ASSERT_NE(reference, nullptr);
    // No scheme: the atlas's own database. Bottom-left origins: (0, 0) lands on (0.25, 0).
    ASSERT_EQ(keys(*reference), std::vector<URI>{URI("atlases", "dir/a")});
    EXPECT_EQ(apply(reference->getSubTextures().begin()->second, 0, 0), (std::pair{0.25F, 0.0F}));
    // The far corner is (64 + 64) / 256 = 0.5 and 32 / 128 = 0.25. These are exact in binary, so
    // plain equality works.
    EXPECT_EQ(apply(reference->getSubTextures().begin()->second, 1, 1), (std::pair{0.5F, 0.25F}));

    // A slash at the end of the base path makes no difference. "TOP_LEFT" in capitals is not
    // recognised and leaves the origin at the bottom left, and a scheme that is not a text falls
    // back to the atlas's own database.
    const std::vector<std::string> sameMetadata{
        R"("size": {"x": 256, "y": 128}, "base_path": "dir", "scheme": "atlases")",
        R"("size": {"x": 256, "y": 128}, "base_path": "dir/", "coordinate_system": "bottom_left")",
        R"("size": {"x": 256, "y": 128}, "base_path": "dir", "coordinate_system": "TOP_LEFT", "scheme": 3)",
    };
    int n = 0;
    for (const std::string& metadata : sameMetadata) {
        // The number gives each variant its own file, so each one is really parsed.
        const auto atlas = load("variant" + std::to_string(n++) + ".atlas",
                                "{\"metadata\": {" + metadata + "}, " + entry + "}");
        ASSERT_NE(atlas, nullptr) << metadata;
        EXPECT_EQ(atlas->getSubTextures(), reference->getSubTextures()) << metadata;
    }

    // A size with a fraction does no harm here, because the size matters only once there are
    // entries.
    const auto noTextures = load("empty.atlas", R"({"metadata": {"size": {"x": 1.5, "y": 2}}})");
    ASSERT_NE(noTextures, nullptr);
    EXPECT_TRUE(noTextures->getSubTextures().empty());
}

// Refused files give an empty load result: nothing is filed, so a later request tries again.
TEST_F(AtlasFiles, MalformedFilesAreRefused) {
    // The second text is a part of the expected warning; where it is empty, only the refusal is
    // checked. The last case nests 5000 arrays, which must end in an ordinary refusal too.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"not json", ""},
        {"[1, 2]", ""},
        {R"({"metadata": 4})", ""},
        {R"({"textures": []})", ""},
        {R"({"metadata": {"size": {"x": 4, "y": 4}}, "textures": {"a": 5}})", ""},
        {R"({"metadata": {"size": {"x": 4, "y": 4}}, "textures": {"a": {"name": 5}}})", ""},
        // Reals are no sizes, and an atlas with entries needs one.
        {R"({"metadata": {"size": {"x": 512.0, "y": 512.0}}, "textures": {"a": {"name": "a"}}})",
         "AtlasDataLoader::load - WARNING - 'atlases://bad.atlas' has entries but no atlas size"},
        {R"({"metadata": {"size": {"x": 0, "y": 4}}, "textures": {"a": {"name": "a"}}})", "no atlas size"},
        {R"({"metadata": {"size": {"x": 4, "y": 4}, "scheme": "scripts"}, "textures": {"a": {"name": "a"}}})",
         "AtlasDataLoader::load - WARNING - 'atlases://bad.atlas' names sub-textures of another database "
         "('scripts')"},
        {std::string(5000, '[') + std::string(5000, ']'), ""},
    };
    for (const auto& [json, message] : cases) {
        // Created before the load so that it catches the warning.
        dbg::PrintCapture capture;
        // Cuts the text to 80 characters, as the nested case is 10000 long.
        EXPECT_EQ(load("bad.atlas", json), nullptr) << json.substr(0, 80);
        if (!message.empty()) {
            bool found = false;
            // Looks for the expected part in any captured message, since others may be printed as
            // well.
            for (const std::string& m : capture.messages()) {
                found = found || m.find(message) != std::string::npos;
            }
            EXPECT_TRUE(found) << message;
        }
    }
    EXPECT_EQ(Resources::instance().get<TextureAtlasData>(URI("atlases", "missing.atlas")), nullptr);
    // Nothing was filed for the refused name: once the file is good it loads.
    EXPECT_NE(load("bad.atlas", R"({"textures": {}})"), nullptr);
}

}  // namespace
