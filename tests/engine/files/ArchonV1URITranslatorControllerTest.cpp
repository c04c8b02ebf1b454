#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/casting/ClassInfo.h"
#include "engine/files/Archon.h"
#include "engine/files/ArchonV1URITranslatorController.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace {

using engine::URI;

// Both controller classes are known by name under their bases, and a registry that consults the
// translator opens and mounts exactly what it would without it.
TEST(ArchonV1URITranslatorController, IsRegisteredUnderTheControllerAndChangesNothing) {
    const auto& registry = engine::casting::class_registry::instance();
    const auto* controller = registry.findByName("engine::ArchonController");
    const auto* translator = registry.findByName("engine::ArchonV1URITranslatorController");
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(controller, &engine::ArchonController::staticClassInfo());
    EXPECT_EQ(translator, &engine::ArchonV1URITranslatorController::staticClassInfo());
    EXPECT_EQ(translator->m_base, controller);
    EXPECT_EQ(controller->m_base, &engine::class_base::staticClassInfo());
    EXPECT_TRUE(translator->isA(*controller));
    EXPECT_FALSE(controller->isA(*translator));

    kr::test::TempDir dir;
    dir.write("file.txt", "contents");
    engine::Archon archon;
    archon.addController(std::make_unique<engine::ArchonV1URITranslatorController>());
    int made = 0;
    archon.setEmbeddedDbFactory(
        [&](engine::Archon&, const std::string& name) -> std::shared_ptr<engine::ArchonDb> {
            ++made;
            return std::make_shared<kr::test::FolderArchonDb>(name, dir.path());
        });
    const auto database = archon.mount("v1");
    ASSERT_TRUE(database);
    EXPECT_EQ(made, 1);
    const auto file = archon.open(URI("v1", "file.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getURI(), URI("v1", "file.txt"));
    EXPECT_FALSE(archon.open(URI("v1", "missing.txt")));
}

}  // namespace
