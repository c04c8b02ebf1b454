/*
 * Exercises model loading from end to end through the Resources singleton, with a temporary folder
 * mounted as "loading" and filled with small encoded model files. The tests ask for the file,
 * skeleton and mesh classes under one URI and check that the results share a single loaded file,
 * when its mesh data is freed, and what failing input gives. The last two tests gather all that
 * holds buffers of one file, then overwrite the buffers between suspend and resume to see whether
 * they are filled again. Since Resources outlives each test, the fixture unloads everything under
 * the mount afterwards.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyFileResumeToken.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/GrannyResourceLoader.h"
#include "engine/models/GrannyStaticBatchMeshResource.h"
#include "engine/models/GrannyStaticMeshResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "os/model/File.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/ModelFiles.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::GrannyResourceLoader;
using engine::GrannyStaticMeshResource;
using engine::MeshResource;
using engine::Resources;
using engine::SkeletonResource;
using engine::URI;

// One mesh on two bones and one on a single bone, because the suspend tests read both the
// deformable and the rigid buffers of the skeleton's mesh source.
pb::ModelFile oneModel() {
    pb::ModelFile message = kr::test::chainModelFile({"Root", "Arm"});
    kr::test::addModelMesh(message, "skin", 6, {"Root", "Arm"});
    kr::test::addModelMesh(message, "stone", 3, {"Arm"});
    return message;
}

// Writes the files first and mounts the folder last. gtest makes a new fixture for each test, so
// each one gets a folder of its own under the same mount name.
class GrannyLoading : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("one.gr2", kr::test::encodeModelFile(oneModel()));
        // The same message as one.gr2 in the deflated encoding, so tests can loop over both names
        // and expect equal results.
        dir.write("one.gr2c", kr::test::encodeModelFile(oneModel(), os::model::FileEncoding::Deflated));
        pb::ModelFile two = oneModel();
        *two.add_models() = two.models(0);
        // The copy refers to the same meshes as the first model, so building one model leaves the
        // other still in need of the mesh data.
        two.mutable_models(1)->set_name("second");
        dir.write("two.gr2", kr::test::encodeModelFile(two));
        pb::ModelFile none = oneModel();
        // Only the list of models is emptied; the rest of the message stays, so this is still a
        // readable model file.
        none.clear_models();
        dir.write("none.gr2", kr::test::encodeModelFile(none));
        dir.write("bad.gr2", "not a model");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // mount.
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("loading", dir.path()));
    }
    void TearDown() override {
        // Resources left loaded here could answer the next test's requests, which use the same
        // URIs for files in another folder.
        Resources::instance().unload("loading", ".*");
        Resources::instance().unloadUnreferencedResources();
    }

    // Destroyed with the fixture, after TearDown, so the files are still there while resources are
    // unloaded.
    kr::test::TempDir dir;
};

// A skeleton request loads the file first and files it under its URI, where a later file request finds
// it; the skeleton is the first model's; "gr2" and "gr2c" alike.
TEST_F(GrannyLoading, ASkeletonRequestLoadsTheFileFirst) {
    for (const char* name : {"one.gr2", "one.gr2c"}) {
        SCOPED_TRACE(name);
        const URI uri("loading", name);
        // Nothing has asked for the file yet, so whatever is found under its URI below was put
        // there by this request.
        const auto skeleton = Resources::instance().get<SkeletonResource>(uri);
        ASSERT_NE(skeleton, nullptr);
        EXPECT_EQ(skeleton->getLoader(), &GrannyResourceLoader::instance());
        // findLoaded and not get: get would load the file itself if it were absent and so prove
        // nothing.
        const auto held = engine::casting::fast_cast<GrannyFileResource>(
            Resources::instance().findLoaded(uri, GrannyFileResource::staticClassInfo()));
        ASSERT_NE(held, nullptr) << "filed under the skeleton's URI";
        EXPECT_EQ(skeleton->getFile(), held.get());
        EXPECT_EQ(held->getSourceUri(), uri);
        EXPECT_EQ(held->getURI(), uri);
        EXPECT_EQ(held->getLoader(), &GrannyResourceLoader::instance());
        EXPECT_EQ(skeleton->getModel().model, held->getModels().at(0)->model);
        // Asking again has to give the same objects. File and skeleton share the URI and are told
        // apart by the class asked for.
        EXPECT_EQ(Resources::instance().get<GrannyFileResource>(uri), held);
        EXPECT_EQ(Resources::instance().get<SkeletonResource>(uri), skeleton);
        EXPECT_TRUE(held->getFile()->isSectionFreed(5)) << "pictures go with the metadata";
    }
}

// A mesh request gives the first model's static mesh and reports the model built: a file of one model
// frees its mesh data at once, one of two keeps it.
TEST_F(GrannyLoading, AMeshRequestGivesTheFirstModelsStaticMesh) {
    for (const char* name : {"one.gr2", "one.gr2c"}) {
        SCOPED_TRACE(name);
        const URI uri("loading", name);
        const auto mesh = Resources::instance().get<MeshResource>(uri);
        // The request names only the base class MeshResource; the cast shows which concrete class
        // the loader chose.
        ASSERT_NE(GrannyStaticMeshResource::fast_cast(mesh.get()), nullptr);
        const auto file = Resources::instance().get<GrannyFileResource>(uri);
        ASSERT_NE(file, nullptr);
        // Also shows that the file was read once: had get made a second file object, the mesh
        // would not depend on it.
        EXPECT_TRUE(mesh->hasDependency(file));
        EXPECT_TRUE(file->isMeshDataReleased());
        EXPECT_EQ(mesh->getBounds()->max.x, 5.0F);
        EXPECT_EQ(Resources::instance().get<MeshResource>(uri), mesh);
    }
    const URI two("loading", "two.gr2");
    const auto mesh = Resources::instance().get<MeshResource>(two);
    ASSERT_NE(mesh, nullptr);
    const auto file = Resources::instance().get<GrannyFileResource>(two);
    ASSERT_NE(file, nullptr);
    // One of the two models is built, so the data has to stay for the second.
    EXPECT_FALSE(file->isMeshDataReleased());
    EXPECT_TRUE(file->getModels()[0]->meshesBuilt);
    EXPECT_FALSE(file->getModels()[1]->meshesBuilt);
}

// A file without models loads, but has neither skeleton nor mesh (with a message); a file the kit
// refuses and a missing one give nothing; other classes are not this loader's.
TEST_F(GrannyLoading, WhatAFileCannotGiveIsNone) {
    const URI none("loading", "none.gr2");
    const auto file = Resources::instance().get<GrannyFileResource>(none);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->getModels().empty());
    {
        // Limited to this block, so that its messages are kept apart from those of the capture
        // below.
        dbg::PrintCapture capture;
        EXPECT_EQ(Resources::instance().get<SkeletonResource>(none), nullptr);
        EXPECT_EQ(Resources::instance().get<MeshResource>(none), nullptr);
        // The whole list is compared, so each of the two requests prints exactly one line,
        // skeleton first, and nothing else is printed.
        EXPECT_EQ(capture.messages(),
                  (std::vector<std::string>{"GrannyResourceLoader::load - WARNING - loading://none.gr2 holds "
                                            "no model, so it has no skeleton",
                                            "GrannyResourceLoader::load - WARNING - loading://none.gr2 holds "
                                            "no model, so it has no mesh"}));
    }
    dbg::PrintCapture capture;
    for (const char* name : {"bad.gr2", "missing.gr2c"}) {
        SCOPED_TRACE(name);
        const URI uri("loading", name);
        // Asked for first as the file itself, then as the two classes that depend on it; a file
        // that failed to load must not leave half a resource behind for them.
        EXPECT_EQ(Resources::instance().get<GrannyFileResource>(uri), nullptr);
        EXPECT_EQ(Resources::instance().get<SkeletonResource>(uri), nullptr);
        EXPECT_EQ(Resources::instance().get<MeshResource>(uri), nullptr);
    }
    // Without this the loop below would pass on an empty list. The number of messages is left
    // open, but each must be about bad.gr2, so the missing file has to fail silently.
    ASSERT_FALSE(capture.messages().empty());
    for (const std::string& message : capture.messages()) {
        EXPECT_EQ(message,
                  "GrannyFileResource::readFile - WARNING - loading://bad.gr2 is no model file: not a "
                  "model file");
    }
    // The file exists and loads as a model, so the null result comes from the class asked for.
    EXPECT_EQ(Resources::instance().get<engine::TextureResource>(URI("loading", "one.gr2")), nullptr);
}

// What drawing holds of one model file: a skeleton's mesh source, the static mesh and a static batch.
struct Dependents {
    std::shared_ptr<GrannyFileResource> file;
    std::shared_ptr<SkeletonResource> skeleton;
    std::shared_ptr<engine::SkeletonMeshSource> source;
    std::shared_ptr<MeshResource> mesh;
    std::vector<engine::StaticBatchEntry> batches;

    // Loads everything under one URI, so all parts hang on the same file object. gtest's fatal
    // assertions cannot be used in a constructor, so failures are only recorded, and the condition
    // below keeps a failed load from being dereferenced.
    explicit Dependents(const URI& uri) {
        skeleton = Resources::instance().get<SkeletonResource>(uri);
        file = Resources::instance().get<GrannyFileResource>(uri);
        mesh = Resources::instance().get<MeshResource>(uri);
        EXPECT_TRUE(skeleton && file && mesh);
        if (skeleton && file) {
            source = skeleton->getMeshSource(SkeletonResource::defaultVertexDescription());
            // Only the first model goes into the batches, hence the single entry expected below.
            const std::vector<const GrannyFileResource::ModelWithMetadata*> models{
                file->getModels().at(0).get()};
            batches = file->buildStaticBatchMeshes(models, engine::GrannyMeshBuilder::staticLayout());
        }
        EXPECT_NE(source, nullptr);
        EXPECT_EQ(batches.size(), 1U);
    }

    // Eight buffers in a fixed order, vertices before indices for each of four pairs: rigid,
    // deformable, static mesh, batch. Callers compare by position, so the order has to stay the
    // same between calls. The pointers are fetched anew each time and are not owned here.
    [[nodiscard]] std::vector<engine::HardwareMeshBuffer*> buffers() const {
        const auto& batch = *engine::GrannyStaticBatchMeshResource::fast_cast(batches.at(0).mesh.get());
        const auto& staticMesh = *GrannyStaticMeshResource::fast_cast(mesh.get());
        return {source->getRigidBuffers().vertices,
                source->getRigidBuffers().indices,
                source->getDeformableBuffers().vertices,
                source->getDeformableBuffers().indices,
                staticMesh.getBuffers().vertices,
                staticMesh.getBuffers().indices,
                batch.getBuffers().vertices,
                batch.getBuffers().indices};
    }
    // Returns copies of the bytes, so a result taken before wipe keeps the old contents. A buffer
    // of another class fails the test and adds an empty entry, which keeps the positions aligned.
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> stores() const {
        std::vector<std::vector<std::uint8_t>> all;
        for (engine::HardwareMeshBuffer* buffer : buffers()) {
            const auto* recording = kr::test::RecordingMeshBuffer::fast_cast(buffer);
            EXPECT_NE(recording, nullptr);
            all.push_back(recording != nullptr ? recording->store() : std::vector<std::uint8_t>{});
        }
        return all;
    }
    // What a lost context leaves of the buffers: nothing the meshes put there.
    void wipe() const {
        // Each buffer is overwritten over its full recorded size and keeps that size, so a later
        // difference in stores comes from the contents. Every buffer has to be a
        // RecordingMeshBuffer.
        for (engine::HardwareMeshBuffer* buffer : buffers()) {
            const auto* recording = kr::test::RecordingMeshBuffer::fast_cast(buffer);
            const std::vector<std::uint8_t> zeros(recording->store().size());
            buffer->upload(zeros.data(), static_cast<std::uint32_t>(zeros.size()), 0, 0, 0, false, false);
        }
    }
    // In the order skeleton, mesh source, static mesh, batch; the expected lists in the tests
    // follow it.
    [[nodiscard]] std::vector<bool> tokens() const {
        const auto& batch = *engine::GrannyStaticBatchMeshResource::fast_cast(batches.at(0).mesh.get());
        return {skeleton->holdsResumeToken(), source->holdsResumeToken(),
                GrannyStaticMeshResource::fast_cast(mesh.get())->holdsResumeToken(),
                batch.holdsResumeToken()};
    }
};

TEST_F(GrannyLoading, WithoutALostContextSuspendAndResumeDoNothing) {
    const Dependents held(URI("loading", "one.gr2"));
    const std::vector<std::vector<std::uint8_t>> before = held.stores();
    Resources::instance().suspend();
    EXPECT_EQ(held.tokens(), (std::vector<bool>{false, false, false, false}));
    // Without the wipe the stores would equal the earlier copy whether or not resume had rebuilt
    // them, and the last check could tell nothing.
    held.wipe();
    Resources::instance().resume();
    EXPECT_EQ(held.file->getResumeFile(), nullptr);
    EXPECT_NE(held.stores(), before) << "nothing was rebuilt";
}

// After a lost context every dependent that owns buffers fills them again from the file, read again as
// its mesh data is gone, and lets go of its token; the file read for it goes with the last one. When the
// file cannot be read again, nothing is rebuilt.
TEST_F(GrannyLoading, AfterALostContextTheDependentsAreRebuiltFromTheFile) {
    // Declared outside the loop so that it covers suspend and resume in both passes.
    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    for (const char* name : {"one.gr2c", "one.gr2"}) {
        SCOPED_TRACE(name);
        const Dependents held(URI("loading", name));
        // If the data were still in memory, resume could rebuild without reading the file, and
        // removing the file below would not test anything.
        ASSERT_TRUE(held.file->isMeshDataReleased());
        const std::vector<std::vector<std::uint8_t>> before = held.stores();
        Resources::instance().suspend();
        EXPECT_EQ(held.tokens(), (std::vector<bool>{true, true, true, true}));
        // The four dependents hold one reference each, and one more makes 5. After resume the four
        // are gone and the count is 1.
        EXPECT_EQ(held.file->getResumeToken().use_count(), 5);
        held.wipe();
        if (std::string(name) == "one.gr2") {
            // Removed only after loading and suspending, so the reading on resume is the one step
            // that fails.
            std::filesystem::remove(dir.file(name));
        }
        Resources::instance().resume();
        // Holds in both passes: the tokens are let go even when there was no file to rebuild from.
        EXPECT_EQ(held.tokens(), (std::vector<bool>{false, false, false, false}));
        EXPECT_EQ(held.file->getResumeToken().use_count(), 1);
        EXPECT_EQ(held.file->getResumeFile(), nullptr);
        if (std::string(name) == "one.gr2c") {
            // Equal byte for byte in all eight buffers, though wipe had set them to zero.
            EXPECT_EQ(held.stores(), before);
        } else {
            EXPECT_NE(held.stores(), before) << "the file is gone: nothing to rebuild from";
        }
    }
}

}  // namespace
