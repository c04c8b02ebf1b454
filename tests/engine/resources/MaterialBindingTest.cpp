#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/TextureResource.h"

namespace {

TEST(MaterialBinding, TwoUnitsAndNoOthers) {
    engine::MaterialBinding binding;
    auto texture = std::make_shared<engine::TextureResource>();
    dbg::PrintCapture capture;
    binding.setTexture(2, texture);
    binding.setTexture(-1, texture);
    EXPECT_TRUE(capture.contains("MaterialBinding::setTexture - WARNING - there is no texture unit 2"));
    EXPECT_EQ(binding.getTexture(2), nullptr);
    binding.setTexture(1, texture);
    EXPECT_EQ(binding.getTexture(1), texture);

    engine::NullMaterialBinding copy;
    binding.copyTexturesTo(copy);
    EXPECT_EQ(copy.getTexture(0), nullptr);
    EXPECT_EQ(copy.getTexture(1), texture);
    EXPECT_EQ(copy.getMaterial(), nullptr);
}

}  // namespace
