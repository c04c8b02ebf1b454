#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/Runner.h"
#include "tests/support/DemoPackages.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

// The service "ads" on the local network: a top banner of the tag "menu" and the interstitial
// "level", loads answering after 0.2 s, an interstitial on screen for `display` seconds.
std::string adsConfiguration(const std::string& display) {
    return R"({"services": [{"id": "ads", "active": true, "dependencies": [], "params": {
        "appid": "kr.app",
        "network": {"load_delay": 0.2, "display_duration": )" +
           display + R"(},
        "banners": [{"tag": "menu", "id": "b1", "location": "top"}],
        "interstitials": [{"tag": "level", "id": "i1"}]}}]})";
}

// The demo asks for the banner at once and for the interstitial from 1 s on (once); when the
// interstitial reports that it was shown and closed, it hides the banners.
const char* const kScript = R"(
local ads = AdsService.get()
ads:showBanners('menu')
local asked = false
local handle
return { sprite_count = 1, world_width = 320, world_height = 480,
         place = function(s, i, t)
             s.x = 1000
             if t >= 1.0 and not asked then
                 asked = true
                 handle = ads:showInterstitial('level', 3, function(h, code, r)
                     if code == 0 and r:getCallbackState() == AdCallbackState.AdCallbackState_Success then
                         ads:hideAllBanners()
                     end
                 end)
             end
         end })";

// Run in a process of its own by the test below (the service manager and the script state are the
// process's): a headless run of $KR_ADS_FRAMES frames at 0.1 s each over the demo above, with the
// services of the bundle $KR_ADS_ROOT/bundle, the last frame written to $KR_ADS_ROOT/last.png.
TEST(AdOverlayRun, DISABLED_Run) {
    const char* const root = std::getenv("KR_ADS_ROOT");
    const char* const frames = std::getenv("KR_ADS_FRAMES");
    ASSERT_TRUE(root != nullptr && frames != nullptr);
    const TempDir dir;
    const std::string packages =
        demoPackages(dir, "demo", std::string(kScript), sourceFiles("engine", "demo/engine"));
    const ProgramFolders folders(std::string(root) + "/bundle");
    shell::RunnerOptions options;
    options.headless = true;
    options.fps = 60;
    options.time_step = 0.1;
    options.frames = static_cast<unsigned>(std::stoul(frames));
    options.demo_dir = packages;
    options.png_path = std::string(root) + "/last.png";
    options.verbose = std::getenv("KR_ADS_VERBOSE") != nullptr;
    std::ostringstream out;
    EXPECT_EQ(shell::Runner(options).run(out), 0) << out.str();
    std::cout << out.str() << std::flush;
}

struct AdsRun {
    std::string output;
    std::vector<int> pixels;  // r, g, b at the banner's middle, then at the view's centre
};

// Within one step of 8 bits of the colour: a channel of 25.5 may round either way.
::testing::AssertionResult shows(const std::vector<int>& pixels, std::size_t at,
                                 const std::vector<int>& rgb) {
    if (pixels.size() != 6) {
        return ::testing::AssertionFailure() << "no picture";
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::abs(pixels[at * 3 + i] - rgb[i]) > 1) {
            return ::testing::AssertionFailure()
                   << pixels[at * 3] << " " << pixels[at * 3 + 1] << " " << pixels[at * 3 + 2];
        }
    }
    return ::testing::AssertionSuccess();
}

AdsRun runWithAds(const std::string& display, int frames) {
    const TempDir dir;
    (void)dir.write("bundle/serviceconfigs/ads.json", adsConfiguration(display));
    std::array<char, 4096> self{};
    EXPECT_GT(readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
    const auto run =
        runCommand("KR_ADS_ROOT=" + shellQuote(dir.path()) + " KR_ADS_FRAMES=" + std::to_string(frames) +
                   " " + shellQuote(self.data()) +
                   " --gtest_also_run_disabled_tests --gtest_filter=AdOverlayRun.DISABLED_Run 2>&1");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string format =
        " -format '%[fx:round(255*p{160,25}.r)] %[fx:round(255*p{160,25}.g)] %[fx:round(255*p{160,25}.b)] "
        "%[fx:round(255*p{160,240}.r)] %[fx:round(255*p{160,240}.g)] %[fx:round(255*p{160,240}.b)]' info:";
    std::istringstream numbers(runCommand("convert " + shellQuote(dir.file("last.png")) + format).output);
    std::vector<int> pixels;
    for (int value = 0; numbers >> value;) {
        pixels.push_back(value);
    }
    return {run.output, pixels};
}

// The quads' colours as 8-bit channels, from the overlay's colours (0.15, 0.2, 0.45) and (1.0, 0.75,
// 0.1) times 255 by hand; the demo draws nothing there (its one sprite is off the view).
const std::vector<int> kInterstitial{38, 51, 115};
const std::vector<int> kBanner{255, 191, 26};
const std::vector<int> kBackdrop{0, 0, 0};

TEST(AdOverlay, AShownInterstitialAndBannerDrawTheirQuadsOverTheFrame) {
    // Loaded at 0.2 s and faded in by 0.6 s; the interstitial is asked for from 1 s on.
    const AdsRun banner = runWithAds("10.0", 8);
    EXPECT_TRUE(shows(banner.pixels, 0, kBanner)) << banner.output;
    EXPECT_TRUE(shows(banner.pixels, 1, kBackdrop));

    // At 1.5 s the interstitial covers the whole view, banner and all.
    const AdsRun interstitial = runWithAds("10.0", 16);
    EXPECT_TRUE(shows(interstitial.pixels, 0, kInterstitial)) << interstitial.output;
    EXPECT_TRUE(shows(interstitial.pixels, 1, kInterstitial));

    // Closed after half a second: the script's callback hears success (0) and the state 1, and
    // hides the banner, which fades out.
    const AdsRun closed = runWithAds("0.5", 40);
    EXPECT_TRUE(shows(closed.pixels, 0, kBackdrop)) << closed.output;
    EXPECT_TRUE(shows(closed.pixels, 1, kBackdrop));
}

}  // namespace
}  // namespace kr::test
