/*
 * Registers one shared loader for mesh files and builtin mesh names, then builds the meshes the
 * resource system asks for. File data and the sprite pass through a StaticMeshResource::Data value
 * into fill, while the sky plane and the cube are written straight into a manual mesh by a fill
 * function. Each mesh is left with what resume needs to rebuild it: a source URI or a resume
 * callback. Suspend and resume act only on platforms that lose the OpenGL context, and resume goes
 * through the same read and fill functions as the first load.
 */
#include "engine/resources/StaticMeshLoader.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/IndexedMeshReader.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/ObjMeshParser.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::StaticMeshLoader, engine::BasicResourceLoader, "engine::StaticMeshLoader")

namespace engine {

namespace {

constexpr std::int32_t kFilePriority = 100;
constexpr std::int32_t kBuiltinPriority = 50;

// Face corners are position/texture coordinate/normal, counted from 1 as OBJ does. The corner
// 1/1/2 takes position (-0.5, -0.5, -0.5), texture coordinate (0, 0) and normal (0, 0, -1).
// Reordering any v, vt or vn line therefore changes the faces that refer to it.
constexpr const char* kUnitCube =
    "v -0.5 -0.5 -0.5\n v -0.5 -0.5 0.5\n v -0.5 0.5 -0.5\n v -0.5 0.5 0.5\n v 0.5 -0.5 -0.5\n"
    " v 0.5 -0.5 0.5\n v 0.5 0.5 -0.5\n v 0.5 0.5 0.5\n"
    " vn 0.0 0.0 1.0\n vn 0.0 0.0 -1.0\n vn 0.0 1.0 0.0\n vn 0.0 -1.0 0.0\n vn 1.0 0.0 0.0\n vn -1.0 0.0 "
    "0.0\n"
    " vt 0.0 0.0\n vt 1.0 0.0\n vt 1.0 1.0\n vt 0.0 1.0\n"
    " f 1/1/2 7/3/2 5/2/2\n f 1/1/2 3/4/2 7/3/2\n f 1/1/6 4/3/6 3/4/6\n f 1/1/6 2/2/6 4/3/6\n"
    " f 3/1/3 8/3/3 7/4/3\n f 3/1/3 4/2/3 8/3/3\n f 5/2/5 7/3/5 8/4/5\n f 5/2/5 8/4/5 6/1/5\n"
    " f 1/1/4 5/2/4 6/3/4\n f 1/1/4 6/3/4 2/4/4\n f 2/1/1 6/2/1 8/3/1\n f 2/1/1 8/3/1 4/4/1\n";

bool nukesOpenGLContext() {
    return iPhoneDeviceInfo::instance().is("platform.suspend.nukes_opengl_context");
}

// The count is in elements, not bytes: the sprite's 32 floats become 128 bytes. The values are
// copied bit for bit, so T must be trivially copyable and the bytes keep the machine's own order.
template <class T>
std::vector<std::uint8_t> bytesOf(const T* values, std::size_t count) {
    std::vector<std::uint8_t> bytes(count * sizeof(T));
    std::memcpy(bytes.data(), values, bytes.size());
    return bytes;
}

void installLoaders(void* /*userData*/, Resources* resources) {
    StaticMeshLoader* const loader = &StaticMeshLoader::instance();
    resources->addLoader("obj", MeshResource::staticClassInfo(), loader, kFilePriority);
    resources->addLoader("imesh", MeshResource::staticClassInfo(), loader, kFilePriority);
    resources->addBuiltinLoader("sprite", MeshResource::staticClassInfo(), loader, kBuiltinPriority);
    resources->addBuiltinLoader("skyplane_mesh", MeshResource::staticClassInfo(), loader, kBuiltinPriority);
    resources->addBuiltinLoader("unit_cube_mesh", MeshResource::staticClassInfo(), loader, kBuiltinPriority);
    resources->addBuiltinLoader("manual_static_mesh", ManualStaticMeshResource::staticClassInfo(), loader,
                                kBuiltinPriority);
}

// Being a namespace-scope object, this subscribes during static initialisation. The loader itself
// is a function-local static, built when instance() is first called, so it doesn't depend on the
// order in which globals are set up.
const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

}  // namespace

StaticMeshLoader& StaticMeshLoader::instance() {
    static StaticMeshLoader loader;
    return loader;
}

const char* StaticMeshLoader::unitCubeObj() {
    return kUnitCube;
}

StaticMeshResource::Data StaticMeshLoader::spriteData() {
    // Position, normal, texture coordinate: a unit square in the XY plane facing +Z.
    static constexpr float kVertices[] = {
        -0.5F, 0.5F,  0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 1.0F,  //
        -0.5F, -0.5F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F,  //
        0.5F,  -0.5F, 0.0F, 0.0F, 0.0F, 1.0F, 1.0F, 0.0F,  //
        0.5F,  0.5F,  0.0F, 0.0F, 0.0F, 1.0F, 1.0F, 1.0F,
    };
    // Both triangles share the diagonal from corner 0 to corner 2 and run counter-clockwise seen
    // from +Z, which agrees with the normals.
    static constexpr std::uint16_t kIndices[] = {0, 1, 2, 0, 2, 3};
    StaticMeshResource::Data data;
    // The parser's layout is reused, so the eight floats of each vertex must stay in the order
    // that layout describes.
    data.description = ObjMeshParser::layout();
    data.vertices = bytesOf(kVertices, std::size(kVertices));
    data.indices = bytesOf(kIndices, std::size(kIndices));
    data.index_count = 6;
    // Two bytes per index, matching the uint16_t array; a wider index type would need this changed
    // with it.
    data.index_type = 2;
    data.triangle_count = 2;
    // The square has no depth, so the box is given a sliver of it, 0.00002 along Z, to keep it
    // from being flat.
    data.bounds = BoundingBox({-0.5F, -0.5F, -0.00001F}, {0.5F, 0.5F, 0.00001F});
    return data;
}

void StaticMeshLoader::fillSkyPlane(ManualStaticMeshResource& mesh) {
    // Five floats per vertex, position then texture coordinate, with no normal. The corners lie at
    // -1 and 1 in X and Y, all at Z = 1. The order must match predefinedVertexTexCoords.
    static constexpr float kVertices[] = {
        -1.0F, 1.0F,  1.0F, 0.0F, 1.0F, -1.0F, -1.0F, 1.0F, 0.0F, 0.0F,
        1.0F,  -1.0F, 1.0F, 1.0F, 0.0F, 1.0F,  1.0F,  1.0F, 1.0F, 1.0F,
    };
    static constexpr std::uint16_t kIndices[] = {0, 1, 2, 0, 2, 3};
    mesh.setData(MeshResource::TriangleList, VertexDescription::predefinedVertexTexCoords(), kVertices,
                 sizeof kVertices, kIndices, sizeof kIndices, 6, 2);
}

void StaticMeshLoader::fillUnitCube(ManualStaticMeshResource& mesh) {
    StaticMeshResource::Data data;
    std::string error;
    // Parsing happens again on every fill, including after a context loss. On failure the mesh is
    // left untouched.
    if (!ObjMeshParser::parse(kUnitCube, data, error)) {
        dbg::print("StaticMeshLoader::fillUnitCube - ERROR - %s", error.c_str());
        return;
    }
    // The index count is derived by halving the byte count, which relies on two-byte indices: 12
    // triangles have 36 indices in 72 bytes.
    mesh.setData(MeshResource::TriangleList, data.description, data.vertices.data(),
                 static_cast<std::uint32_t>(data.vertices.size()), data.indices.data(),
                 static_cast<std::uint32_t>(data.indices.size()),
                 static_cast<std::uint32_t>(data.indices.size() / 2), 2);
    mesh.setBounds(data.bounds);
}

// Both callers pass a fresh Data and drop it on false, so a half-read file never reaches a mesh.
// The extension is compared case-sensitively, before anything is opened.
bool StaticMeshLoader::readMeshFile(const URI& file, StaticMeshResource::Data& out) {
    const std::string extension = file.getExtension();
    if (extension != "obj" && extension != "imesh") {
        return false;
    }
    const std::shared_ptr<File> opened = FileSystem::instance().open(file);
    if (!opened) {
        return false;
    }
    std::string bytes;
    opened->readAll(bytes);
    if (bytes.empty()) {
        return false;
    }
    std::string error;
    // Only the two extensions accepted above get here, so whatever isn't "obj" is "imesh".
    const bool read = extension == "obj" ? ObjMeshParser::parse(bytes, out, error)
                                         : IndexedMeshReader::read(bytes.data(), bytes.size(), out, error);
    if (!read) {
        dbg::print("StaticMeshLoader::load - WARNING - '%s' is refused: %s", file.getURI().c_str(),
                   error.c_str());
    }
    return read;
}

LoadResult StaticMeshLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                  const URI& requested, const URI& file, const LoadOptions& /*options*/,
                                  const casting::class_info& /*wanted*/) {
    if (requested.scheme() != "builtin") {
        StaticMeshResource::Data data;
        if (!readMeshFile(file, data)) {
            return {};
        }
        auto mesh = std::make_shared<StaticMeshResource>(this, requested);
        // The mesh is named by the requested URI but remembers the file it was read from, because
        // resume has only the mesh to go by.
        mesh->setSourceUri(file);
        mesh->fill(data);
        return {mesh, requested, nullptr, true, false};
    }
    const std::string& name = requested.path();
    if (name == "sprite") {
        auto mesh = std::make_shared<StaticMeshResource>(this, requested);
        mesh->setSourceUri(requested);
        mesh->fill(spriteData());
        return {mesh, requested, nullptr, true, false};
    }
    if (name == "skyplane_mesh" || name == "unit_cube_mesh") {
        auto mesh = std::make_shared<ManualStaticMeshResource>(this, requested);
        // One function serves for the first fill and as the resume callback, so a rebuilt mesh
        // gets the same data as a new one.
        const ManualStaticMeshResource::ResumeCallback filler =
            name == "skyplane_mesh" ? &fillSkyPlane : &fillUnitCube;
        filler(*mesh);
        mesh->setResumeCallback(filler);
        return {mesh, requested, nullptr, true, false};
    }
    if (name == "manual_static_mesh") {
        // The mesh has an empty URI and no URI is returned for it, and no resume callback is set:
        // its user has to provide both data and callback.
        return {std::make_shared<ManualStaticMeshResource>(this, URI()), std::nullopt, nullptr, true, true};
    }
    return {};
}

void StaticMeshLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                               const std::shared_ptr<Resource>& resource) {
    if (!nukesOpenGLContext()) {
        return;
    }
    // A StaticMeshResource needs nothing here, since fill uploads into its existing buffers on
    // resume.
    if (auto* const manual = ManualStaticMeshResource::fast_cast(resource.get())) {
        manual->forgetData();
    }
}

void StaticMeshLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                              const std::shared_ptr<Resource>& resource) {
    if (!nukesOpenGLContext()) {
        return;
    }
    if (auto* const mesh = StaticMeshResource::fast_cast(resource.get())) {
        const URI& uri = mesh->getURI();
        // The sprite is tested first because its source URI is its own builtin name, which can't
        // be read as a mesh file.
        if (uri.scheme() == "builtin" && uri.path() == "sprite") {
            mesh->fill(spriteData());
        } else if (const std::optional<URI>& source = mesh->getSourceUri()) {
            StaticMeshResource::Data data;
            if (readMeshFile(*source, data)) {
                mesh->fill(data);
            }
        }
    } else if (auto* const manual = ManualStaticMeshResource::fast_cast(resource.get())) {
        if (manual->getResumeCallback()) {
            manual->getResumeCallback()(*manual);
        } else {
            dbg::print(
                "StaticMeshLoader::resume - ERROR - ManualStaticMeshResource does not have a resume callback "
                "to "
                "regenerate data");
        }
    }
}

}  // namespace engine
