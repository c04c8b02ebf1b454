#include <gtest/gtest.h>

#include "engine/systemfont/RasterFontCache.h"

namespace {

TEST(RasterFontCacheTest, Placeholder) {}

}  // namespace
