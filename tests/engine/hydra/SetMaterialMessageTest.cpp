// The two material messages: what they carry when built from materials or from URIs, and that the
// copies the dynamic-message factory makes carry the same.

#include <memory>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/SetMaterialByTypeMessage.h"
#include "engine/hydra/SetMaterialMessage.h"
#include "engine/resources/Resources.h"
#include "tests/support/RecordingMaterial.h"

namespace {

using engine::hydra::ClassMetadata;
using engine::hydra::SetMaterialByTypeMessage;
using engine::hydra::SetMaterialMessage;

TEST(SetMaterialMessage, CarriesItsMaterialsAndSoDoItsCopies) {
    // Two separate materials, so that opaque and transparent swapped, in the message or in its
    // copy, would show up.
    const auto opaque = std::make_shared<kr::test::RecordingMaterial>();
    const auto transparent = std::make_shared<kr::test::RecordingMaterial>();
    const SetMaterialMessage one(opaque);
    const SetMaterialByTypeMessage both(opaque, transparent);
    EXPECT_EQ(one.getMaterial(), opaque);
    EXPECT_EQ(both.getOpaqueMaterial(), opaque);
    EXPECT_EQ(both.getTransparentMaterial(), transparent);

    // The copy is made through the metadata of the message's own class and comes back as a plain
    // Message. The exact casts below check that it kept its class before anything is read from it.
    const std::unique_ptr<engine::hydra::Message> oneCopy = ClassMetadata::of(one.classInfo())->clone(one);
    const std::unique_ptr<engine::hydra::Message> bothCopy = ClassMetadata::of(both.classInfo())->clone(both);
    ASSERT_NE(SetMaterialMessage::exact_cast(oneCopy.get()), nullptr);
    ASSERT_NE(SetMaterialByTypeMessage::exact_cast(bothCopy.get()), nullptr);
    // Comparing shared pointers asks for the same material object: a copied message shares its
    // material and does not duplicate it.
    EXPECT_EQ(SetMaterialMessage::exact_cast(oneCopy.get())->getMaterial(), opaque);
    EXPECT_EQ(SetMaterialByTypeMessage::exact_cast(bothCopy.get())->getOpaqueMaterial(), opaque);
    EXPECT_EQ(SetMaterialByTypeMessage::exact_cast(bothCopy.get())->getTransparentMaterial(), transparent);
}

TEST(SetMaterialMessage, LoadsByUriAndStaysEmptyWhenNothingLoads) {
    engine::Resources& resources = engine::Resources::instance();
    const auto filed = std::make_shared<kr::test::RecordingMaterial>();
    ASSERT_TRUE(resources.fileLoaded(engine::URI("test", "material/filed"), filed, nullptr));
    EXPECT_EQ(SetMaterialMessage("test://material/filed").getMaterial(), filed);
    EXPECT_EQ(SetMaterialMessage("test://material/missing").getMaterial(), nullptr);
    // A text that is no full URI ends like a missing resource, with a null material and no
    // exception.
    EXPECT_EQ(SetMaterialMessage("no scheme").getMaterial(), nullptr);
    // The two URIs are resolved independently, so the missing opaque material does not cost the
    // message its transparent one.
    const SetMaterialByTypeMessage both("test://material/missing", "test://material/filed");
    EXPECT_EQ(both.getOpaqueMaterial(), nullptr);
    EXPECT_EQ(both.getTransparentMaterial(), filed);
    // The resources are one shared instance, so the entry is taken out again and later tests do
    // not find it.
    resources.unload(engine::URI("test", "material/filed"), true);
}

}  // namespace
