#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyFileResumeToken.h"
#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureOptions.h"
#include "engine/resources/TextureResource.h"
#include "os/model/File.h"
#include "os/model/MeshBinding.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/ModelFiles.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tools/model/GltfConverter.h"

namespace {

namespace pb = kr::test::modelpb;
using engine::GrannyFileResource;
using engine::GrannyModel;
using engine::GrannyTextureKey;
using engine::URI;

std::shared_ptr<GrannyFileResource> load(const pb::ModelFile& message,
                                         std::optional<URI> source = std::nullopt) {
    const std::string bytes = kr::test::encodeModelFile(message);
    auto file = os::model::File::read(bytes.data(), bytes.size());
    EXPECT_NE(file, nullptr);
    auto resource = std::make_shared<GrannyFileResource>(std::move(file), nullptr);
    if (source) {
        resource->setSourceUri(*source);
        resource->setResourceUri(*source);
    }
    return resource;
}

pb::Material* addMaterial(pb::ModelFile& file, const std::string& name,
                          std::vector<std::pair<std::string, int>> maps = {},
                          const std::string& fileName = "") {
    pb::Material* material = file.add_materials();
    material->set_name(name);
    for (const auto& [usage, target] : maps) {
        pb::Material::Map* map = material->add_maps();
        map->set_usage(usage);
        map->set_material(target);
    }
    if (!fileName.empty()) {
        pb::ExtendedData::Member* member = material->mutable_extended_data()->add_members();
        member->set_name("File Name");
        member->set_string_value(fileName);
    }
    return material;
}

void setProperty(pb::ExtendedData* data, const std::string& name, const std::string& value) {
    pb::ExtendedData::Member* member = data->add_members();
    member->set_name(name);
    member->set_string_value(value);
}

// A mesh on the model, bound to one material (or none) and to the listed bones.
pb::Mesh* addModelMesh(pb::ModelFile& file, const std::string& name, int material,
                       const std::vector<std::string>& bones = {"Root"}) {
    pb::Mesh* mesh = kr::test::addMesh(file, name, 3, bones);
    if (material >= 0) {
        mesh->add_material_bindings(material);
        mesh->mutable_triangle_groups(0)->set_material(0);
    }
    file.mutable_models(0)->add_meshes(file.meshes_size() - 1);
    return mesh;
}

TEST(GrannyFileResourceTest, ReadsFilesThroughTheFileSystem) {
    kr::test::TempDir dir;
    dir.write("good.gr2", kr::test::encodeModelFile(kr::test::chainModelFile({"Root"})));
    dir.write("good.gr2c", kr::test::encodeModelFile(kr::test::chainModelFile({"Root"}),
                                                     os::model::FileEncoding::Deflated));
    dir.write("bad.gr2", "not a model");
    dir.write("empty.gr2", "");
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("grannyread", dir.path()));
    EXPECT_NE(GrannyFileResource::readFile(URI("grannyread://good.gr2")), nullptr);
    EXPECT_NE(GrannyFileResource::readFile(URI("grannyread://good.gr2c")), nullptr);
    dbg::PrintCapture capture;
    EXPECT_EQ(GrannyFileResource::readFile(URI("grannyread://missing.gr2")), nullptr);
    EXPECT_EQ(GrannyFileResource::readFile(URI("grannyread://empty.gr2")), nullptr);
    EXPECT_TRUE(capture.messages().empty()) << "a missing file is no fault of the file";
    EXPECT_EQ(GrannyFileResource::readFile(URI("grannyread://bad.gr2")), nullptr);
    EXPECT_EQ(
        capture.messages(),
        (std::vector<std::string>{"GrannyFileResource::readFile - WARNING - grannyread://bad.gr2 is no model "
                                  "file: not a model file"}));
}

// Map kinds by usage name, the material map table and the mesh flags they give.
TEST(GrannyFileResourceTest, MapsMaterialsToTheirDiffuseAndOpacityMaps) {
    pb::ModelFile file = kr::test::chainModelFile({"Root"});
    addMaterial(file, "diffuse map", {}, "C:\\maps\\wood.tga");                   // 0
    addMaterial(file, "opacity map", {}, "maps/stone.png");                       // 1
    addMaterial(file, "separate", {{"Diffuse Color", 0}, {"Opacity", 1}});        // 2
    addMaterial(file, "shared", {{"Opacity", 0}, {"Diffuse Color", 0}});          // 3
    addMaterial(file, "plain", {{"Diffuse Color", 0}, {"Bump", 1}});              // 4
    addMaterial(file, "own file", {{"Opacity", 1}}, "bark");                      // 5
    addMaterial(file, "base colour", {{"Specular Level", 1}, {"BaseColor", 0}});  // 6
    addMaterial(file, "unknown usage", {{"Glow", 0}, {"transparency", 1}});       // 7
    for (int m = 2; m <= 7; ++m) {
        addModelMesh(file, "mesh" + std::to_string(m), m);
    }
    addModelMesh(file, "without material", -1);
    const auto resource = load(file);
    ASSERT_TRUE(resource->buildMetadata());
    const auto& materials = resource->getFileInfo().materials;
    const auto& maps = resource->getMaterialMaps();
    // One record per material without a file name of its own, in file order.
    ASSERT_EQ(maps.size(), 5u);
    const std::vector<std::array<int, 3>> expected = {
        {2, 0, 1}, {3, 0, 0}, {4, 0, -1}, {6, 0, -1}, {7, -1, 1}};
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const auto index = [&](const os::model::Material* m) {
            return m == nullptr ? -1 : static_cast<int>(m - materials.data());
        };
        EXPECT_EQ((std::array<int, 3>{index(maps[i].material), index(maps[i].diffuseMap),
                                      index(maps[i].opacityMap)}),
                  expected[i])
            << "record " << i;
    }
    EXPECT_TRUE(GrannyFileResource::usageHasKind("BaseColor", GrannyFileResource::AmbientMap));
    EXPECT_TRUE(GrannyFileResource::usageHasKind("BaseColor", GrannyFileResource::DiffuseMap));
    EXPECT_FALSE(GrannyFileResource::usageHasKind("diffuse ", GrannyFileResource::DiffuseMap));
    EXPECT_EQ(GrannyFileResource::findMap(materials[6], GrannyFileResource::AmbientMap), &materials[0]);

    const auto& meshes = resource->getModels()[0]->meshes;
    const std::vector<std::uint32_t> flags = {2 | 4, 2, 0, 0, 0, 2, 0};
    ASSERT_EQ(meshes.size(), flags.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        EXPECT_EQ(meshes[i].flags, flags[i]) << meshes[i].mesh->name;
    }
    // A material with a file name of its own, and no material at all, share the empty record.
    EXPECT_EQ(meshes[3].materialMap, meshes[6].materialMap);
    EXPECT_EQ(meshes[3].materialMap->material, nullptr);
    EXPECT_EQ(meshes[3].materialMap->opacityMap, nullptr);
    EXPECT_EQ(meshes[0].materialMap, &maps[0]);
}

// Which models and meshes the billboard pattern marks, the bone indices, and what the engine refuses.
TEST(GrannyFileResourceTest, BuildsModelRecordsOrRefusesTheFile) {
    struct Case {
        std::string name;
        std::function<void(pb::ModelFile&)> change;
        bool built;
        bool billboard;
    };
    const auto rootProperties = [](const std::string& text) {
        return [text](pb::ModelFile& f) {
            setProperty(f.mutable_skeletons(0)->mutable_bones(0)->mutable_extended_data(),
                        "UserDefinedProperties", text);
        };
    };
    const std::vector<Case> cases = {
        {"plain", [](pb::ModelFile&) {}, true, false},
        {"billboard among other properties", rootProperties("foo=1 billboard = true"), true, true},
        {"billboard without spaces", rootProperties("billboard=true"), true, true},
        {"upper-case value", rootProperties("billboard=TRUE"), true, false},
        {"upper-case name", rootProperties("Billboard=true"), true, false},
        {"not a string",
         [](pb::ModelFile& f) {
             pb::ExtendedData::Member* m =
                 f.mutable_skeletons(0)->mutable_bones(0)->mutable_extended_data()->add_members();
             m->set_name("UserDefinedProperties");
             m->set_integer_value(1);
         },
         true, false},
        {"two triangle groups",
         [](pb::ModelFile& f) {
             *f.mutable_meshes(0)->add_triangle_groups() = f.meshes(0).triangle_groups(0);
         },
         false, false},
        {"no triangle group", [](pb::ModelFile& f) { f.mutable_meshes(0)->clear_triangle_groups(); }, false,
         false},
        {"two material bindings",
         [](pb::ModelFile& f) {
             addMaterial(f, "a");
             f.mutable_meshes(0)->add_material_bindings(0);
             f.mutable_meshes(0)->add_material_bindings(0);
         },
         false, false},
        {"five bone bindings",
         [](pb::ModelFile& f) { f.mutable_meshes(0)->add_bone_bindings()->set_bone_name("Root"); }, false,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        pb::ModelFile file = kr::test::chainModelFile({"Root", "Arm", "Hand"});
        // Four bone bindings are the most a mesh may have; one of them names no bone.
        pb::Mesh* mesh = addModelMesh(file, "four bones", -1, {"Hand", "Nowhere", "Root", "Arm"});
        setProperty(mesh->mutable_extended_data(), "UserDefinedProperties", "x billboard  =  true");
        addModelMesh(file, "rigid", -1, {"Arm"});
        test.change(file);
        const auto resource = load(file);
        dbg::PrintCapture capture;
        ASSERT_EQ(resource->buildMetadata(), test.built);
        EXPECT_TRUE(capture.messages().empty());
        if (!test.built) {
            EXPECT_TRUE(resource->getModels().empty());
            continue;
        }
        const GrannyModel& model = *resource->getModels()[0];
        EXPECT_EQ(model.billboard, test.billboard);
        ASSERT_EQ(model.meshes.size(), 2u);
        EXPECT_EQ(model.meshes[0].flags, GrannyModel::Deformable | GrannyModel::Billboard);
        EXPECT_EQ(model.meshes[0].boneIndices, (std::array<std::uint8_t, 4>{2, 255, 0, 1}));
        EXPECT_EQ(model.meshes[0].index, 0);
        ASSERT_NE(model.meshes[0].binding, nullptr);
        EXPECT_EQ(model.meshes[0].binding->boneCount(), 4);
        EXPECT_EQ(model.meshes[1].flags, 0u);
        EXPECT_EQ(model.meshes[1].boneIndices, (std::array<std::uint8_t, 4>{1, 255, 255, 255}));
    }
}

// Visibility tracks by name, texture-coordinate tracks by material, and which animations keep a record.
TEST(GrannyFileResourceTest, FindsVisibilityAndTextureTracks) {
    pb::ModelFile file = kr::test::chainModelFile({"Root", "Arm"});
    addMaterial(file, "wood", {}, "wood.png");                           // 0
    addMaterial(file, "paint", {{"Diffuse Color", 0}});                  // 1
    addMaterial(file, "glass", {{"Diffuse Color", 3}, {"Opacity", 0}});  // 2
    addMaterial(file, "clear", {}, "clear.png");                         // 3
    addModelMesh(file, "painted", 1);
    addModelMesh(file, "glazed", 2);
    addModelMesh(file, "bare", -1);
    pb::TrackGroup* own = file.mutable_track_groups(0);
    for (const char* name : {"Arm_visibility", "GrannyRootBone_visibility", "_visibility", "arm_visibility",
                             "Leg_visibility", "Arm_Visibility"}) {
        pb::VectorTrack* track = own->add_vector_tracks();
        track->set_name(name);
        *track->mutable_curve() = kr::test::makeCurve({0}, {0.5f}, 1);
    }
    // A second animation moves only the texture of "wood", a third does nothing for this model.
    pb::TrackGroup* uv = file.add_track_groups();
    uv->set_name("wood");
    for (const char* name : {"offsetU", "offsetV", "offsetU", "unrelated"}) {
        pb::VectorTrack* track = uv->add_vector_tracks();
        track->set_name(name);
        *track->mutable_curve() = kr::test::makeCurve({0}, {0.25f}, 1);
    }
    pb::TrackGroup* noMaterial = file.add_track_groups();
    noMaterial->set_name("nothing of this file");
    *noMaterial->add_vector_tracks() = uv->vector_tracks(0);
    pb::Animation* scroll = file.add_animations();
    scroll->set_name("scroll");
    scroll->add_track_groups(1);
    scroll->add_track_groups(2);
    pb::Animation* idle = file.add_animations();
    idle->set_name("elsewhere");
    idle->add_track_groups(2);

    const auto resource = load(file);
    ASSERT_TRUE(resource->buildMetadata());
    const GrannyModel& model = *resource->getModels()[0];
    ASSERT_EQ(model.animations.size(), 2u) << "the third animation leaves no record";
    const GrannyModel::AnimationRecord& a = model.animations[0];
    const os::model::TrackGroup& group = *a.trackGroup;
    ASSERT_EQ(a.boneVisibility.size(), 2u);
    EXPECT_EQ(a.boneVisibility[0], nullptr);
    EXPECT_EQ(a.boneVisibility[1], &group.vector_tracks[0].value_curve);
    EXPECT_EQ(a.rootVisibility, &group.vector_tracks[1].value_curve);
    EXPECT_TRUE(a.uvAnimations.empty());
    const GrannyModel::AnimationRecord& scrolled = model.animations[1];
    EXPECT_EQ(scrolled.trackGroup, nullptr);
    EXPECT_TRUE(scrolled.boneVisibility.empty());
    ASSERT_EQ(scrolled.uvAnimations.size(), 1u);
    const GrannyModel::UVAnimationRecord& record = scrolled.uvAnimations[0];
    const os::model::FileInfo& info = resource->getFileInfo();
    EXPECT_EQ(record.material, &info.materials[0]);
    EXPECT_EQ(record.offsetU, &info.track_groups[1].vector_tracks[2]) << "the later track of a name";
    EXPECT_EQ(record.offsetV, &info.track_groups[1].vector_tracks[1]);
    EXPECT_EQ(record.uvwOffset, nullptr);
    EXPECT_EQ(record.uvwTransform, nullptr);
    EXPECT_EQ(model.meshes[0].flags, GrannyModel::HasTextureAnimation) << "its diffuse map is wood";
    EXPECT_EQ(model.meshes[1].flags,
              GrannyModel::HasOpacityMap | GrannyModel::SeparateOpacityMap | GrannyModel::HasTextureAnimation)
        << "its opacity map is wood";
    EXPECT_EQ(model.meshes[2].flags, 0u);
    EXPECT_TRUE(model.hasVisibilityTracks());
    EXPECT_TRUE(model.hasTextureTracks());
    EXPECT_TRUE(GrannyFileResource::ModelAnimationFilter{true}(model));
    EXPECT_FALSE(GrannyFileResource::ModelAnimationFilter{false}(model));
}

// Done through the build tool: a glTF whose extras make a billboard, with a visibility and a UV track.
TEST(GrannyFileResourceTest, ReadsTheTracksAGltfCarries) {
    kr::test::TempDir dir;
    const kr::test::ProcessResult written = kr::test::runCommand(
        kr::test::shellQuote(kr::test::pythonPath()) + " " +
        kr::test::shellQuote(std::string(kr::test::sourceDir()) + "/tests/tools/model/rigged_model.py") +
        " decorated " + kr::test::shellQuote(dir.path()));
    ASSERT_EQ(written.exit_code, 0) << written.output;
    const kr::tools::GltfConverter::Result converted =
        kr::tools::GltfConverter::convertFile(dir.file("decorated.gltf"), os::model::FileEncoding::Deflated);
    ASSERT_TRUE(converted.ok) << converted.error;
    auto file = os::model::File::read(converted.file.data(), converted.file.size());
    ASSERT_NE(file, nullptr);
    const auto resource = std::make_shared<GrannyFileResource>(std::move(file), nullptr);
    ASSERT_TRUE(resource->buildMetadata());
    const GrannyModel& model = *resource->getModels().at(0);
    EXPECT_EQ(GrannyModel::modelName(model), "sign");
    EXPECT_TRUE(model.billboard);
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].flags, GrannyModel::Billboard | GrannyModel::HasTextureAnimation);
    EXPECT_EQ(model.meshes[0].materialMap->material->name, "paint");
    EXPECT_EQ(model.meshes[0].materialMap->diffuseMap->name, "wood");
    ASSERT_EQ(model.animations.size(), 1u);
    const GrannyModel::AnimationRecord& wave = model.animations[0];
    EXPECT_EQ(GrannyModel::animationName(wave), "wave");
    ASSERT_EQ(wave.boneVisibility.size(), 2u);
    ASSERT_NE(wave.boneVisibility[1], nullptr);
    std::array<float, 1> value{};
    wave.boneVisibility[1]->evaluate(0.5f, value);
    EXPECT_FLOAT_EQ(value[0], 0.5f);
    EXPECT_NE(wave.rootVisibility, nullptr);
    ASSERT_EQ(wave.uvAnimations.size(), 1u);
    EXPECT_EQ(wave.uvAnimations[0].material, model.meshes[0].materialMap->diffuseMap);
    ASSERT_NE(wave.uvAnimations[0].offsetU, nullptr);
    wave.uvAnimations[0].offsetU->value_curve.evaluate(1, value);
    EXPECT_FLOAT_EQ(value[0], 0.5f);
    const os::model::TextTrack* events = GrannyModel::eventTrack(wave);
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->entries.at(0).text, "a");
}

// The vertex and index sections go once every model has its meshes on the GPU, and only when the file
// can be read again.
TEST(GrannyFileResourceTest, ReleasesMeshDataOnceEveryModelIsBuilt) {
    const auto sections = [](const GrannyFileResource& r) {
        std::string freed;
        for (int s = 1; s <= 5; ++s) {
            freed += r.getFile()->isSectionFreed(s) ? '1' : '0';
        }
        return freed;
    };
    pb::ModelFile three = kr::test::chainModelFile({"Root"});
    *three.add_models() = three.models(0);
    *three.add_models() = three.models(0);
    three.mutable_models(1)->set_name("second");
    three.mutable_models(2)->set_name("third");

    const auto unsourced = load(three);
    ASSERT_TRUE(unsourced->buildMetadata());
    EXPECT_EQ(sections(*unsourced), "00000") << "without a source nothing is freed, not even the pictures";
    for (const auto& model : unsourced->getModels()) {
        unsourced->modelMeshesBuilt(*model);
    }
    EXPECT_FALSE(unsourced->isMeshDataReleased());

    const auto sourced = load(three, URI("grannyrelease://three.gr2"));
    ASSERT_TRUE(sourced->buildMetadata());
    EXPECT_EQ(sections(*sourced), "00001");
    const GrannyModel& first = *sourced->getModels()[0];
    const GrannyModel copy(first);  // a skeleton resource's copy, located by its kit model
    sourced->modelMeshesBuilt(copy);
    sourced->modelMeshesBuilt(copy);
    sourced->modelMeshesBuilt(*sourced->getModels()[1]);
    EXPECT_EQ(sections(*sourced), "00001");
    sourced->modelMeshesBuilt(*sourced->getModels()[2]);
    EXPECT_EQ(sections(*sourced), "11111");
    EXPECT_TRUE(sourced->isMeshDataReleased());

    pb::ModelFile empty;
    const auto none = load(empty, URI("grannyrelease://empty.gr2"));
    ASSERT_TRUE(none->buildMetadata());
    none->modelMeshesBuilt(GrannyModel());
    EXPECT_TRUE(none->isMeshDataReleased()) << "no models: released at once";
}

// What a resume leaves for the dependents to rebuild from, and when it goes.
TEST(GrannyFileResourceTest, PreparesAResumeFileWhileDependentsWait) {
    kr::test::TempDir dir;
    const pb::ModelFile message = kr::test::chainModelFile({"Root"});
    dir.write("model.gr2", kr::test::encodeModelFile(message));
    ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("grannyresume", dir.path()));
    const auto resource = load(message, URI("grannyresume://model.gr2"));
    ASSERT_TRUE(resource->buildMetadata());

    resource->onResume();
    EXPECT_EQ(resource->getResumeFile(), nullptr) << "no dependent holds a token";

    auto first = resource->getResumeToken();
    auto second = resource->getResumeToken();
    resource->onResume();
    EXPECT_EQ(resource->getResumeFile(), resource->getFile()) << "the mesh data is still there";
    resource->restoreResource(resource.get());
    EXPECT_NE(resource->getResumeFile(), nullptr) << "another dependent still waits";
    second.reset();
    resource->restoreResource(resource.get());
    EXPECT_EQ(resource->getResumeFile(), nullptr);

    resource->releaseMeshData();
    resource->onResume();
    ASSERT_NE(resource->getResumeFile(), nullptr);
    EXPECT_NE(resource->getResumeFile(), resource->getFile()) << "read again, with its mesh data";
    EXPECT_FALSE(resource->getResumeFile()->isSectionFreed(1));
    resource->restoreResource(nullptr);
    EXPECT_NE(resource->getResumeFile(), nullptr);
    resource->restoreResource(resource.get());
    EXPECT_EQ(resource->getResumeFile(), nullptr);

    std::filesystem::remove(dir.file("model.gr2"));
    resource->onResume();
    EXPECT_EQ(resource->getResumeFile(), nullptr) << "the file cannot be read again";
    first.reset();
}

TEST(GrannyFileResourceTest, FindsModelsAndMeshesInAnotherReading) {
    pb::ModelFile message = kr::test::chainModelFile({"Root"});
    *message.add_models() = message.models(0);
    message.mutable_models(1)->set_name("second");
    addModelMesh(message, "a", -1);
    addModelMesh(message, "b", -1);
    const auto resource = load(message);
    ASSERT_TRUE(resource->buildMetadata());
    const GrannyModel& second = *resource->getModels()[1];
    EXPECT_EQ(resource->findModel(resource->getFileInfo(), second), &resource->getFileInfo().models[1]);

    // Another file: the models swapped, the meshes swapped.
    pb::ModelFile swapped = message;
    swapped.mutable_models(0)->set_name("second");
    swapped.mutable_models(1)->set_name("m");
    swapped.mutable_meshes(0)->set_name("b");
    swapped.mutable_meshes(1)->set_name("a");
    const std::string bytes = kr::test::encodeModelFile(swapped);
    const auto other = os::model::File::read(bytes.data(), bytes.size());
    ASSERT_NE(other, nullptr);
    const os::model::Model* found = resource->findModel(other->info(), second);
    EXPECT_EQ(found, &other->info().models[0]);
    const GrannyModel& first = *resource->getModels()[0];
    // Model 0 of the other file holds the meshes, named the other way round.
    EXPECT_EQ(GrannyFileResource::findMesh(other->info().models[0], first.meshes[0]),
              other->info().models[0].meshes[1]);
    EXPECT_EQ(GrannyFileResource::findMesh(resource->getFileInfo().models[0], first.meshes[1]),
              resource->getFileInfo().models[0].meshes[1]);
    pb::ModelFile renamed = message;
    renamed.mutable_models(1)->set_name("gone");
    renamed.mutable_meshes(0)->set_name("gone");
    const std::string renamedBytes = kr::test::encodeModelFile(renamed);
    const auto third = os::model::File::read(renamedBytes.data(), renamedBytes.size());
    EXPECT_EQ(resource->findModel(third->info(), second), nullptr);
    EXPECT_EQ(GrannyFileResource::findMesh(third->info().models[0], first.meshes[0]), nullptr);
}

// A texture loader that knows some paths and notes what it is asked for.
class FakeTextures : public engine::BasicResourceLoader {
public:
    class Texture : public engine::TextureResource {
    public:
        Texture(engine::ResourceLoader* loader, const URI& uri) : engine::TextureResource(loader) {
            setURI(uri);
        }
        [[nodiscard]] engine::Resource* getTexture() const override { return const_cast<Texture*>(this); }
    };

    static FakeTextures& instance() {
        static FakeTextures loader;
        return loader;
    }

    engine::LoadResult load(engine::Resources& /*resources*/, const engine::ResourceFetchFunction& /*fetch*/,
                            const URI& requested, const URI& file, const engine::LoadOptions& options,
                            const engine::casting::class_info& /*wanted*/) override {
        asked.push_back(requested.getURI());
        if (options != GrannyFileResource::textureOptions()) {
            wrongOptions = true;
        }
        if (known.count(file.path()) == 0) {
            return {};
        }
        return {std::make_shared<Texture>(this, file), requested, nullptr, false, false};
    }

    std::set<std::string> known;
    std::vector<std::string> asked;
    bool wrongOptions = false;

private:
    FakeTextures() = default;
};

class GrannyTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Resources::instance().addLoader("fake", engine::TextureResource::staticClassInfo(),
                                                &FakeTextures::instance(), 1);
        FakeTextures::instance().known.clear();
        FakeTextures::instance().asked.clear();
        pb::ModelFile message = kr::test::chainModelFile({"Root"});
        addMaterial(message, "wood", {}, "C:\\maps\\wood.tga");
        addMaterial(message, "stone", {}, "maps/stone.png");
        addMaterial(message, "bark", {}, "bark");
        addMaterial(message, "wood", {}, "other.png");
        addMaterial(message, "none");
        addMaterial(message, "dots", {}, "maps/...");
        m_file = load(message, URI("?", "models/mesh/trees/oak.gr2"));
        ASSERT_TRUE(m_file->buildMetadata());
    }
    void TearDown() override {
        engine::Resources::instance().unload("?", "texture/.*|models/.*");
        engine::Resources::instance().unloadUnreferencedResources();
        engine::Resources::instance().flush();
    }

    [[nodiscard]] GrannyTextureKey key(int material) const {
        return {&m_file->getFileInfo().materials[static_cast<std::size_t>(material)],
                GrannyTextureKey::Diffuse};
    }

    std::shared_ptr<GrannyFileResource> m_file;
};

TEST_F(GrannyTextureTest, LooksBesideTheFileThenInTheTextureFolder) {
    FakeTextures& textures = FakeTextures::instance();
    EXPECT_EQ(m_file->findTexture(key(0)), nullptr);
    EXPECT_EQ(textures.asked,
              (std::vector<std::string>{"?://models/mesh/trees/wood", "?://texture/trees/wood"}));
    textures.asked.clear();
    EXPECT_EQ(m_file->findTexture(key(1)), nullptr);
    EXPECT_EQ(m_file->findTexture(key(2)), nullptr);
    EXPECT_EQ(m_file->findTexture(key(4)), nullptr);
    EXPECT_EQ(textures.asked,
              (std::vector<std::string>{"?://models/mesh/trees/stone", "?://texture/trees/stone",
                                        "?://models/mesh/trees/bark", "?://texture/trees/bark",
                                        "?://models/mesh/trees/", "?://texture/trees/"}));
    textures.asked.clear();
    EXPECT_EQ(m_file->findTexture(key(5)), nullptr);
    EXPECT_TRUE(textures.asked.empty()) << "a name that would step out of the folder is not asked for";
    EXPECT_FALSE(textures.wrongOptions) << "textures are asked for with automatic format and mipmaps";
    EXPECT_EQ(GrannyFileResource::textureOptions().at(0).first, "");
    EXPECT_EQ(std::get<engine::TextureOptions>(GrannyFileResource::textureOptions().at(0).second),
              (engine::TextureOptions{5, true, false}));
}

TEST_F(GrannyTextureTest, CachesWhereATextureWasFound) {
    FakeTextures& textures = FakeTextures::instance();
    textures.known = {"texture/trees/wood.fake"};
    auto found = m_file->findTexture(key(0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getURI().path(), "texture/trees/wood.fake");
    textures.asked.clear();
    // Another map material of the same name shares the entry: the texture at the cached place, with
    // no resolver asked.
    auto shared = m_file->findTexture(key(3));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getURI(), found->getURI());
    EXPECT_EQ(textures.asked, std::vector<std::string>{"?://texture/trees/wood.fake"});

    // A cached texture that no longer loads is dropped and the resolvers are asked again.
    found.reset();
    shared.reset();
    engine::Resources::instance().unload("?", "texture/.*");
    engine::Resources::instance().unloadUnreferencedResources();
    engine::Resources::instance().flush();
    textures.known = {"models/mesh/trees/wood.fake"};
    textures.asked.clear();
    found = m_file->findTexture(key(0));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getURI().path(), "models/mesh/trees/wood.fake");
    ASSERT_FALSE(textures.asked.empty());
    EXPECT_EQ(textures.asked.front(), "?://texture/trees/wood.fake") << "the cached place first";
    textures.asked.clear();
    const auto again = m_file->findTexture(key(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getURI(), found->getURI()) << "the new place replaced the old one";
}

TEST_F(GrannyTextureTest, AsksTheLastResolverFirst) {
    struct Fixed : GrannyFileResource::TextureResolver {
        std::shared_ptr<engine::TextureResource> texture;
        int calls = 0;
        std::shared_ptr<engine::TextureResource> resolve(GrannyFileResource& /*file*/,
                                                         const GrannyTextureKey& /*key*/) override {
            ++calls;
            return texture;
        }
    };
    auto own = std::make_unique<Fixed>();
    Fixed* resolver = own.get();
    resolver->texture = std::make_shared<FakeTextures::Texture>(nullptr, URI("?", "own/texture"));
    m_file->addTextureResolver(std::move(own));
    EXPECT_EQ(m_file->findTexture(key(2)), resolver->texture);
    EXPECT_EQ(resolver->calls, 1);
    EXPECT_TRUE(FakeTextures::instance().asked.empty()) << "the default resolver was not asked";
}

}  // namespace
