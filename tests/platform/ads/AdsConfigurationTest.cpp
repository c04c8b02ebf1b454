#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ads/AdsConfiguration.h"
#include "tests/platform/ads/AdsFixture.h"

namespace kr::test {
namespace {

using namespace platform::ads;
using Bytes = std::vector<std::uint8_t>;

void le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
// One cache entry as the file holds it.
void entry(Bytes& out, const std::string& code, std::uint8_t installed, std::uint32_t version = 1) {
    le32(out, version);
    le32(out, static_cast<std::uint32_t>(code.size()));
    out.insert(out.end(), code.begin(), code.end());
    out.push_back(installed);
}

class AdsConfigurationTest : public AdsFixture {
protected:
    void writeCache(const Bytes& bytes) const {
        const std::string folder = folders.documents() + "/kr_ads";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/cache", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void answerAll() {
        answer("application.launch_count", 7);
        answer("application.time_elapsed_since_last_launch", 129600.0);
        answer("library.version", std::string("8"));
        answer("application.version", std::string("2.10"));
        answer("hw.display.width", 320.0F);
        answer("hw.display.height", 480.75F);
        answer("application.storefront", std::string("apple"));
        answer("hw.uuid", std::string(20, 'a') + "S");  // 20 x 97 + 83 = 2023
    }
};

TEST_F(AdsConfigurationTest, TheTargetingStringWritesItsPairsInOrderWithTheCachedGames) {
    answerAll();
    EXPECT_EQ(
        buildTargetingString(1, "=", ","),
        "m_sessions=7,m_timesincelastplay=1,m_platformlibversion=8,m_app_version=2010,m_screenwidth=320,"
        "m_screenheight=480,m_totalpurchases=1,m_storefront=apple,m_usersegment=3,");

    Bytes cache;
    le32(cache, 2);
    entry(cache, "kr.other", 1);
    entry(cache, "kr.third", 0);
    writeCache(cache);
    answer("application.version", std::string("1.2"));
    answer("hw.uuid", std::string("\xff\xff"));  // -2 as unsigned, 4294967294, ends in 4
    EXPECT_EQ(
        buildTargetingString(-1, ":", ";"),
        "m_sessions:7;m_timesincelastplay:1;m_platformlibversion:8;m_app_version:1002;m_screenwidth:320;"
        "m_screenheight:480;kr.other:1;kr.third:0;m_storefront:apple;m_usersegment:4;");

    // Missing keys only drop their pair; the segment is always there.
    for (const char* key : {"application.launch_count", "application.time_elapsed_since_last_launch",
                            "library.version", "application.version", "hw.display.width", "hw.display.height",
                            "application.storefront", "hw.uuid"}) {
        answer(key, std::nullopt);
    }
    std::filesystem::remove_all(folders.documents() + "/kr_ads");
    EXPECT_EQ(buildTargetingString(0, "=", ","), "m_totalpurchases=0,m_usersegment=0,");
}

TEST_F(AdsConfigurationTest, VersionNumbersPadTheirLaterComponents) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"1.2", 1002}, {"2.10", 2010}, {"3", 3},          {"1.2.3", 1002003},  {"1.2345", 12345},
        {"1.2a", 0},   {"", 0},        {"1..2", 1000002}, {"99.999.999.9", 0},  // past 32 bits
    };
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(versionNumber(text), number) << text;
    }
}

TEST_F(AdsConfigurationTest, TheCacheReaderStaysWithinItsBytes) {
    Bytes good;
    le32(good, 2);
    entry(good, "kr.a", 1);
    entry(good, "kr.b", 7);
    std::vector<TargetingApplication> games;
    ASSERT_TRUE(decodeTargetingCache(good, games));
    ASSERT_EQ(games.size(), 2U);
    EXPECT_EQ(games[0].code, "kr.a");
    EXPECT_TRUE(games[0].installed);
    EXPECT_EQ(games[1].code, "kr.b");
    EXPECT_TRUE(games[1].installed);
    EXPECT_EQ(encodeTargetingCache(games), (Bytes{2,   0, 0, 0, 1, 0, 0, 0, 4, 0, 0,   0,   'k', 'r', '.',
                                                  'a', 1, 1, 0, 0, 0, 4, 0, 0, 0, 'k', 'r', '.', 'b', 1}));

    // Every cut of the file is refused whole.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(decodeTargetingCache(cut, games)) << size;
        EXPECT_TRUE(games.empty());
    }
    Bytes huge;
    le32(huge, 0xFFFFFFFFU);
    entry(huge, "kr.a", 1);
    EXPECT_FALSE(decodeTargetingCache(huge, games));
    Bytes longCode;
    le32(longCode, 1);
    le32(longCode, 1);
    le32(longCode, 1000);
    longCode.push_back('x');
    EXPECT_FALSE(decodeTargetingCache(longCode, games));
    // An entry of another version ends the list: what follows cannot be located.
    Bytes other;
    le32(other, 2);
    entry(other, "kr.a", 0);
    entry(other, "kr.b", 1, 2);
    ASSERT_TRUE(decodeTargetingCache(other, games));
    ASSERT_EQ(games.size(), 1U);
    EXPECT_FALSE(games[0].installed);

    // A damaged file contributes no games to the targeting.
    writeCache(Bytes(good.begin(), good.end() - 1));
    EXPECT_TRUE(readTargetingCache().empty());
    EXPECT_EQ(buildTargetingString(0, "=", ","), "m_totalpurchases=0,m_usersegment=0,");
    ASSERT_TRUE(writeTargetingCache({{"kr.z", false}}));
    ASSERT_EQ(readTargetingCache().size(), 1U);
    EXPECT_EQ(readTargetingCache()[0].code, "kr.z");
}

TEST_F(AdsConfigurationTest, ParsingKeepsWellFormedAdsAndFiltersDisabledTags) {
    const Json doc(R"({
        "tags_that_ignore_disable": ["menu", 5, "store"],
        "banners": [
            {"tag": "menu", "id": "b1", "location": "top"},
            {"tag": "menu", "id": "b2", "location": "sideways", "show_conditions": [{"type": "launch_count", "value": 1}]},
            {"tag": "game", "id": "b3", "location": "fixed", "anchor": {"x": 160.0, "y": 25.5}, "size": {"x": 300.0, "y": 50.0}},
            {"tag": "game", "id": "b4", "location": "fixed", "anchor": {"x": 0, "y": 0.0}, "size": {"x": 300.0, "y": 50.0}},
            {"tag": "game", "id": "b5", "location": "fixed", "size": {"x": 300.0, "y": 50.0}},
            {"tag": "game", "location": "top"},
            {"id": "b7", "location": "top"}],
        "interstitials": [
            {"tag": "level", "id": "i1", "is_background_interstitial": true},
            {"tag": "resume", "id": "i2", "is_background_interstitial": true,
             "background_show_conditions": [{"type": "time_gate", "value": 5}]},
            {"tag": "store", "id": "i3", "is_background_interstitial": "yes",
             "background_show_conditions": [{"type": "time_gate", "value": 5}]},
            {"tag": "broken"}]})");
    std::vector<BannerAdConfiguration> banners;
    std::vector<InterstitialAdConfiguration> interstitials;
    std::vector<std::string> kept;
    std::string targeting;
    parseAdsConfiguration(banners, interstitials, kept, targeting, "=", ",", doc.root(), false, 0);
    EXPECT_EQ(kept, (std::vector<std::string>{"menu", "store"}));
    EXPECT_EQ(targeting, "m_totalpurchases=0,m_usersegment=0,");
    ASSERT_EQ(banners.size(), 3U);
    EXPECT_EQ(banners[0].id, "b1");
    EXPECT_EQ(banners[0].location, Top);
    EXPECT_EQ(banners[1].location, Bottom);
    EXPECT_EQ(banners[1].show_conditions.size(), 1U);
    EXPECT_EQ(banners[2].id, "b3");
    EXPECT_EQ(banners[2].location, Fixed);
    EXPECT_DOUBLE_EQ(banners[2].anchor_y, 25.5);
    EXPECT_DOUBLE_EQ(banners[2].size_x, 300.0);
    ASSERT_EQ(interstitials.size(), 3U);
    EXPECT_TRUE(interstitials[0].is_background_interstitial);
    EXPECT_EQ(interstitials[0].background_show_conditions.size(), 0U);
    EXPECT_EQ(interstitials[1].background_show_conditions.size(), 1U);
    EXPECT_FALSE(interstitials[2].is_background_interstitial);
    EXPECT_EQ(interstitials[2].background_show_conditions.size(), 0U);

    banners.clear();
    interstitials.clear();
    parseAdsConfiguration(banners, interstitials, kept, targeting, "=", ",", doc.root(), true, 0);
    EXPECT_EQ(banners.size(), 2U) << "the menu's banners";
    ASSERT_EQ(interstitials.size(), 1U);
    EXPECT_EQ(interstitials[0].tag, "store");

    const Json none(R"({"banners": [{"tag": "menu", "id": "b1", "location": "top"}]})");
    banners.clear();
    parseAdsConfiguration(banners, interstitials, kept, targeting, "=", ",", none.root(), true, 0);
    EXPECT_TRUE(banners.empty());
    EXPECT_TRUE(kept.empty());
}

}  // namespace
}  // namespace kr::test
