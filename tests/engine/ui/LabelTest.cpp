// A label's text: drawn at the screen's device pixels per world unit into the picture its texture
// is made of, against FreeType's own metrics and renderer (tests/engine/systemfont/text_model.py),
// sized back into world units, replaced on every change, and what happens when the screen it needs
// is not there.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/Image.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/TextFormat.h"
#include "engine/systemfont/TextRasterizer.h"
#include "engine/ui/Label.h"
#include "tests/engine/scene/WindowFixture.h"
#include "tests/engine/systemfont/TextModel.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/RecordingTextureLoader.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using engine::Label;
using engine::TextFormat;
using kr::test::ModelImage;
using kr::test::ModelText;
using kr::test::RecordingTextureLoader;

constexpr const char* kFont = "textfonts://DejaVuSans.ttf";

class LabelScreen : public kr::test::WindowScreen {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("textfonts", kr::test::kDejaVuFolder));
        RecordingTextureLoader::install(engine::Resources::instance());
    }
    static void TearDownTestSuite() { RecordingTextureLoader::uninstall(); }

    void SetUp() override {
        kr::test::WindowScreen::SetUp();
        loader().clear();
    }

    static RecordingTextureLoader& loader() { return RecordingTextureLoader::instance(); }

    static TextFormat formatOf(const ModelText& text) {
        TextFormat format(kFont, text.size,
                          {text.text_color[0], text.text_color[1], text.text_color[2], text.text_color[3]});
        format.setExtraTextSpacing(text.spacing);
        format.setWidthConstraint(text.constraint);
        if (text.shadow) {
            format.setShadowOffset({(*text.shadow)[0], (*text.shadow)[1]});
            format.setShadowBlurAmount((*text.shadow)[2]);
        }
        if (text.outline) {
            format.setOutlineSize(*text.outline);
            const auto& c = *text.outline_color;
            format.setOutlineColor({c[0], c[1], c[2], c[3]});
        }
        return format;
    }

    Label* addLabel(const TextFormat& format, const std::string& text) {
        auto* const label = spawn<Label>(window());
        label->setFormat(format);
        label->setText(text);
        return label;
    }

    // The label's texture, what its picture holds, and its size, against the model of its text at
    // the label's scale.
    static void expectShowsTheModel(const Label& label, ModelText text, int largest = 12) {
        text.scale = label.getTextScale();
        const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, text);
        ASSERT_FALSE(loader().pictures().empty());
        const RecordingTextureLoader::Picture& picture = loader().pictures().back();
        EXPECT_EQ(label.getMaterialBinding()->getTexture(0), picture.texture.lock());
        ASSERT_EQ(picture.width, model.width);
        ASSERT_EQ(picture.height, model.height);
        EXPECT_EQ(picture.bits_per_pixel, 32U);
        engine::Image image;
        ASSERT_TRUE(image.create({picture.width, picture.height}, 32));
        std::copy(picture.pixels.begin(), picture.pixels.end(), image.getData());
        const kr::test::ImageDifference difference = kr::test::compare(image, model.pixels);
        EXPECT_LE(difference.largest, largest) << "mean " << difference.mean;
        EXPECT_LE(difference.mean, 2.0) << "largest " << difference.largest;
        EXPECT_GT(difference.inked, 0);
        const float inverse = label.getTextScaleInverse();
        EXPECT_EQ(label.getSize(), (Vector2<float>{static_cast<float>(model.width) * inverse,
                                                   static_cast<float>(model.height) * inverse}));
    }
};

// Each case: the display scale and the camera's world size (the view is 320 x 480), the device
// pixels per unit they give (worked out by hand), and the text the label draws at that scale.
TEST_F(LabelScreen, DrawsItsTextAtTheScreensPixelsPerUnitWhereFreeTypePutsIt) {
    struct Case {
        std::optional<float> display_scale;
        Vector2<float> world;
        float text_scale;
        ModelText text;
    };
    std::vector<Case> cases = {
        {std::nullopt, {320, 480}, 1.0F, {.text = "Hello, World!", .size = 14}},
        {2.0F, {320, 480}, 2.0F, {.text = "Score 12,5", .size = 9.5F}},
        {1.0F, {640, 480}, 0.75F, {.text = "Typography", .size = 20}},
        {2.0F, {160, 240}, 4.0F, {.text = "Ag", .size = 6}},
        {1.5F, {320, 960}, 1.125F, {.text = "jumps over", .size = 17, .spacing = 1.5F}},
        // Fitted to the width constraint, which the scale widens with the text.
        {2.0F, {320, 480}, 2.0F, {.text = "A long title to fit", .size = 24, .constraint = 120}},
        {1.0F, {320, 480}, 1.0F, {.text = "Rim", .size = 30, .text_color = {0, 0, 0, 1}}},
    };
    cases.back().text.outline = 3;
    cases.back().text.outline_color = {{1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.text);
        std::optional<kr::test::ScopedDeviceSetting> scale;
        if (c.display_scale) {
            scale.emplace("display.scale", *c.display_scale);
        }
        camera->setWorldSize(c.world);
        Label* const label = addLabel(formatOf(c.text), c.text.text);
        EXPECT_EQ(label->getTextScale(), c.text_scale);
        EXPECT_EQ(label->getTextScaleInverse(), 1.0F / c.text_scale);
        expectShowsTheModel(*label, c.text, c.text.outline ? 20 : 12);
        label->destroy();
    }
}

// A width constraint the text passes shrinks it to fit, as does the image side limit: a sentence far
// wider than 1024 device pixels is drawn at 1024 at most, and the label is half that wide in units at
// display scale 2.
TEST_F(LabelScreen, TextLongerThanTheLimitIsFitted) {
    const kr::test::ScopedDeviceSetting scale("display.scale", 2.0F);
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    const ModelText text{.text = sentence + sentence, .size = 30};
    Label* const label = addLabel(formatOf(text), text.text);
    ASSERT_EQ(label->getTextScale(), 2.0F);
    expectShowsTheModel(*label, text);
    EXPECT_LE(loader().pictures().back().width, engine::kMaxTextImageSide);
    EXPECT_GE(loader().pictures().back().width, engine::kMaxTextImageSide - 1);
    EXPECT_LE(label->getSize().x, engine::kMaxTextImageSide / 2.0F);
}

// Text over its shadow: the text is drawn where the model places text with a shadow, and the shadow
// (blur 0 at whole-pixel offsets, so exactly the text's coverage moved) lies the offset to the right
// and below it as displayed, under the text.
TEST_F(LabelScreen, ShadowFallsTheOffsetBelowTheTextAndGrowsTheLabel) {
    struct Case {
        std::array<float, 2> offset;
        std::optional<float> display_scale;
    };
    for (const Case& c :
         std::vector<Case>{{{3, 2}, std::nullopt}, {{-2, -3}, std::nullopt}, {{2, 1}, 2.0F}}) {
        SCOPED_TRACE(std::to_string(c.offset[0]) + ", " + std::to_string(c.offset[1]));
        std::optional<kr::test::ScopedDeviceSetting> scale;
        if (c.display_scale) {
            scale.emplace("display.scale", *c.display_scale);
        }
        ModelText text{.text = "Cast", .size = 20, .text_color = {0, 1, 0, 1}};
        text.shadow = {c.offset[0], c.offset[1], 0};
        TextFormat format = formatOf(text);
        format.setShadowColor({1, 0, 0, 1});
        Label* const label = addLabel(format, text.text);
        const float s = label->getTextScale();
        text.scale = s;
        const ModelImage model = kr::test::modelText(kr::test::kDejaVuSans, text);
        ASSERT_FALSE(loader().pictures().empty());
        const RecordingTextureLoader::Picture& picture = loader().pictures().back();
        ASSERT_EQ(picture.width, model.width);
        ASSERT_EQ(picture.height, model.height);
        const float inverse = label->getTextScaleInverse();
        EXPECT_EQ(label->getSize(), (Vector2<float>{static_cast<float>(model.width) * inverse,
                                                    static_cast<float>(model.height) * inverse}));
        const int ox = static_cast<int>(c.offset[0] * s);
        const int oy = static_cast<int>(c.offset[1] * s);
        const int w = model.width;
        const int h = model.height;
        const auto coverage = [&](int x, int row) -> int {
            return x < 0 || row < 0 || x >= w || row >= h ? 0 : model.pixels[(row * w + x) * 4 + 3];
        };
        int largest = 0;
        int shadowInk = 0;
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* pixel = &picture.pixels[(row * w + x) * 4];
                const int text_alpha = coverage(x, row);
                const int shadow = coverage(x - ox, row + oy);
                const int red = (shadow * (255 - text_alpha) + 127) / 255;
                largest = std::max({largest, std::abs(pixel[1] - model.pixels[(row * w + x) * 4 + 1]),
                                    std::abs(pixel[0] - red)});
                shadowInk += red > 0 ? 1 : 0;
            }
        }
        EXPECT_LE(largest, 12);
        EXPECT_GT(shadowInk, 20);
        label->destroy();
    }
}

TEST_F(LabelScreen, TheSameTextRendersOnceAndEveryFormatRendersAgain) {
    const TextFormat format(kFont, 14, {1, 1, 1, 1});
    Label* const label = addLabel(format, "Same");
    ASSERT_EQ(loader().pictures().size(), 1U);
    const std::shared_ptr<engine::TextureResource> first = label->getMaterialBinding()->getTexture(0);
    label->setText("Same");
    EXPECT_EQ(loader().pictures().size(), 1U);
    EXPECT_EQ(label->getMaterialBinding()->getTexture(0), first);

    label->setFormat(format);
    label->setFormat(format);
    EXPECT_EQ(loader().pictures().size(), 3U);
    EXPECT_NE(label->getMaterialBinding()->getTexture(0), first);
    EXPECT_EQ(loader().liveTextures(), 2) << "the first still held here, the second let go";
    EXPECT_EQ(label->getFormat().getFont(), format.getFont());

    const Vector2<float> shown = label->getSize();
    EXPECT_GT(shown.x, 0);
    label->setText("");
    EXPECT_EQ(label->getText(), "");
    EXPECT_EQ(label->getSize(), (Vector2<float>{0, 0}));
    EXPECT_EQ(label->getMaterialBinding()->getTexture(0), nullptr);
    EXPECT_EQ(loader().pictures().size(), 3U);

    label->setText("Back");
    EXPECT_EQ(loader().pictures().size(), 4U);
    label->destroy();
    EXPECT_EQ(label->getMaterialBinding()->getTexture(0), nullptr);
    EXPECT_EQ(loader().liveTextures(), 1) << "only the copy this test holds";
}

// A texture drawn again later (as after a loss of the graphics context) draws the same text and
// leaves the label's size alone once the label shows another text or is gone.
TEST_F(LabelScreen, ALateRedrawDrawsItsOwnTextAndResizesNothingElse) {
    Label* const label = addLabel(TextFormat(kFont, 14, {1, 1, 1, 1}), "Wide text here");
    const RecordingTextureLoader::Picture old = loader().pictures().back();
    label->setText("x");
    const Vector2<float> shown = label->getSize();
    engine::Image again;
    old.generator(again);
    EXPECT_EQ(again.getSize(), (Vector2<int>{old.width, old.height}));
    EXPECT_EQ(std::vector<std::uint8_t>(again.getData(), again.getData() + again.getByteCount()), old.pixels);
    EXPECT_EQ(label->getSize(), shown);

    const std::function<void(engine::class_base&)> generator = loader().pictures().back().generator;
    label->destroy();
    frame();  // deletes the label
    engine::Image afterwards;
    generator(afterwards);
    EXPECT_GT(afterwards.getSize().x, 0);
}

TEST_F(LabelScreen, WithoutTheScreenItNeedsItReportsAndDrawsAtScaleOne) {
    const kr::test::ScopedDeviceSetting scale("display.scale", 2.0F);
    const TextFormat format(kFont, 14, {1, 1, 1, 1});
    const std::string camera_message =
        "Error! Label::initialize - Trying to create a Label without a window camera, resolution independent "
        "text may not function correctly";
    struct Case {
        const char* what;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no root window",
         "Error! Label::created - Trying to create a Label without having a root window, resolution "
         "independent text may not function correctly"},
        {"no view size",
         "Error! Label::initialize - Trying to create a Label without the framebuffer size set on the "
         "engine, "
         "resolution independent text may not function correctly"},
        {"no camera", camera_message},
        {"a camera without a world size", camera_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        engine::ActorBase* owner = window();
        if (what == "no root window") {
            owner = game;
        } else if (what == "no view size") {
            engine.setViewSize({0, 480});
        } else if (what == "no camera") {
            window()->setCamera(nullptr);
        } else {
            camera->setWorldSize({0, 480});
        }
        const dbg::PrintCapture capture;
        auto* const label = spawn<Label>(owner);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(label->getTextScale(), 1.0F);
        EXPECT_EQ(label->getTextScaleInverse(), 1.0F);
        EXPECT_EQ(label->getSize(), (Vector2<float>{0, 0}));
        loader().clear();
        label->setFormat(format);
        label->setText("Plain");
        expectShowsTheModel(*label, {.text = "Plain", .size = 14});
        label->destroy();
        engine.setViewSize({320, 480});
        window()->setCamera(camera);
        camera->setWorldSize({kWidth, kHeight});
    }
}

TEST_F(LabelScreen, AFontThatCannotBeHadShowsNothing) {
    const dbg::PrintCapture capture;
    Label* const label = addLabel(TextFormat("textfonts://NoSuchFont.ttf", 14, {1, 1, 1, 1}), "Lost");
    EXPECT_TRUE(capture.contains("text: could not load 'textfonts://NoSuchFont.ttf'!"));
    EXPECT_EQ(label->getSize(), (Vector2<float>{0, 0}));
    EXPECT_TRUE(loader().pictures().empty());
    EXPECT_EQ(label->getMaterialBinding()->getTexture(0), nullptr) << "what the loader made: nothing";
}

TEST_F(LabelScreen, LabelsNeverTakeTouches) {
    auto* const label = spawn<Label>(window());
    EXPECT_FALSE(label->getReceiveInput());
    EXPECT_TRUE(label->isEnabled());
    label->setEnabled(false);
    label->setEnabled(true);
    EXPECT_FALSE(label->getReceiveInput());
    EXPECT_EQ(label->getText(), "");
    EXPECT_EQ(label->getSize(), (Vector2<float>{0, 0}));
    EXPECT_STREQ(label->classInfo().m_name, "engine::Label");
}

}  // namespace
