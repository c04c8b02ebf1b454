#pragma once
// Makes static meshes: from mesh files ("obj" through ObjMeshParser, "imesh" through
// IndexedMeshReader; priority 100) and the builtin meshes "sprite", "skyplane_mesh", "unit_cube_mesh"
// and "manual_static_mesh" (priority 50). Mesh files and the sprite are StaticMeshResources filed under
// the requested URI; the sky plane and the cube are ManualStaticMeshResources that refill themselves
// after a context loss; "manual_static_mesh" gives a new empty mesh on every request.
//
// When "platform.suspend.nukes_opengl_context" is true, suspending makes manual meshes forget their
// data, and resuming fills every mesh again into its buffers: files are read again (a file that has
// vanished leaves the mesh as it was, without data), manual meshes call their resume callback.

#include <string>

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/StaticMeshResource.h"

namespace engine {

class ManualStaticMeshResource;

class StaticMeshLoader final : public BasicResourceLoader {
    KR_CLASS(StaticMeshLoader, BasicResourceLoader)

    [[nodiscard]] static StaticMeshLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

    // The builtin meshes' data. The unit cube is read from OBJ text: 8 positions, 6 normals, 4 texture
    // coordinates and 12 triangles.
    [[nodiscard]] static const char* unitCubeObj();
    [[nodiscard]] static StaticMeshResource::Data spriteData();
    static void fillSkyPlane(ManualStaticMeshResource& mesh);
    static void fillUnitCube(ManualStaticMeshResource& mesh);

private:
    StaticMeshLoader() = default;
    // Reads a mesh file by its extension; false when it is missing, empty or refused (refusals are
    // reported).
    [[nodiscard]] static bool readMeshFile(const URI& file, StaticMeshResource::Data& out);
};

}  // namespace engine
