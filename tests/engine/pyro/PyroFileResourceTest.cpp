#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileIO.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/pyro/PyroLibraryResource.h"
#include "engine/pyro/PyroResourceLoader.h"
#include "engine/resources/Resources.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/IPyroParticleLibrary.h"
#include "tests/engine/pyro/PyroTestFiles.h"

namespace {

using engine::Resources;
using engine::URI;
using engine::pyro::PyroEmitter;
using engine::pyro::PyroFileResource;

std::shared_ptr<PyroFileResource> textures() {
    kr::test::usePyroFiles();
    return Resources::instance().get<PyroFileResource>(URI("pyro", "textures.pyro"));
}

// Names by index in 0 to count - 1, none outside.
TEST(PyroFileResource, NamesItsEmittersByIndex) {
    const std::shared_ptr<PyroFileResource> file = textures();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getEmitterCount(), 2U);
    const struct {
        std::int64_t index;
        std::optional<std::string> name;
    } cases[] = {
        {0, "all"},
        {1, "second"},
        {2, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {std::int64_t{1} << 32U, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file->getEmitterName(c.index), c.name) << c.index;
    }
}

// An emitter of a name the file holds keeps the file alive; another name gives none, with the reason.
TEST(PyroFileResource, CreatesEmittersByName) {
    std::shared_ptr<PyroFileResource> file = textures();
    ASSERT_TRUE(file);
    const std::shared_ptr<PyroEmitter> emitter = file->createEmitter("all");
    ASSERT_TRUE(emitter);
    EXPECT_EQ(emitter->getFile(), file);
    EXPECT_EQ(emitter->getName(), "all");

    dbg::PrintCapture capture;
    EXPECT_FALSE(file->createEmitter("third"));
    EXPECT_TRUE(
        capture.contains("PyroFileResource::createEmitter - WARNING - pyro://textures.pyro: the file holds "
                         "no emitter named \"third\""));

    // The emitter outlives every other holder of its file.
    const std::weak_ptr<PyroFileResource> watched = file;
    Resources::instance().unload(file->getURI(), true);
    file.reset();
    EXPECT_FALSE(watched.expired());
    emitter->update(0.1F, {});
    EXPECT_EQ(emitter->getKitEmitter()->getLiveParticleCount(), 7U);
}

// A file resource that no shared pointer owns cannot hand out emitters that hold it.
TEST(PyroFileResource, UnownedFileMakesNoEmitters) {
    kr::test::usePyroFiles();
    const auto library = Resources::instance().get<engine::pyro::PyroLibraryResource>(
        engine::pyro::PyroLibraryResource::libraryURI());
    ASSERT_TRUE(library);
    const std::string bytes = kr::test::pyroFixtureBytes("textures");
    engine::pyro::PyroFileIO io(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    PyroFileResource file(&engine::pyro::PyroResourceLoader::instance(), URI("pyro", "unowned.pyro"),
                          library->getKitLibrary().loadFile(io), library.get());
    dbg::PrintCapture capture;
    EXPECT_FALSE(file.createEmitter("all"));
    EXPECT_TRUE(
        capture.contains("PyroFileResource::createEmitter - WARNING - the file pyro://unowned.pyro is owned "
                         "by no shared pointer"));
}

}  // namespace
