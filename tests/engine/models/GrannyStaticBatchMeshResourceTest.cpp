#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/GrannyStaticBatchMeshResource.h"
#include "engine/models/GrannyStaticBatchProxyMeshResource.h"
#include "engine/resources/Resources.h"
#include "os/model/File.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/ModelFiles.h"
#include "tests/support/RecordingMaterial.h"
#include "tests/support/RecordingMeshBuffer.h"
#include "tests/support/TempDir.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::GrannyModel;
using engine::GrannyStaticBatchMeshResource;
using engine::GrannyStaticBatchProxyMeshResource;
using engine::Resources;
using engine::StaticBatchEntry;
using engine::URI;
using engine::VertexDescription;

// Paths under the "builtin" scheme. They are also the keys of the fixture's builtins map, through
// which the tests look up the material they expect in an entry.
constexpr const char* kOpaque = "material/default_opaque";
constexpr const char* kTransparent = "material/default_transparent";
constexpr const char* kSplit = "material/default_transparent_splitalphachannel";

// Materials: 0 and 1 the map materials of the textures "wood" and "alpha"; 2 "wood" and 5 "pine" with
// the diffuse map 0; 3 "glass" with the opacity map 1; 4 "split" with both.
enum MaterialIndex { WoodMap = 0, AlphaMap = 1, Wood = 2, Glass = 3, Split = 4, Pine = 5, NoMaterial = -1 };

// A material's index is its position among the add() calls below, and MaterialIndex spells out
// those positions. Moving a call without changing the enum would bind meshes and maps to the wrong
// material.
pb::ModelFile materials() {
    pb::ModelFile message = kr::test::chainModelFile({"Root", "Arm"});
    const auto add = [&](const std::string& name, std::vector<std::pair<std::string, int>> maps,
                         const std::string& fileName) {
        pb::Material* material = message.add_materials();
        material->set_name(name);
        // A map names its target by file-wide material index, so the two map materials are added
        // before the materials that refer to them.
        for (const auto& [usage, target] : maps) {
            pb::Material::Map* map = material->add_maps();
            map->set_usage(usage);
            map->set_material(target);
        }
        // Just the map materials carry a file name. The others reach their texture through a map,
        // as "pine" (5) does through material 0.
        if (!fileName.empty()) {
            pb::ExtendedData::Member* member = material->mutable_extended_data()->add_members();
            member->set_name("File Name");
            member->set_string_value(fileName);
        }
    };
    add("woodmap", {}, "wood.png");
    add("alphamap", {}, "alpha.png");
    add("wood", {{"Diffuse Color", WoodMap}}, "");
    add("glass", {{"Opacity", AlphaMap}}, "");
    add("split", {{"Diffuse Color", WoodMap}, {"Opacity", AlphaMap}}, "");
    add("pine", {{"Diffuse Color", WoodMap}}, "");
    return message;
}

// Adds a mesh bound to the given file-wide material; a negative index such as NoMaterial leaves it
// without any binding. Naming more than one bone makes the mesh deformable rather than rigid.
pb::Mesh* addMesh(pb::ModelFile& message, const std::string& name, int vertices, int material,
                  const std::vector<std::string>& bones = {"Root"}) {
    pb::Mesh* mesh = kr::test::addModelMesh(message, name, vertices, bones);
    if (material >= 0) {
        mesh->add_material_bindings(material);
        // The triangle group counts within the mesh's own bindings, not the file's materials: for
        // Pine, binding 0 holds 5 and the group stores 0.
        mesh->mutable_triangle_groups(0)->set_material(0);
    }
    return mesh;
}

// Registers the three built-in materials before each test and unloads them afterwards, because
// Resources is a singleton that outlives the fixture.
class StaticBatches : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* path : {kOpaque, kTransparent, kSplit}) {
            auto material = std::make_shared<kr::test::RecordingMaterial>(nullptr, URI("builtin", path));
            // The material is handed over as already loaded, so a lookup of this URI finds the
            // recording one and no shader has to be compiled.
            ASSERT_TRUE(Resources::instance().fileLoaded(URI("builtin", path), material,
                                                         &engine::Material::staticClassInfo()));
            builtins[path] = material;
        }
    }
    void TearDown() override {
        for (const auto& [path, material] : builtins) {
            Resources::instance().unload(URI("builtin", path), true);
        }
    }

    // The encoded bytes never touch the disk here, so a test that needs the file read again must
    // also write them to a folder and set a source URI. The check is an EXPECT because ASSERT
    // macros cannot be used in a function that returns a value.
    std::shared_ptr<GrannyFileResource> fileOf(const pb::ModelFile& message) {
        const std::string bytes = kr::test::encodeModelFile(message);
        auto file =
            std::make_shared<GrannyFileResource>(os::model::File::read(bytes.data(), bytes.size()), nullptr);
        EXPECT_TRUE(file->buildMetadata());
        return file;
    }

    // Borrows the file's models as raw pointers in file order; they stay valid no longer than the
    // file does.
    static std::vector<const GrannyFileResource::ModelWithMetadata*> modelsOf(
        const GrannyFileResource& file) {
        std::vector<const GrannyFileResource::ModelWithMetadata*> models;
        for (const auto& model : file.getModels()) {
            models.push_back(model.get());
        }
        return models;
    }

    // Batches all models of the file. The layout argument matters for the vertex limit, which
    // depends on its stride.
    std::vector<StaticBatchEntry> build(
        GrannyFileResource& file,
        const VertexDescription& layout = engine::GrannyMeshBuilder::staticLayout()) {
        return file.buildStaticBatchMeshes(modelsOf(file), layout);
    }

    std::map<std::string, std::shared_ptr<engine::Material>> builtins;
};

// The address of the file's own material record. Texture keys are compared with it by identity, so
// a copy of the material would not match.
const os::model::Material* map(const GrannyFileResource& file, int index) {
    return &file.getFileInfo().materials.at(static_cast<std::size_t>(index));
}

// Opaque meshes of one model with one diffuse map share a batch whatever their material, their
// deformable bit or their texture animation; a mesh without maps has a batch of its own; the same
// meshes in a second model get batches of that model.
TEST_F(StaticBatches, OpaqueMeshesOfAModelAndAMapShareABatch) {
    // Expected merge: plank takes vertices 0 to 2, bark 3 to 8 and scrolled 9 to 11, while bare,
    // third in the model, is passed over.
    pb::ModelFile message = materials();
    addMesh(message, "plank", 3, Wood);
    addMesh(message, "bark", 6, Pine, {"Root", "Arm"});
    addMesh(message, "bare", 3, NoMaterial);
    addMesh(message, "scrolled", 3, Wood);
    const auto file = fileOf(message);
    // As an animation moving the texture coordinates of its map would mark it.
    file->getModels()[0]->meshes[3].flags |= GrannyModel::HasTextureAnimation;
    // Bark is bound to two bones, which sets its deformable bit. This precondition makes sure the
    // batch below really mixes rigid and deformable meshes.
    ASSERT_EQ(file->getModels()[0]->meshes[1].flags, GrannyModel::Deformable);
    const std::vector<StaticBatchEntry> entries = build(*file);
    ASSERT_EQ(entries.size(), 2U);
    const auto* batch = GrannyStaticBatchMeshResource::exact_cast(entries[0].mesh.get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(entries[0].material, builtins[kOpaque]);
    // The Deformable and HasTextureAnimation bits of single meshes do not reach the entry of the
    // merged batch.
    EXPECT_EQ(entries[0].flags, 0U);
    ASSERT_TRUE(entries[0].texture0.has_value());
    // Wood and Pine are different materials, yet both point their diffuse map at material 0. The
    // key holds that map material, which is why their meshes can merge.
    EXPECT_EQ(entries[0].texture0->mapMaterial, map(*file, WoodMap));
    EXPECT_EQ(entries[0].texture0->slot, engine::GrannyTextureKey::Diffuse);
    EXPECT_FALSE(entries[0].texture1.has_value());
    ASSERT_EQ(batch->itemCount(), 3U);
    // Items keep the order of the model's meshes and point at the file's own mesh entries, so item
    // 2 is mesh 3.
    EXPECT_EQ(batch->getItems()[0].entry, &file->getModels()[0]->meshes[0]);
    EXPECT_EQ(batch->getItems()[1].entry, &file->getModels()[0]->meshes[1]);
    EXPECT_EQ(batch->getItems()[2].entry, &file->getModels()[0]->meshes[3]);
    EXPECT_EQ(batch->getFile(), file.get());
    EXPECT_TRUE(entries[0].mesh->hasDependency(file));

    // Positions (v, v % 2, 0) of each mesh in the static layout, indices raised by the meshes before.
    const auto* vertices = kr::test::RecordingMeshBuffer::fast_cast(batch->getBuffers().vertices);
    auto* indices = kr::test::RecordingMeshBuffer::fast_cast(batch->getBuffers().indices);
    ASSERT_TRUE(vertices && indices);
    const std::vector<float> floats = vertices->storeAs<float>();
    // Twelve vertices of five floats each: three for the position and two for the texture
    // coordinates, a stride of 20 bytes.
    ASSERT_EQ(floats.size(), 12U * 5);
    // These are the seams between meshes. Vertex 2 ends plank at x = 2 and vertex 3 starts bark at
    // 0; vertex 8 ends bark at 5 and vertex 9 starts scrolled at 0.
    for (const auto& [vertex, x] :
         {std::pair{2, 2.0F}, std::pair{3, 0.0F}, std::pair{8, 5.0F}, std::pair{9, 0.0F}}) {
        EXPECT_FLOAT_EQ(floats[static_cast<std::size_t>(vertex) * 5], x) << vertex;
    }
    // Bark's own indices 0 to 5 are raised by 3 and scrolled's 0 to 2 by 9, so one draw can cover
    // all three meshes.
    EXPECT_EQ(indices->storeAs<std::uint16_t>(),
              (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // The offset is in bytes: plank's 3 indices of 2 bytes come first, giving 6. The count on the
    // next line is in indices and is 6 only because bark has six.
    EXPECT_EQ(batch->getItems()[1].range.firstIndexOffset, 6U);
    EXPECT_EQ(batch->getItems()[1].range.indexCount, 6U);
    // The meshes are flat at z = 0, and the box is given a thickness of 0.000005 to either side.
    // Its x extent of 5 comes from bark, the longest mesh.
    EXPECT_EQ(entries[0].mesh->getBounds(), (engine::BoundingBox({0, 0, -0.000005F}, {5, 1, 0.000005F})));
    EXPECT_EQ(entries[0].mesh->getVertexDescription(), engine::GrannyMeshBuilder::staticLayout());
    // Empties the recording so that the comparison sees just what draw issues: 12 indices of 2
    // bytes from byte offset 0.
    indices->clearCalls();
    entries[0].mesh->draw(kr::test::unusedBatch());
    EXPECT_EQ(indices->calls(), (std::vector<std::string>{"drawIndexed 5 12 2 0"}));

    const auto* bare = GrannyStaticBatchMeshResource::exact_cast(entries[1].mesh.get());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->itemCount(), 1U);
    EXPECT_FALSE(entries[1].texture0.has_value());

    // The copied model has the same meshes and materials as the first. If batches could span
    // models, the four entries expected below would shrink to two.
    pb::ModelFile twice = message;
    *twice.add_models() = twice.models(0);
    twice.mutable_models(1)->set_name("copy");
    const auto second = fileOf(twice);
    EXPECT_EQ(build(*second).size(), 4U) << "two batches a model";
}

// A batch takes at most 65,536 vertices and 1 MiB of the layout's vertices: at a stride of 20 two meshes
// of 30,000 vertices land in two batches, at a stride of 16 in one.
TEST_F(StaticBatches, BatchesSplitAtTheirVertexLimit) {
    // 1 MiB is 1,048,576 bytes, and divided by 20 that is 52,428.8, rounded down. At strides 16
    // and 1 the cap of 65,536 holds, and stride 0 gives 0 instead of dividing by zero.
    EXPECT_EQ(GrannyStaticBatchMeshResource::maxVerticesFor(20), 52428U);
    EXPECT_EQ(GrannyStaticBatchMeshResource::maxVerticesFor(16), 65536U);
    EXPECT_EQ(GrannyStaticBatchMeshResource::maxVerticesFor(1), 65536U);
    EXPECT_EQ(GrannyStaticBatchMeshResource::maxVerticesFor(0), 0U);
    pb::ModelFile message = materials();
    addMesh(message, "left", 30000, Wood);
    addMesh(message, "right", 30000, Wood);
    const auto file = fileOf(message);
    // Together the meshes have 60,000 vertices, more than the 52,428 allowed at stride 20, so the
    // second one opens a new batch.
    const std::vector<StaticBatchEntry> split = build(*file, engine::GrannyMeshBuilder::staticLayout());
    ASSERT_EQ(split.size(), 2U);
    for (const StaticBatchEntry& entry : split) {
        const auto* batch = GrannyStaticBatchMeshResource::exact_cast(entry.mesh.get());
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->itemCount(), 1U);
        EXPECT_EQ(batch->getIndexCount(), 30000U);
    }
    // Three floats and four bytes make a stride of 16, whose limit of 65,536 leaves room for both
    // meshes.
    const std::vector<StaticBatchEntry> whole =
        build(*file, VertexDescription::fromString("vertex<f32,3>|color<u8,4>"));
    ASSERT_EQ(whole.size(), 1U);
    const auto* batch = GrannyStaticBatchMeshResource::exact_cast(whole[0].mesh.get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->itemCount(), 2U);
    // The highest index is 59,999, which still fits in 16 bits.
    EXPECT_EQ(batch->getBuffers().indexSize, 2) << "60,000 vertices";
    EXPECT_EQ(batch->getVertexDescription(), engine::GrannyMeshBuilder::staticLayout())
        << "whatever layout planned it";
}

// Meshes with an opacity map, or billboards, are handed out one by one through proxies of their batch,
// which draw their ranges; the material follows the maps.
TEST_F(StaticBatches, TransparentAndBillboardMeshesAreHandedOutOneByOne) {
    pb::ModelFile message = materials();
    for (int m = 0; m < 3; ++m) {
        addMesh(message, "pane" + std::to_string(m), 3, Glass);
    }
    addMesh(message, "leaf", 3, Split);
    // The sign becomes a billboard through the text of its user-defined properties alone. It has
    // no material, which separates the billboard rule from the opacity rule.
    pb::Mesh* sign = addMesh(message, "sign", 3, NoMaterial);
    pb::ExtendedData::Member* member = sign->mutable_extended_data()->add_members();
    member->set_name("UserDefinedProperties");
    member->set_string_value("billboard = true");
    const auto file = fileOf(message);
    const std::vector<StaticBatchEntry> entries = build(*file);
    // One entry per mesh: three panes, the leaf and the sign. Sharing a batch does not reduce the
    // number of entries here.
    ASSERT_EQ(entries.size(), 5U);
    const auto* panes = GrannyStaticBatchProxyMeshResource::exact_cast(entries[0].mesh.get());
    ASSERT_NE(panes, nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* proxy = GrannyStaticBatchProxyMeshResource::exact_cast(entries[i].mesh.get());
        ASSERT_NE(proxy, nullptr);
        // The panes still share one set of buffers; a proxy is that batch plus an item number.
        EXPECT_EQ(proxy->getBatch(), panes->getBatch());
        EXPECT_EQ(proxy->getItem(), i);
        EXPECT_EQ(entries[i].material, builtins[kTransparent]);
        EXPECT_EQ(entries[i].flags, static_cast<std::uint32_t>(GrannyModel::HasOpacityMap));
        EXPECT_FALSE(entries[i].texture0.has_value());
        // texture0 is the diffuse map and texture1 the opacity map. Glass has no diffuse map, so
        // the first stays empty and the second is not moved up.
        ASSERT_TRUE(entries[i].texture1.has_value());
        EXPECT_EQ(entries[i].texture1->mapMaterial, map(*file, AlphaMap));
        EXPECT_EQ(entries[i].texture1->slot, engine::GrannyTextureKey::Opacity);
        EXPECT_EQ(entries[i].mesh->getVertexDescription(), engine::GrannyMeshBuilder::staticLayout());
        EXPECT_EQ(entries[i].mesh->getBounds(), panes->getBatch()->getItems()[i].range.box);
    }
    GrannyStaticBatchMeshResource* batch = panes->getBatch();
    // Asking again for item 1 returns the proxy that the entry already holds. Item 3 is one past
    // the last pane and yields null.
    EXPECT_EQ(batch->getItemProxy(1), entries[1].mesh) << "the living proxy";
    EXPECT_EQ(batch->getItemProxy(3), nullptr);
    auto* indices = kr::test::RecordingMeshBuffer::fast_cast(batch->getBuffers().indices);
    ASSERT_NE(indices, nullptr);
    indices->clearCalls();
    // Binding uses the shared index buffer, while the draw takes just this pane: 3 indices of 2
    // bytes, starting 6 bytes in, after the 3 indices of pane 0.
    entries[1].mesh->bind(kr::test::unusedBatch());
    entries[1].mesh->draw(kr::test::unusedBatch());
    EXPECT_EQ(indices->calls(), (std::vector<std::string>{"bindIndex", "drawIndexed 5 3 2 6"}));

    EXPECT_EQ(entries[3].material, builtins[kSplit]);
    // Split takes its colour and its opacity from two different map materials, which adds
    // SeparateOpacityMap and selects the third built-in material.
    EXPECT_EQ(entries[3].flags,
              static_cast<std::uint32_t>(GrannyModel::HasOpacityMap | GrannyModel::SeparateOpacityMap));
    ASSERT_TRUE(entries[3].texture0.has_value());
    EXPECT_EQ(entries[3].texture0->mapMaterial, map(*file, WoodMap));
    EXPECT_NE(GrannyStaticBatchProxyMeshResource::exact_cast(entries[3].mesh.get()), nullptr);

    EXPECT_EQ(entries[4].material, builtins[kOpaque]) << "a billboard without opacity map";
    EXPECT_EQ(entries[4].flags, static_cast<std::uint32_t>(GrannyModel::Billboard));
    EXPECT_NE(GrannyStaticBatchProxyMeshResource::exact_cast(entries[4].mesh.get()), nullptr);
}

// A mesh no batch could take is left out with a message (the others are batched), and a layout of
// stride 0 plans nothing.
TEST_F(StaticBatches, WhatNoBatchCanHoldIsRefused) {
    pb::ModelFile message = materials();
    addMesh(message, "small", 3, Wood);
    // At stride 20 the limit is 52,428 vertices, so this mesh is too large even for an empty
    // batch. Its 60,000 indices alone would have fitted.
    addMesh(message, "big", 60000, Wood);
    const auto file = fileOf(message);
    {
        // The inner scope ends this capture before the next begins, so each comparison sees the
        // messages of one build.
        dbg::PrintCapture capture;
        const std::vector<StaticBatchEntry> entries = build(*file);
        ASSERT_EQ(entries.size(), 1U);
        const auto* batch = GrannyStaticBatchMeshResource::exact_cast(entries[0].mesh.get());
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->itemCount(), 1U);
        EXPECT_EQ(capture.messages(),
                  (std::vector<std::string>{
                      "GrannyStaticBatchMeshResource::buildBatches - WARNING - mesh big of 60000 vertices "
                      "and 60000 "
                      "indices does not fit in a batch of 52428 vertices and 65536 indices; left out"}));
    }
    dbg::PrintCapture capture;
    // A copy of the usual layout with just its stride overwritten, so the stride is the sole
    // reason for the refusal.
    VertexDescription strideZero = engine::GrannyMeshBuilder::staticLayout();
    strideZero.setStride(0);
    EXPECT_TRUE(build(*file, strideZero).empty());
    EXPECT_EQ(
        capture.messages(),
        (std::vector<std::string>{
            "GrannyStaticBatchMeshResource::buildBatches - WARNING - a layout of stride 0 holds no vertex"}));
}

// Once the file's mesh data is gone the batches are built from the file read again; when it cannot be
// read, nothing is built.
TEST_F(StaticBatches, AfterTheMeshDataIsGoneTheFileIsReadAgain) {
    pb::ModelFile message = materials();
    addMesh(message, "plank", 3, Wood);
    addMesh(message, "beam", 6, Wood);
    const std::string bytes = kr::test::encodeModelFile(message);
    const kr::test::TempDir dir;
    dir.write("planks.gr2", bytes);
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("batchreread", dir.path()));
    const auto file = fileOf(message);
    // The file was parsed from memory and knows no origin. This URI tells it where to read the
    // same bytes again.
    file->setSourceUri(URI("batchreread", "planks.gr2"));
    const std::vector<StaticBatchEntry> before = build(*file);
    ASSERT_EQ(before.size(), 1U);
    // Returns a copy of the vertex bytes, so the comparison does not depend on later changes to
    // the buffer.
    const auto storeOf = [](const StaticBatchEntry& entry) {
        const auto* batch = GrannyStaticBatchMeshResource::exact_cast(entry.mesh.get());
        return kr::test::RecordingMeshBuffer::fast_cast(batch->getBuffers().vertices)->store();
    };
    // Drops the meshes' vertex and index data while the file and its model records stay usable.
    // The next build has to go back to planks.gr2.
    file->releaseMeshData();
    ASSERT_TRUE(file->isMeshDataReleased());
    const std::vector<StaticBatchEntry> after = build(*file);
    ASSERT_EQ(after.size(), 1U);
    EXPECT_EQ(storeOf(after[0]), storeOf(before[0]));
    // Without this check two empty buffers would also compare equal.
    EXPECT_FALSE(storeOf(after[0]).empty());

    // The batches in before and after are still alive, yet the next build returns nothing: it does
    // not hand out batches made earlier.
    std::filesystem::remove(dir.file("planks.gr2"));
    dbg::PrintCapture capture;
    EXPECT_TRUE(build(*file).empty());
    EXPECT_EQ(
        capture.messages(),
        (std::vector<std::string>{
            "GrannyStaticBatchMeshResource::buildBatches - WARNING - batchreread://planks.gr2 cannot be read "
            "again"}));
}

}  // namespace
