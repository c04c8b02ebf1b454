/*
 * Gives the atlas frame lookup interface its out-of-line virtual destructor.
 */
#include "engine/resources/TexturePackingStrategy.h"

namespace engine {

TexturePackingStrategy::~TexturePackingStrategy() = default;

}  // namespace engine
