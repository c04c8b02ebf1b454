/*
 * Checks the table of built-in materials against the URIs and script names derived from it, and
 * then who keeps a material alive. The table is indexed by the enum, so its order and the enum's
 * must agree. The second test drops its own pointer to show that a binding owns its material,
 * while a clone is a separate object with equal properties.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "tests/support/RecordingMaterial.h"

namespace {

using engine::Material;

// Scripts see fourteen of the twenty-two under the last part of their path.
TEST(Material, BuiltinNames) {
    const auto entries = Material::builtinEntries();
    ASSERT_EQ(entries.size(), 22U);
    std::set<std::string> paths;
    std::set<std::string> scriptNames;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Material::BuiltinEntry& entry = entries[i];
        // Each entry must stand at the position of its enum value, since a shifted row would give
        // every later material the wrong path.
        EXPECT_EQ(static_cast<std::size_t>(entry.builtin), i);
        const engine::URI& uri = Material::builtinURI(entry.builtin);
        EXPECT_EQ(uri.scheme(), "builtin");
        EXPECT_EQ(uri.path(), entry.path);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the path begins with the prefix.
        EXPECT_EQ(uri.path().rfind("material/default_", 0), 0U) << entry.path;
        paths.insert(entry.path);
        // A null script name marks a material that scripts do not see, which is so for 22 - 14 = 8
        // entries.
        if (entry.script_name != nullptr) {
            EXPECT_EQ(std::string("material/") + entry.script_name, entry.path);
            scriptNames.insert(entry.script_name);
        }
    }
    // A set drops duplicates, so 22 paths in it mean that no two materials share one.
    EXPECT_EQ(paths.size(), 22U);
    EXPECT_EQ(scriptNames,
              (std::set<std::string>{
                  "default_background", "default_opaque", "default_sky", "default_transparent",
                  "default_transparent_additive", "default_transparent_backface_culling",
                  "default_transparent_splitalphachannel", "default_lines", "default_lines_smooth",
                  "default_opaque_overlay", "default_pointsprites", "default_pointsprites_additive",
                  "default_opaque_fog", "default_transparent_fog"}));
    EXPECT_EQ(Material::builtinURI(Material::DefaultTransparent),
              engine::URI("builtin://material/default_transparent"));
    // BuiltinCount is one past the last material and gets an empty URI instead of a read beyond
    // the table.
    EXPECT_EQ(Material::builtinURI(Material::BuiltinCount), engine::URI());
}

TEST(Material, BindingsKeepTheirMaterialAndClonesCopyTheProperties) {
    auto material = std::make_shared<kr::test::RecordingMaterial>();
    EXPECT_EQ(material->properties, engine::MaterialProperties());
    material->properties.name = "mine";
    material->properties.render_queue = 77;
    std::weak_ptr<Material> watched = material;
    const auto binding = material->createBinding();
    const std::shared_ptr<Material> copy = material->clone();
    material.reset();
    // The weak pointer adds no owner, and the test's own has just been reset, so it is the binding
    // that keeps the material alive.
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(binding->getMaterial(), watched.lock());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, binding->getMaterial());
    // A clone keeps the name as well, for the name takes part in the comparison.
    EXPECT_EQ(copy->properties, binding->getMaterial()->properties);
    EXPECT_NE(Material::fast_cast(copy.get()), nullptr);
    // Casting the shared pointer to the base and back must lead to the same object.
    EXPECT_EQ(engine::casting::fast_cast<Material>(std::shared_ptr<engine::Resource>(copy)), copy);
}

}  // namespace
