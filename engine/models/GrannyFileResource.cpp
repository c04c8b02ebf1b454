/*
 * Turns a parsed model file into one record per model, and makes skeletons, meshes and textures
 * from those records on demand. buildMetadata has to run first, because the lookups go by the
 * records it makes; these point into m_file, which therefore stays for the object's whole life.
 * Once the meshes of every model are reported built, sections of the file are freed, and later
 * builds reread it from its URI and find the matching model by place and name. After a resume the
 * same matching serves restoreResource, which refills dependents one at a time until the shared
 * token shows that no other is waiting.
 */
#include "engine/models/GrannyFileResource.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/core/dbg/Print.h"
#include "engine/core/regex/CompiledRegex.h"
#include "engine/files/FileSystem.h"
#include "engine/models/GrannyFileResumeToken.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/GrannyStaticBatchMeshResource.h"
#include "engine/models/GrannyStaticMeshResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureOptions.h"
#include "engine/resources/TextureResource.h"
#include "os/model/File.h"
#include "os/model/MeshBinding.h"

KR_CLASS_IMPL(engine::GrannyFileResource, engine::Resource, "engine::GrannyFileResource")

namespace engine {

namespace {

// Usages are compared exactly, case included, which is why "Transparency" and "transparency" each
// need a row.
struct UsageKind {
    const char* usage;
    int kind;
};

// "BaseColor" is both an ambient and a diffuse map.
constexpr UsageKind kUsageKinds[] = {
    {"Ambient Color", 1},     {"Umgebungsfarbe", 1},
    {"BaseColor", 1},         {"ambience", 1},
    {"ambient", 1},           {"Diffuse Color", 2},
    {"RenderMaterial", 2},    {"color", 2},
    {"Streufarben", 2},       {"BaseColor", 2},
    {"diffuse", 2},           {"Specular Color", 3},
    {"Specular Level", 3},    {"specularColor", 3},
    {"Glanzfarben", 3},       {"Glanzfarbenst‰rke", 3},
    {"Specularity", 3},       {"specular", 3},
    {"Self-Illumination", 4}, {"incandescence", 4},
    {"Luminosity", 4},        {"radiance", 4},
    {"Opacity", 5},           {"transparency", 5},
    {"Transparency", 5},      {"Bump", 6},
    {"normalCamera", 6},      {"Relief", 6},
    {"3D-Verschiebung", 6},   {"normspec", 6},
    {"Reflection", 7},        {"Reflexion", 7},
    {"ReflectionImage", 7},   {"reflectivity", 7},
    {"Refraction", 8},        {"Refraktion", 8},
    {"RefractionImage", 8},   {"index_of_refraction", 8},
    {"Displacement", 9},
};

// Any number of spaces may stand on either side of the equals sign, none included:
// "billboard=true" and "billboard = true" both match, but a tab there does not.
constexpr const char* kBillboardPattern = "billboard[ ]*=[ ]*true";
constexpr const char* kVisibilitySuffix = "_visibility";

// A user property: a string member of the record's extended data, "" when absent or not a string.
std::string userProperty(const os::model::ExtendedData& data, const char* name) {
    return data.convertString(name).value_or("");
}

bool matchesBillboard(regex::CompiledRegex& pattern, const std::string& text) {
    return regex::search(pattern, text.c_str());
}

// Looks a file's texture up where the file lies, then in the texture folder that mirrors the mesh
// folder ("models/mesh/trees/" -> "texture/trees/").
class DefaultTextureResolver : public GrannyFileResource::TextureResolver {
public:
    // Tries two places with the bare texture name, folder and extension removed. For a file at
    // "models/mesh/trees/oak" and a texture named "C:\art\bark.tga" these are
    // "models/mesh/trees/bark" and then "texture/trees/bark".
    std::shared_ptr<TextureResource> resolve(GrannyFileResource& file, const GrannyTextureKey& key) override {
        if (key.mapMaterial == nullptr) {
            return nullptr;
        }
        const std::string& path = file.getURI().path();
        const std::size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? path : path.substr(0, slash);
        std::string name = GrannyModel::textureFileNameOrEmpty(*key.mapMaterial);
        if (const std::size_t backslash = name.rfind('\\'); backslash != std::string::npos) {
            name = name.substr(backslash + 1);
        } else if (const std::size_t last = name.rfind('/'); last != std::string::npos) {
            name = name.substr(last + 1);
        }
        // Only the last dot counts: "bark.old.tga" becomes "bark.old".
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
            name = name.substr(0, dot);
        }
        // The name comes from the file: it must not step out of the folder it is looked up in.
        if (name == "." || name == "..") {
            return nullptr;
        }
        m_uri = URI("?", dir + "/" + name);
        Resources& resources = Resources::instance();
        if (auto texture = resources.get<TextureResource>(m_uri, &GrannyFileResource::textureOptions())) {
            return texture;
        }
        const std::size_t mesh = dir.find("mesh/");
        // The 5 is the length of "mesh/": in "models/mesh/trees" it is found at 7, so the cut at
        // 12 leaves "trees". A folder without it is mirrored whole, "props" giving
        // "texture/props/".
        const std::string sub = mesh != std::string::npos ? dir.substr(mesh + 5) : dir;
        m_uri.setPath("texture/" + sub + "/" + name);
        return resources.get<TextureResource>(m_uri, &GrannyFileResource::textureOptions());
    }

private:
    URI m_uri;
};

}  // namespace

GrannyFileResource::ModelWithMetadata::~ModelWithMetadata() = default;

GrannyFileResource::TextureResolver::~TextureResolver() = default;

// Orders keys by material name and not by address, so two materials of the same name share one
// cache entry. A key without a material sorts as the empty name.
bool GrannyFileResource::TextureKeyOrder::operator()(const GrannyTextureKey& a,
                                                     const GrannyTextureKey& b) const {
    const char* left = a.mapMaterial != nullptr ? a.mapMaterial->name.c_str() : "";
    const char* right = b.mapMaterial != nullptr ? b.mapMaterial->name.c_str() : "";
    return std::strcmp(left, right) < 0;
}

// The file must not be null, as its info is taken at once. That initialiser reads m_file, so
// m_file has to be declared ahead of m_file_info in the class. The token made here starts with one
// reference, the file's own, and onResume counts from that.
GrannyFileResource::GrannyFileResource(std::unique_ptr<os::model::File> file, ResourceLoader* loader)
    : Resource(loader),
      m_file(std::move(file)),
      m_file_info(&m_file->info()),
      m_resume_token(std::make_shared<GrannyFileResumeToken>()) {
    // First in the list means last to be asked, because findTexture walks the resolvers from the
    // back.
    m_texture_resolvers.push_back(std::make_unique<DefaultTextureResolver>());
}

GrannyFileResource::~GrannyFileResource() {
    m_texture_cache.clear();
    // The records go while m_file still stands, since their entries refer to its models, meshes
    // and materials.
    m_models.clear();
    m_texture_resolvers.clear();
}

// Gives null when the file cannot be opened, is empty or does not parse; only the last case prints
// a warning. The caller owns the result, which is separate from m_file.
std::unique_ptr<os::model::File> GrannyFileResource::readFile(const URI& uri) {
    const std::shared_ptr<File> file = FileSystem::instance().open(uri);
    if (!file) {
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    file->readAll(bytes);
    if (bytes.empty()) {
        return nullptr;
    }
    std::string error;
    std::unique_ptr<os::model::File> read = os::model::File::read(bytes.data(), bytes.size(), &error);
    if (!read) {
        dbg::print("GrannyFileResource::readFile - WARNING - %s is no model file: %s", uri.getURI().c_str(),
                   error.c_str());
    }
    return read;
}

// One set of options serves every lookup. It is static because callers pass its address on to
// Resources::get.
const LoadOptions& GrannyFileResource::textureOptions() {
    static const LoadOptions options = {{"", ResourceParameterValue(TextureOptions{5, true, false})}};
    return options;
}

// Asks whether a row holds both the usage and the kind, instead of mapping a usage to a single
// kind: "BaseColor" has to answer true for 1 and for 2.
bool GrannyFileResource::usageHasKind(const std::string& usage, int kind) {
    return std::any_of(std::begin(kUsageKinds), std::end(kUsageKinds), [&](const UsageKind& entry) {
        return entry.kind == kind && std::strcmp(entry.usage, usage.c_str()) == 0;
    });
}

// The first map of the kind in the file's order decides; later ones of the same kind are not
// looked at.
const os::model::Material* GrannyFileResource::findMap(const os::model::Material& material, int kind) {
    for (const os::model::Material::Map& map : material.maps) {
        if (usageHasKind(map.usage, kind)) {
            return map.material;
        }
    }
    return nullptr;
}

// "File Name" goes before "fileTextureName" when a material has both. An empty result also tells
// buildMaterialMaps that the material is not a texture itself.
std::optional<std::string> GrannyFileResource::textureFileName(const os::model::Material& material) {
    if (auto name = material.extended_data.convertString("File Name")) {
        return name;
    }
    return material.extended_data.convertString("fileTextureName");
}

// Never gives null: a mesh without a material, or with one that has no record, gets one shared
// empty record. buildModelRecord relies on this when it reads the maps through materialMap
// unchecked.
const MaterialMapRecord* GrannyFileResource::findMaterialMap(const os::model::Material* material) {
    for (const MaterialMapRecord& record : m_material_maps) {
        if (record.material == material) {
            return &record;
        }
    }
    if (!m_empty_material_map) {
        m_empty_material_map = std::make_unique<MaterialMapRecord>();
    }
    return m_empty_material_map.get();
}

// Only materials without a texture file name get a record, as those with one are the textures that
// the maps lead to. Either map of a record may be null.
void GrannyFileResource::buildMaterialMaps() {
    for (const os::model::Material& material : m_file_info->materials) {
        if (!textureFileName(material)) {
            m_material_maps.push_back(
                {&material, findMap(material, DiffuseMap), findMap(material, OpacityMap)});
        }
    }
}

// Makes the records in the order of the file's models, and findModel relies on a record's position
// being its model's index. The first model that cannot be taken ends the work with false, and the
// records made before it stay in m_models.
bool GrannyFileResource::buildMetadata() {
    // Mesh entries point into the table, so it is complete before any record is made.
    buildMaterialMaps();
    const regex::CompiledRegexPtr pattern = regex::compile(kBillboardPattern);
    if (!pattern) {
        return false;
    }
    for (const os::model::Model& model : m_file_info->models) {
        std::unique_ptr<ModelWithMetadata> record = buildModelRecord(model, *pattern);
        if (!record) {
            return false;
        }
        m_models.push_back(std::move(record));
    }
    // The section goes only after every record is made, and only when there is a URI from which
    // readFile can fetch the file again.
    if (m_source_uri) {
        m_file->freeSection(5);
    }
    return true;
}

// Gives null for a model outside the limits: each mesh must have exactly one triangle group, at
// most one material and at most four bone bindings. The model must have a skeleton, which is read
// without a check. Meshes come before animations because the texture animations set flags on the
// finished mesh entries.
std::unique_ptr<GrannyFileResource::ModelWithMetadata> GrannyFileResource::buildModelRecord(
    const os::model::Model& model, regex::CompiledRegex& billboardPattern) {
    for (const os::model::Mesh* mesh : model.meshes) {
        if (mesh->triangleGroupCount() != 1) {
            return nullptr;
        }
    }
    auto record = std::make_unique<ModelWithMetadata>();
    record->model = &model;
    const os::model::Skeleton& skeleton = *model.skeleton;
    // The first bone's property speaks for the whole model, while each mesh below can carry the
    // same mark for itself. The bone count is tested first, since a skeleton without bones has no
    // bones[0].
    if (skeleton.boneCount() > 0 &&
        matchesBillboard(billboardPattern,
                         userProperty(skeleton.bones[0].extended_data, "UserDefinedProperties"))) {
        record->billboard = true;
    }

    record->meshes.resize(model.meshes.size());
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const os::model::Mesh& mesh = *model.meshes[i];
        GrannyModel::MeshEntry& entry = record->meshes[i];
        entry.index = static_cast<int>(i);
        entry.mesh = &mesh;
        entry.binding = std::make_unique<os::model::MeshBinding>(mesh, skeleton, skeleton);
        if (mesh.material_bindings.size() > 1) {
            return nullptr;
        }
        entry.materialMap =
            findMaterialMap(mesh.material_bindings.empty() ? nullptr : mesh.material_bindings[0]);
        entry.flags = 0;
        if (matchesBillboard(billboardPattern, userProperty(mesh.extended_data, "UserDefinedProperties"))) {
            entry.flags |= GrannyModel::Billboard;
        }
        if (!mesh.isRigid()) {
            entry.flags |= GrannyModel::Deformable;
        }
        // A separate opacity map needs both maps, and they must differ. If diffuse and opacity
        // lead to the same material, or there is no diffuse map, HasOpacityMap stands alone.
        if (entry.materialMap->opacityMap != nullptr) {
            entry.flags |= GrannyModel::HasOpacityMap;
            if (entry.materialMap->diffuseMap != nullptr &&
                entry.materialMap->diffuseMap != entry.materialMap->opacityMap) {
                entry.flags |= GrannyModel::SeparateOpacityMap;
            }
        }
        // Checked ahead of the loop, which writes boneIndices by binding number, so b stays within
        // 0 to 3.
        if (mesh.bone_bindings.size() > 4) {
            return nullptr;
        }
        for (std::size_t b = 0; b < mesh.bone_bindings.size(); ++b) {
            const std::optional<int> bone = skeleton.findBone(mesh.bone_bindings[b].bone_name);
            // 255 stands for none, so a bone past it cannot be kept in the byte either.
            if (bone && *bone < GrannyModel::kNoBone) {
                // Bone 254 is the last that fits. For a bone that is not found or has a higher
                // number, the slot keeps the value the entry was made with.
                entry.boneIndices[b] = static_cast<std::uint8_t>(*bone);
            }
        }
    }

    // Takes from each animation what concerns this model: the track group found by the model's
    // name gives its motion and visibility, and the other groups count only when they are named
    // after a material.
    for (const os::model::Animation& animation : m_file_info->animations) {
        GrannyModel::AnimationRecord animationRecord;
        animationRecord.animation = &animation;
        const std::optional<int> own = animation.findTrackGroupForModel(model.name);
        if (own) {
            animationRecord.trackGroup = animation.track_groups[static_cast<std::size_t>(*own)];
            const std::size_t suffix = std::strlen(kVisibilitySuffix);
            for (const os::model::VectorTrack& track : animationRecord.trackGroup->vector_tracks) {
                const std::string& name = track.name;
                // A name that is the bare suffix is skipped too, as it would leave no bone name.
                // "Arm_visibility" has 14 characters, 11 of them the suffix, and leaves "Arm".
                if (name.size() <= suffix ||
                    name.compare(name.size() - suffix, suffix, kVisibilitySuffix) != 0) {
                    continue;
                }
                const std::string base = name.substr(0, name.size() - suffix);
                std::string lower = base;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // The root is recognised in any case and anywhere in the name, so
                // "GrannyRootBone01" counts. Other bones are looked up with the name as written,
                // hence the separate lower-case copy.
                if (lower.find("grannyrootbone") != std::string::npos) {
                    animationRecord.rootVisibility = &track.value_curve;
                    continue;
                }
                const std::optional<int> bone = skeleton.findBone(base);
                if (!bone) {
                    continue;
                }
                // The table stays empty until the first bone with a visibility track turns up,
                // then has a slot for every bone. A reader must take both an empty table and a
                // null slot as no track.
                if (animationRecord.boneVisibility.empty()) {
                    animationRecord.boneVisibility.assign(skeleton.bones.size(), nullptr);
                }
                animationRecord.boneVisibility[static_cast<std::size_t>(*bone)] = &track.value_curve;
            }
        }
        for (std::size_t g = 0; g < animation.track_groups.size(); ++g) {
            if (own && static_cast<int>(g) == *own) {
                continue;
            }
            const os::model::TrackGroup& group = *animation.track_groups[g];
            // The group's name must equal the material's exactly; among materials of the same name
            // the first is taken.
            const auto material =
                std::find_if(m_file_info->materials.begin(), m_file_info->materials.end(),
                             [&](const os::model::Material& m) { return m.name == group.name; });
            if (material == m_file_info->materials.end() || group.vector_tracks.empty()) {
                continue;
            }
            GrannyModel::UVAnimationRecord uv;
            uv.material = &*material;
            // Tracks with other names are passed over, and if a name occurs twice the later track
            // is kept.
            for (const os::model::VectorTrack& track : group.vector_tracks) {
                if (track.name == "UVWOffset") {
                    uv.uvwOffset = &track;
                } else if (track.name == "UVWTransform") {
                    uv.uvwTransform = &track;
                } else if (track.name == "offsetU") {
                    uv.offsetU = &track;
                } else if (track.name == "offsetV") {
                    uv.offsetV = &track;
                }
            }
            // A group with none of the four tracks does not animate a texture, so no mesh may be
            // flagged for it.
            if (uv.uvwOffset == nullptr && uv.uvwTransform == nullptr && uv.offsetU == nullptr &&
                uv.offsetV == nullptr) {
                continue;
            }
            bool marked = false;
            // Goes through all the meshes without stopping at the first hit, because several may
            // use the same map and each needs the flag. uv.material is not null here, so a missing
            // map cannot match it.
            for (GrannyModel::MeshEntry& entry : record->meshes) {
                if (entry.materialMap->diffuseMap == uv.material ||
                    entry.materialMap->opacityMap == uv.material) {
                    entry.flags |= GrannyModel::HasTextureAnimation;
                    marked = true;
                }
            }
            // An animated material that no mesh of this model uses as its diffuse or opacity map
            // is left out.
            if (marked) {
                animationRecord.uvAnimations.push_back(uv);
            }
        }
        // An animation that neither moves this model nor animates one of its textures gets no
        // record, so positions in record->animations can differ from those in the file.
        if (animationRecord.trackGroup != nullptr || !animationRecord.uvAnimations.empty()) {
            record->animations.push_back(std::move(animationRecord));
        }
    }
    return record;
}

// Records are told apart by the address of the model in m_file, so a model from a reread file
// finds nothing here; findModel goes the other way.
GrannyFileResource::ModelWithMetadata* GrannyFileResource::findRecord(const GrannyModel& model) const {
    if (model.model == nullptr) {
        return nullptr;
    }
    for (const auto& record : m_models) {
        if (record->model == model.model) {
            return record.get();
        }
    }
    return nullptr;
}

// Hands out the same skeleton for as long as somebody holds it, and makes a new one afterwards.
// Null means that the model is not of this file or that the file is not held by a shared_ptr.
std::shared_ptr<SkeletonResource> GrannyFileResource::getSkeletonResource(const GrannyModel& model) {
    ModelWithMetadata* record = findRecord(model);
    if (record == nullptr) {
        return nullptr;
    }
    if (std::shared_ptr<SkeletonResource> alive = record->skeletonResource.lock()) {
        return alive;
    }
    // The skeleton is to depend on this file, which takes a shared pointer to it. The lock comes
    // back empty when no shared_ptr owns the file.
    const std::shared_ptr<Resource> self = weak_from_this().lock();
    if (!self) {
        return nullptr;
    }
    auto skeleton = std::make_shared<SkeletonResource>(*record, getLoader());
    skeleton->addDependency(self);
    skeleton->setFile(this);
    if (m_source_uri) {
        skeleton->setResourceUri(*m_source_uri);
    }
    skeleton->touch();
    Resources::instance().addInstance(skeleton);
    // Kept as a weak pointer, so the record alone does not keep the skeleton alive.
    record->skeletonResource = skeleton;
    return skeleton;
}

// Shares one mesh per model while it is in use, as getSkeletonResource does for skeletons. A model
// without meshes gives null.
std::shared_ptr<MeshResource> GrannyFileResource::getStaticMeshResource(const GrannyModel& model) {
    ModelWithMetadata* record = findRecord(model);
    if (record == nullptr || record->meshes.empty()) {
        return nullptr;
    }
    if (std::shared_ptr<MeshResource> alive = record->staticMesh.lock()) {
        return alive;
    }
    const std::shared_ptr<Resource> self = weak_from_this().lock();
    if (!self) {
        return nullptr;
    }
    auto mesh = std::make_shared<GrannyStaticMeshResource>(record, getLoader());
    mesh->addDependency(self);
    mesh->setFile(this);
    if (m_source_uri) {
        mesh->setResourceUri(*m_source_uri);
    }
    mesh->touch();
    if (m_mesh_data_released) {
        // The reread file lives only to the end of this block, so the mesh is built inside it. If
        // the reading fails, the new mesh is neither registered nor remembered, and the next call
        // tries again.
        const std::unique_ptr<os::model::File> reread = m_source_uri ? readFile(*m_source_uri) : nullptr;
        if (!reread) {
            return nullptr;
        }
        if (const os::model::Model* kitModel = findModel(reread->info(), *record)) {
            (void)GrannyMeshBuilder::buildStaticMesh(*mesh, *kitModel);
        }
    } else {
        (void)GrannyMeshBuilder::buildStaticMesh(*mesh, *record->model);
    }
    Resources::instance().addInstance(mesh);
    record->staticMesh = mesh;
    return mesh;
}

// Fills the source from m_file while its mesh data is there, and from a fresh reading afterwards.
// That reading ends with the call, so each later build reads the file again. False means that the
// file or the model could not be had, or that the builder failed.
bool GrannyFileResource::buildMeshSource(const SkeletonResource& skeleton, SkeletonMeshSource& source,
                                         const VertexDescription& layout) {
    const GrannyModel& model = skeleton.getModel();
    if (!m_mesh_data_released) {
        return model.model != nullptr &&
               GrannyMeshBuilder::buildMeshSource(skeleton, source, *model.model, layout);
    }
    const std::unique_ptr<os::model::File> reread = m_source_uri ? readFile(*m_source_uri) : nullptr;
    if (!reread) {
        return false;
    }
    const os::model::Model* kitModel = findModel(reread->info(), model);
    return kitModel != nullptr && GrannyMeshBuilder::buildMeshSource(skeleton, source, *kitModel, layout);
}

std::vector<StaticBatchEntry> GrannyFileResource::buildStaticBatchMeshes(
    std::span<const ModelWithMetadata* const> models, const VertexDescription& layout) {
    return GrannyStaticBatchMeshResource::buildBatches(*this, models, layout);
}

// To be told of each model once its meshes are built; the last report frees the data. One model
// never reported is enough to keep it all in memory.
void GrannyFileResource::modelMeshesBuilt(const GrannyModel& model) {
    if (m_mesh_data_released) {
        return;
    }
    for (const auto& record : m_models) {
        if (record->model == model.model) {
            record->meshesBuilt = true;
        }
    }
    if (std::all_of(m_models.begin(), m_models.end(),
                    [](const auto& record) { return record->meshesBuilt; })) {
        releaseMeshData();
    }
}

// Without a URI nothing is freed, since the data could not be read back. After this the meshes
// have to be built from a reread file, but m_file stays: findModel and findMesh still take names
// from it. Nothing sets the flag back, so the release happens once.
void GrannyFileResource::releaseMeshData() {
    if (m_mesh_data_released || !m_source_uri) {
        return;
    }
    for (int section = 1; section <= 4; ++section) {
        m_file->freeSection(section);
    }
    m_mesh_data_released = true;
}

// Nothing is let go here; the records and the parsed file stay as they are until onResume decides
// where to restore from.
void GrannyFileResource::onSuspend() {}

void GrannyFileResource::onResume() {
    // A count of 1 is the file's own reference: no dependent is waiting, so the file need not be
    // read again.
    if (m_resume_token.use_count() == 1) {
        return;
    }
    // m_file itself serves while it still has its mesh data; otherwise a reread copy is held for
    // all the dependents, to save one reading for each. If that reading fails the pointer is null,
    // and restoreResource returns at once.
    m_resume_file = m_file.get();
    if (m_mesh_data_released) {
        m_reread_file = m_source_uri ? readFile(*m_source_uri) : nullptr;
        m_resume_file = m_reread_file.get();
    }
}

// Works between onResume, which sets m_resume_file, and the release of that file. Each kind of
// dependent is rebuilt from the model in the resume file that matches its own; a resource of
// another kind is left alone but still reaches the count at the end.
void GrannyFileResource::restoreResource(Resource* resource) {
    if (m_resume_file == nullptr || resource == nullptr) {
        return;
    }
    const os::model::FileInfo& info = m_resume_file->info();
    if (SkeletonResource::fast_cast(resource) != nullptr) {
        // Its model is all it takes from the file, and that never moves.
    } else if (auto* source = SkeletonMeshSource::fast_cast(resource)) {
        const SkeletonResource* skeleton = source->getSkeleton();
        const os::model::Model* kitModel =
            skeleton != nullptr ? findModel(info, skeleton->getModel()) : nullptr;
        if (kitModel != nullptr) {
            (void)GrannyMeshBuilder::buildMeshSource(*skeleton, *source, *kitModel,
                                                     source->getVertexDescription());
        }
    } else if (auto* mesh = GrannyStaticMeshResource::fast_cast(resource)) {
        const os::model::Model* kitModel =
            mesh->getModel() != nullptr ? findModel(info, *mesh->getModel()) : nullptr;
        if (kitModel != nullptr) {
            (void)GrannyMeshBuilder::buildStaticMesh(*mesh, *kitModel);
        }
    } else if (auto* batch = GrannyStaticBatchMeshResource::fast_cast(resource)) {
        std::vector<GrannyStaticBatchMeshResource::BuildItem> items;
        items.reserve(batch->itemCount());
        // Every item is passed on in its old place, with a null mesh where the file no longer has
        // it, so the list keeps its length and order.
        for (const GrannyStaticBatchMeshResource::Item& item : batch->getItems()) {
            const os::model::Model* kitModel = item.model != nullptr ? findModel(info, *item.model) : nullptr;
            const os::model::Mesh* kitMesh =
                kitModel != nullptr && item.entry != nullptr ? findMesh(*kitModel, *item.entry) : nullptr;
            items.push_back({item.entry, kitMesh, item.model});
        }
        (void)batch->build(items);
    }
    // The file's own reference and the caller's are the last two: nobody else is waiting to restore.
    // A dependent whose model the file no longer holds still counts as done, so the file read for the
    // resume never outlives it.
    if (m_resume_token.use_count() <= 2) {
        // With two holders besides the file the count is 3 and the file stays; once the first has
        // let go, the second finds 2 and releases it.
        releaseResumeFile();
    }
}

// m_file is not touched even if it served for the resume; only the pointer to it is cleared. From
// then on restoreResource does nothing until the next onResume.
void GrannyFileResource::releaseResumeFile() {
    m_reread_file.reset();
    m_resume_file = nullptr;
}

// The cache keeps URIs and not textures, so it does not hold a texture in memory. If a cached URI
// no longer gives a texture, its entry is dropped and the resolvers are asked afresh. A failure is
// not cached, so a missing texture is searched for on every call.
std::shared_ptr<TextureResource> GrannyFileResource::findTexture(const GrannyTextureKey& key) {
    Resources& resources = Resources::instance();
    if (const auto cached = m_texture_cache.find(key); cached != m_texture_cache.end()) {
        if (auto texture = resources.get<TextureResource>(cached->second, &textureOptions())) {
            return texture;
        }
        m_texture_cache.erase(cached);
    }
    // From the back, so a resolver added later goes before the earlier ones and before the
    // default.
    for (auto resolver = m_texture_resolvers.rbegin(); resolver != m_texture_resolvers.rend(); ++resolver) {
        if (auto texture = (*resolver)->resolve(*this, key)) {
            // When the texture found stands for another one, the URI of that other one is
            // remembered, and later calls fetch it directly.
            const Resource* underlying = texture->getTexture();
            m_texture_cache[key] = underlying != nullptr ? underlying->getURI() : texture->getURI();
            return texture;
        }
    }
    return nullptr;
}

// Takes ownership and ignores null. The cache is not cleared, so textures already found keep
// coming from their remembered URIs; add a resolver before the first lookup if it is to decide
// them.
void GrannyFileResource::addTextureResolver(std::unique_ptr<TextureResolver> resolver) {
    if (resolver) {
        m_texture_resolvers.push_back(std::move(resolver));
    }
}

// Finds the counterpart of a model of m_file in another reading of the same file. Its own index is
// tried first, which keeps models of equal name apart: with two named "tree" at 0 and 1, a search
// by name alone would give the first for both.
const os::model::Model* GrannyFileResource::findModel(const os::model::FileInfo& info,
                                                      const GrannyModel& model) const {
    if (model.model == nullptr) {
        return nullptr;
    }
    const std::string& name = model.model->name;
    const auto position = std::find_if(m_models.begin(), m_models.end(),
                                       [&](const auto& record) { return record->model == model.model; });
    const auto index = static_cast<std::size_t>(position - m_models.begin());
    // For a model without a record, position is the end and index is one past the last record, so
    // the end is tested before the index is used.
    if (position != m_models.end() && index < info.models.size() && info.models[index].name == name) {
        return &info.models[index];
    }
    for (const os::model::Model& candidate : info.models) {
        if (candidate.name == name) {
            return &candidate;
        }
    }
    return nullptr;
}

// Matches like findModel: the mesh at the entry's index if its name agrees, else the first of that
// name, else null. The index is tested for being negative before the cast, which would turn -1
// into a huge number.
const os::model::Mesh* GrannyFileResource::findMesh(const os::model::Model& model,
                                                    const GrannyModel::MeshEntry& entry) {
    if (entry.mesh == nullptr) {
        return nullptr;
    }
    const std::string& name = entry.mesh->name;
    if (entry.index >= 0 && static_cast<std::size_t>(entry.index) < model.meshes.size() &&
        model.meshes[static_cast<std::size_t>(entry.index)]->name == name) {
        return model.meshes[static_cast<std::size_t>(entry.index)];
    }
    for (const os::model::Mesh* mesh : model.meshes) {
        if (mesh->name == name) {
            return mesh;
        }
    }
    return nullptr;
}

}  // namespace engine
