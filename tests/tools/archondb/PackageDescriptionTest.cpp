#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/files/ArchonBuildConfiguration.h"
#include "tests/support/Python.h"
#include "tools/archondb/PackageDescription.h"

namespace {

using kr::tools::PackageDescription;

TEST(PackageDescription, ReadsEveryKey) {
    std::string error;
    const auto description = PackageDescription::fromJson(R"({
        "name": "assets",
        "subconfigs": ["low-quality", "high-quality"],
        "languages": ["en", "zh-Hans"],
        "exclude": ["\\.psd$"],
        "variants": [{"folder": "hq", "subconfigs": ["high-quality"]}, {"folder": "de", "languages": ["de"]}],
        "symbolic_names": {"logo": "images/logo.png"},
        "blobs": [{"file": "images.blob", "include": "^images/"}],
        "body_files": true,
        "localization": {"strings": {"en": "text/en.json"}, "styles": "text/styles.json"}
    })",
                                                          error);
    ASSERT_TRUE(description) << error;
    EXPECT_EQ(description->name, "assets");
    EXPECT_EQ(description->subconfigs, (std::vector<std::string>{"low-quality", "high-quality"}));
    EXPECT_EQ(description->languages, (std::vector<std::string>{"en", "zh-Hans"}));
    EXPECT_EQ(description->exclude, std::vector<std::string>{"\\.psd$"});
    ASSERT_EQ(description->variants.size(), 2U);
    EXPECT_EQ(description->variants[0].folder, "hq");
    EXPECT_EQ(description->variants[0].subconfigs, std::vector<std::string>{"high-quality"});
    EXPECT_TRUE(description->variants[0].languages.empty());
    EXPECT_EQ(description->variants[1].languages, std::vector<std::string>{"de"});
    EXPECT_EQ(description->symbolic_names.at("logo"), "images/logo.png");
    ASSERT_EQ(description->blobs.size(), 1U);
    EXPECT_EQ(description->blobs[0].include, "^images/");
    EXPECT_TRUE(description->body_files);
    EXPECT_EQ(description->strings.at("en"), "text/en.json");
    EXPECT_EQ(description->styles.at(""), "text/styles.json");

    const auto defaults = PackageDescription::fromJson("{}", error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->subconfigs, std::vector<std::string>{""});
    EXPECT_EQ(defaults->languages, std::vector<std::string>{"en"});
    EXPECT_FALSE(defaults->body_files);
}

TEST(PackageDescription, SaysWhatIsWrong) {
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"{", "line 1: "},
        {"[]", "the description must be a JSON object"},
        {R"({"name": "a", "name": "b"})", "line 1: "},
        {R"({"nmae": "a"})", "the description has the unknown key \"nmae\""},
        {R"({"name": 3})", "\"name\" must be a string"},
        {R"({"languages": "en"})", "\"languages\" must be an array of strings"},
        {R"({"languages": ["en", 1]})", "\"languages\"[1] must be a string"},
        {R"({"body_files": 1})", "\"body_files\" must be true or false"},
        {R"({"variants": [{"subconfigs": []}]})", "\"variants\"[0].folder must be a string"},
        {R"({"variants": [{"folder": "a", "colour": 1}]})", "\"variants\"[0] has the unknown key \"colour\""},
        {R"({"blobs": [{"file": "a.blob"}]})", "\"blobs\"[0].include must be a string"},
        {R"({"blobs": {}})", "\"blobs\" must be an array of objects"},
        {R"({"blobs": ["a.blob"]})", "\"blobs\"[0] must be an object"},
        {R"({"symbolic_names": {"a": 1}})", "\"symbolic_names\".a must be a string"},
        {R"({"localization": {"strings": ["en"]}})", "\"localization\".strings must be an object of strings"},
        {R"({"localization": {"fonts": {}}})", "\"localization\" has the unknown key \"fonts\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(PackageDescription::fromJson(c.json, error)) << c.json;
        EXPECT_EQ(error.rfind(c.error, 0), 0U) << c.json << " gave: " << error;
    }
}

// The start-up picks a configuration among the build's languages and sub-configurations; the demo's
// packages must hold each of them, or mounting them fails on some devices.
TEST(PackageDescription, TheDemoPackagesHoldEveryConfigurationTheBuildSupports) {
    std::ifstream in(std::string(kr::test::sourceDir()) + "/demo/scripts.archondb.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const auto description = PackageDescription::fromJson(text, error);
    ASSERT_TRUE(description) << error;
    const auto& build = engine::ArchonBuildConfiguration::defaults();
    EXPECT_EQ(description->subconfigs, build.supported_subconfigs);
    EXPECT_EQ(description->languages, build.supported_languages);
}

}  // namespace
