#pragma once
// One model file as a resource: the kit's file, one model record per model with what the engine
// derives from it (its meshes' material maps, bone indices and flags, its animations' visibility and
// texture-coordinate tracks, its billboard flag), the table of material maps and the lookup of the
// materials' textures.
//
// Resources made from its models depend on it; it holds them only through the weak caches of its
// model records. Once the meshes of every model are on the GPU, the kit frees the file's vertex and
// index data (sections 1 to 4); building meshes after that reads the file again from its source URI,
// as does a resume that must rebuild them after the drawing context was lost.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/URI.h"
#include "engine/models/GrannyModel.h"
#include "engine/models/GrannyTextureKey.h"
#include "engine/models/MaterialMapRecord.h"
#include "engine/models/StaticBatchEntry.h"
#include "engine/resources/LoadOptions.h"
#include "engine/resources/Resource.h"

namespace os::model {
class File;
struct FileInfo;
}  // namespace os::model

namespace engine::regex {
struct CompiledRegex;
}

namespace engine {

class GrannyFileResumeToken;
class MeshResource;
class SkeletonMeshSource;
class SkeletonResource;
class TextureResource;
class VertexDescription;

class GrannyFileResource : public Resource {
    KR_CLASS(GrannyFileResource, Resource)

    // Map kinds by usage name (buildMetadata); the engine uses the diffuse and the opacity map.
    enum MapKind : int {
        AmbientMap = 1,
        DiffuseMap = 2,
        SpecularMap = 3,
        SelfIlluminationMap = 4,
        OpacityMap = 5,
        BumpMap = 6,
        ReflectionMap = 7,
        RefractionMap = 8,
        DisplacementMap = 9,
    };

    class ModelWithMetadata : public GrannyModel {
    public:
        ModelWithMetadata() = default;
        ~ModelWithMetadata() override;

        std::weak_ptr<SkeletonResource> skeletonResource;
        std::weak_ptr<MeshResource> staticMesh;
        bool meshesBuilt = false;
    };

    // Finds the texture of a map; the file asks its resolvers from the last added to the first.
    class TextureResolver {
    public:
        virtual ~TextureResolver();
        // Empty when it finds nothing.
        [[nodiscard]] virtual std::shared_ptr<TextureResource> resolve(GrannyFileResource& file,
                                                                       const GrannyTextureKey& key) = 0;
    };

    // Selects static models (animated false: records without animations) or animated ones.
    struct ModelAnimationFilter {
        bool animated = false;
        [[nodiscard]] bool operator()(const GrannyModel& model) const {
            return animated != model.animations.empty();
        }
    };

    // Takes the kit file; the loader may be null for a file made by code.
    GrannyFileResource(std::unique_ptr<os::model::File> file, ResourceLoader* loader);
    ~GrannyFileResource() override;

    // Reads the whole file at the URI and has the kit read it; none when the file is missing, empty or
    // refused (refusals are reported through dbg::print).
    [[nodiscard]] static std::unique_ptr<os::model::File> readFile(const URI& uri);

    // Fills the material maps and the model records; false when a model has a mesh the engine cannot
    // draw (not one triangle group, more than one material binding, more than four bone bindings).
    [[nodiscard]] bool buildMetadata();

    // The record of the model (the record itself or a copy of it, as a skeleton resource keeps), or
    // null.
    [[nodiscard]] ModelWithMetadata* findRecord(const GrannyModel& model) const;

    // The skeleton resource of the model, made and registered when none is alive; empty when the model
    // is not one of this file's or the file is not owned by a shared pointer.
    [[nodiscard]] std::shared_ptr<SkeletonResource> getSkeletonResource(const GrannyModel& model);
    // The static mesh of the model (all its meshes, GrannyStaticMeshResource), made and registered when
    // none is alive; empty for a model without meshes, one that is not this file's, or when the mesh data
    // is gone and the file cannot be read again.
    [[nodiscard]] std::shared_ptr<MeshResource> getStaticMeshResource(const GrannyModel& model);
    // Fills a mesh source of the skeleton for the layout from the file's kit data (read again when the
    // mesh data is gone); false when that fails or the builder refuses.
    [[nodiscard]] bool buildMeshSource(const SkeletonResource& skeleton, SkeletonMeshSource& source,
                                       const VertexDescription& layout);
    // Static batches of the models' meshes (GrannyStaticBatchMeshResource::buildBatches).
    [[nodiscard]] std::vector<StaticBatchEntry> buildStaticBatchMeshes(
        std::span<const ModelWithMetadata* const> models, const VertexDescription& layout);

    // Reports that the meshes of a model are on the GPU; once every model is, the mesh data goes.
    void modelMeshesBuilt(const GrannyModel& model);
    void releaseMeshData();

    // Suspend and resume through the loader's hooks: the file prepares what its dependents rebuild
    // from, and each dependent asks it to restore it.
    void onSuspend();
    void onResume();
    void restoreResource(Resource* resource);

    [[nodiscard]] std::shared_ptr<TextureResource> findTexture(const GrannyTextureKey& key);
    void addTextureResolver(std::unique_ptr<TextureResolver> resolver);

    // The model of the information that stands for the record's model: by position and name, else by
    // name; null when there is none.
    [[nodiscard]] const os::model::Model* findModel(const os::model::FileInfo& info,
                                                    const GrannyModel& model) const;
    [[nodiscard]] static const os::model::Mesh* findMesh(const os::model::Model& model,
                                                         const GrannyModel::MeshEntry& entry);

    [[nodiscard]] const os::model::File* getFile() const { return m_file.get(); }
    [[nodiscard]] const os::model::FileInfo& getFileInfo() const { return *m_file_info; }
    [[nodiscard]] const std::optional<URI>& getSourceUri() const { return m_source_uri; }
    void setSourceUri(URI uri) { m_source_uri = std::move(uri); }
    // Also sets the URI the resource is known by (what its dependents and the texture lookup see).
    void setResourceUri(URI uri) { setURI(std::move(uri)); }
    [[nodiscard]] bool isMeshDataReleased() const { return m_mesh_data_released; }
    [[nodiscard]] const std::vector<std::unique_ptr<ModelWithMetadata>>& getModels() const {
        return m_models;
    }
    [[nodiscard]] const std::vector<MaterialMapRecord>& getMaterialMaps() const { return m_material_maps; }
    [[nodiscard]] const std::shared_ptr<GrannyFileResumeToken>& getResumeToken() const {
        return m_resume_token;
    }
    // The file dependents rebuild from between the file's resume and the last restore, or null.
    [[nodiscard]] const os::model::File* getResumeFile() const { return m_resume_file; }

    // The map kinds a usage name gives ("BaseColor" gives two).
    [[nodiscard]] static bool usageHasKind(const std::string& usage, int kind);
    // The material of the first of the material's maps whose usage has that kind, or null.
    [[nodiscard]] static const os::model::Material* findMap(const os::model::Material& material, int kind);
    // The user property "File Name", else "fileTextureName", of the material; none without either.
    [[nodiscard]] static std::optional<std::string> textureFileName(const os::model::Material& material);
    // The record of the material, else the one record with all fields empty.
    [[nodiscard]] const MaterialMapRecord* findMaterialMap(const os::model::Material* material);
    // How textures are asked for: automatic format, mipmaps, no enlarging to powers of two.
    [[nodiscard]] static const LoadOptions& textureOptions();

private:
    struct TextureKeyOrder {
        bool operator()(const GrannyTextureKey& a, const GrannyTextureKey& b) const;
    };

    void buildMaterialMaps();
    [[nodiscard]] std::unique_ptr<ModelWithMetadata> buildModelRecord(const os::model::Model& model,
                                                                      regex::CompiledRegex& billboardPattern);
    void releaseResumeFile();

    std::unique_ptr<os::model::File> m_file;
    const os::model::FileInfo* m_file_info;
    std::optional<URI> m_source_uri;
    bool m_mesh_data_released = false;
    std::vector<std::unique_ptr<ModelWithMetadata>> m_models;
    std::vector<MaterialMapRecord> m_material_maps;
    std::unique_ptr<MaterialMapRecord> m_empty_material_map;
    std::shared_ptr<GrannyFileResumeToken> m_resume_token;
    const os::model::File* m_resume_file = nullptr;
    std::unique_ptr<os::model::File> m_reread_file;
    std::vector<std::unique_ptr<TextureResolver>> m_texture_resolvers;
    std::map<GrannyTextureKey, URI, TextureKeyOrder> m_texture_cache;
};

}  // namespace engine
