#include <gtest/gtest.h>

#include "engine/systemfont/RasterFont.h"

namespace {

TEST(RasterFontTest, Placeholder) {}

}  // namespace
