/*
 * A clone shares ownership of its source, which must itself already be owned by a shared_ptr.
 */
#include "tests/support/InstancedTexture.h"

namespace kr::test {

std::shared_ptr<engine::TextureResource> InstancedTexture::clone() {
    return std::make_shared<InstancedTexture>(std::static_pointer_cast<InstancedTexture>(shared_from_this()));
}

}  // namespace kr::test
