#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/pyro/PyroLibraryResourceImpl.h"
#include "engine/pyro/PyroResourceLoader.h"
#include "engine/resources/Resources.h"
#include "os/particles/IPyroFile.h"
#include "tests/engine/pyro/PyroTestFiles.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/RecordingTextureLoader.h"

namespace {

using engine::Resources;
using engine::URI;
using engine::pyro::PyroFileResource;
using engine::pyro::PyroLibraryResource;

std::shared_ptr<PyroFileResource> load(const std::string& name) {
    kr::test::usePyroFiles();
    return Resources::instance().get<PyroFileResource>(URI("pyro", name));
}

// Every file shares the one library, which each depends on.
TEST(PyroResourceLoader, FilesShareTheOneLibrary) {
    const std::shared_ptr<PyroFileResource> model = load("model.pyro");
    const std::shared_ptr<PyroFileResource> textures = load("textures.pyro");
    ASSERT_TRUE(model);
    ASSERT_TRUE(textures);
    EXPECT_NE(model, textures);
    EXPECT_EQ(model, load("model.pyro"));
    EXPECT_EQ(model->getURI(), URI("pyro", "model.pyro"));
    const std::shared_ptr<PyroLibraryResource> library =
        Resources::instance().get<PyroLibraryResource>(PyroLibraryResource::libraryURI());
    ASSERT_TRUE(engine::casting::fast_cast<engine::pyro::PyroLibraryResourceImpl>(library));
    for (const auto& file : {model, textures}) {
        EXPECT_TRUE(file->hasDependency(library));
        EXPECT_EQ(file->getLibrary(), library.get());
    }
    // By its extension alone, as the manager tries a URI without one.
    const std::shared_ptr<PyroFileResource> bare =
        Resources::instance().get<PyroFileResource>(URI("pyro", "model"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getEmitterName(0), model->getEmitterName(0));
}

// A file that does not open gives nothing; one the kit refuses gives nothing after the kit's reason.
TEST(PyroResourceLoader, RefusedFilesGiveNothing) {
    const struct {
        const char* name;
        const char* message;  // null: none
    } cases[] = {
        {"missing.pyro", nullptr},
        {"junk.pyro", "PyroParticlesLoader::load: pyro file refused: the bytes are not a PyroFile message"},
        {"refused.pyro",
         "PyroParticlesLoader::load: pyro file refused: file: emitter 0 (\"e\"): layer 0: life: max 1 is "
         "below min 2"},
    };
    for (const auto& c : cases) {
        dbg::PrintCapture capture;
        EXPECT_FALSE(load(c.name)) << c.name;
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << c.name;
        }
    }
    // An empty file is an effect without emitters.
    const std::shared_ptr<PyroFileResource> empty = load("empty.pyro");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getEmitterCount(), 0U);
}

// A loaded file has its shapes' textures; suspension lets them go, resumption makes them again and
// fills the library's index buffer anew.
TEST(PyroResourceLoader, TexturesFollowSuspendAndResume) {
    // Only this file's textures, from a fresh load.
    Resources::instance().unloadAll();
    kr::test::RecordingTextureLoader& textures = kr::test::RecordingTextureLoader::instance();
    textures.clear();
    const std::shared_ptr<PyroFileResource> file = load("textures.pyro");
    ASSERT_TRUE(file);
    // The PNG, the raw picture and the disc; "bare" has none and "broken" does not decode.
    ASSERT_EQ(textures.pictures().size(), 3U);
    EXPECT_EQ(textures.pictures()[0].width, 2);
    EXPECT_EQ(textures.pictures()[1].width, 2);
    EXPECT_EQ(textures.pictures()[1].height, 1);
    EXPECT_EQ(textures.pictures()[2].width, 4);
    EXPECT_EQ(textures.liveTextures(), 3);

    auto library = engine::casting::fast_cast<engine::pyro::PyroLibraryResourceImpl>(
        Resources::instance().get<PyroLibraryResource>(PyroLibraryResource::libraryURI()));
    auto* const indices = dynamic_cast<kr::test::RecordingMeshBuffer*>(library->getIndexBuffer().get());
    ASSERT_NE(indices, nullptr);
    const int uploads = indices->uploads();

    Resources::instance().suspend();
    EXPECT_EQ(textures.liveTextures(), 0);
    Resources::instance().resume();
    EXPECT_EQ(textures.liveTextures(), 3);
    EXPECT_EQ(indices->uploads(), uploads + 1);
    EXPECT_EQ(indices->store().size(), 6144U);
}

}  // namespace
