/*
 * Checks the text format as a plain value: its defaults, the lower limit on the text size, the
 * flags its setters raise and the copy scaled by a factor. The flags tie these together, because a
 * shadow or an outline counts as in use once one of its setters has run, and scaledCopy leaves the
 * measures of an unused one as they were.
 */
#include <gtest/gtest.h>

#include "engine/scene/TextFormat.h"

namespace {

using engine::TextFormat;

TEST(TextFormat, DefaultsAndTheSmallestSize) {
    const TextFormat format;
    EXPECT_EQ(format.getFont(), engine::URI("font", "HelveticaNeue"));
    EXPECT_EQ(format.getTextColor(), Color<float>(0, 0, 0, 1));
    EXPECT_EQ(format.getTextSize(), 14.0F);
    EXPECT_EQ(format.getShadowBlurAmount(), 5.0F);
    EXPECT_EQ(format.getOutlineSize(), 1.0F);
    EXPECT_FALSE(format.hasShadow());
    EXPECT_FALSE(format.hasFillColor());
    EXPECT_FALSE(format.hasOutline());
    EXPECT_FALSE(format.hasWidthConstraint());

    // The limit of 5 holds in the constructor as well as in the setter: 3 and 4.5 both become 5,
    // while 20 passes unchanged.
    TextFormat small(engine::URI("font", "DejaVuSans"), 3.0F, {1, 0, 0, 1});
    EXPECT_EQ(small.getTextSize(), 5.0F);
    EXPECT_EQ(small.getFont().path(), "DejaVuSans");
    small.setTextSize(4.5F);
    EXPECT_EQ(small.getTextSize(), 5.0F);
    small.setTextSize(20.0F);
    EXPECT_EQ(small.getTextSize(), 20.0F);
}

TEST(TextFormat, SettersRaiseTheirFlagsAndOnlyTheShadowCanBeRemoved) {
    TextFormat format;
    format.setShadowOffset({1, -1});
    EXPECT_TRUE(format.hasShadow());
    format.removeShadow();
    EXPECT_FALSE(format.hasShadow());
    format.setShadowBlurAmount(2.0F);
    EXPECT_TRUE(format.hasShadow());
    // The flag must be down again here, or the check after the colour would pass on what the blur
    // amount raised.
    format.removeShadow();
    format.setShadowColor({0, 0, 0, 0.5F});
    EXPECT_TRUE(format.hasShadow());
    format.setFillColor({1, 1, 1, 1});
    EXPECT_TRUE(format.hasFillColor());
    format.setOutlineSize(2.0F);
    EXPECT_TRUE(format.hasOutline());
    // A fresh format, since setOutlineSize has already raised the outline flag of the first one.
    TextFormat other;
    other.setOutlineColor({1, 0, 0, 1});
    EXPECT_TRUE(other.hasOutline());
    other.setWidthConstraint(100.0F);
    EXPECT_TRUE(other.hasWidthConstraint());
}

TEST(TextFormat, ScaledCopiesScaleOnlyWhatIsInUse) {
    TextFormat plain;
    // 5 is the smallest size the setter lets through, so half of it shows whether the copy applies
    // the limit.
    plain.setTextSize(5.0F);
    plain.setExtraTextSpacing(1.5F);
    const TextFormat plainScaled = TextFormat::scaledCopy(plain, 0.5F);
    EXPECT_EQ(plainScaled.getTextSize(), 2.5F);  // not clamped again
    EXPECT_EQ(plainScaled.getExtraTextSpacing(), 0.75F);
    EXPECT_EQ(plainScaled.getShadowBlurAmount(), 5.0F);
    EXPECT_EQ(plainScaled.getOutlineSize(), 1.0F);
    EXPECT_EQ(plainScaled.getWidthConstraint(), 0.0F);

    TextFormat styled;
    styled.setShadowOffset({2, -3});
    styled.setShadowColor({0, 0, 0, 0.5F});
    styled.setOutlineSize(1.5F);
    styled.setFillColor({0, 1, 0, 1});
    styled.setWidthConstraint(120.0F);
    const TextFormat doubled = TextFormat::scaledCopy(styled, 2.0F);
    // No text size was set, so this is the default 14 times 2.
    EXPECT_EQ(doubled.getTextSize(), 28.0F);
    EXPECT_EQ(doubled.getShadowOffset(), Vector2<float>(4, -6));
    EXPECT_EQ(doubled.getShadowBlurAmount(), 10.0F);
    EXPECT_EQ(doubled.getOutlineSize(), 3.0F);
    EXPECT_EQ(doubled.getWidthConstraint(), 240.0F);
    EXPECT_EQ(doubled.getShadowColor(), styled.getShadowColor());
    EXPECT_EQ(doubled.getFillColor(), styled.getFillColor());
    EXPECT_TRUE(doubled.hasFillColor());
    EXPECT_EQ(doubled.getFont(), styled.getFont());
}

}  // namespace
