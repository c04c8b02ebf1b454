/*
 * Groups the meshes of a model file into shared vertex and index buffers and turns the groups into
 * entries ready to draw. Planning comes first and only counts: each mesh goes to the first plan of
 * its key that has room. Then a batch is created, filled and registered per plan, and it yields
 * either one entry for the whole batch or one proxy entry per mesh. Items keep raw pointers to the
 * file's records, so those records must stay in place while a batch is in use. After a suspend,
 * the file resource drives the rebuild through restoreResource.
 */
#include "engine/models/GrannyStaticBatchMeshResource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "engine/core/MurmurHash3.h"
#include "engine/core/dbg/Print.h"
#include "engine/models/GrannyFileResumeToken.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/GrannyStaticBatchProxyMeshResource.h"
#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"
#include "os/model/File.h"
#include "os/model/Material.h"
#include "os/model/Mesh.h"

KR_CLASS_IMPL(engine::GrannyStaticBatchMeshResource, engine::MeshResource,
              "engine::GrannyStaticBatchMeshResource")

namespace engine {

namespace {

// Flags bits that do not keep meshes apart: skinning is not drawn here, and texture animation moves
// texture matrices, not vertices.
constexpr std::uint32_t kIgnoredFlags = GrannyModel::Deformable | GrannyModel::HasTextureAnimation;
constexpr std::size_t kInitialBuckets = 100;

// Textures and model are compared by address, so two map materials with equal names still make two
// keys. The split number tells apart the successive batches of otherwise equal meshes.
struct BatchKey {
    std::uint32_t flags = 0;
    const os::model::Material* textures[2] = {nullptr, nullptr};
    int split = 0;
    const os::model::Model* kitModel = nullptr;

    bool operator==(const BatchKey& other) const {
        return flags == other.flags && split == other.split && kitModel == other.kitModel &&
               textures[0] == other.textures[0] && textures[1] == other.textures[1];
    }
};

// MurmurHash3 chained over the flags, the split index, the model's identity, then each texture slot's
// number followed by its map material's name when it has one.
struct BatchKeyHash {
    // Each call passes the previous hash as the seed, so the order of the add calls matters. Equal
    // keys hash alike even though names are hashed here and addresses compared there, because one
    // address has one name. Different materials of the same name merely collide.
    std::size_t operator()(const BatchKey& key) const {
        std::uint32_t hash = 0;
        const auto add = [&hash](const void* data, std::size_t size) {
            MurmurHash3_x86_32(data, static_cast<std::int32_t>(size), hash, &hash);
        };
        add(&key.flags, sizeof key.flags);
        add(&key.split, sizeof key.split);
        const auto identity = reinterpret_cast<std::uintptr_t>(key.kitModel);
        add(&identity, sizeof identity);
        for (std::int32_t slot = 0; slot < 2; ++slot) {
            // The slot number goes in even for an empty slot, so that one texture in slot 0 and
            // the same texture in slot 1 give different input.
            add(&slot, sizeof slot);
            if (key.textures[slot] != nullptr) {
                const std::string& name = key.textures[slot]->name;
                add(name.data(), name.size());
            }
        }
        return hash;
    }
};

struct BatchPlan {
    std::vector<GrannyStaticBatchMeshResource::BuildItem> items;
    std::uint64_t vertexCount = 0;
    std::uint64_t indexCount = 0;
    int split = 0;
};

// Flags 0 give the opaque material, 2 (an opacity map that is also the diffuse map) the
// transparent one, and 6 (a separate opacity map) the split alpha one. SeparateOpacityMap without
// HasOpacityMap counts as opaque.
const char* materialPathFor(std::uint32_t flags) {
    if ((flags & GrannyModel::HasOpacityMap) == 0) {
        return "material/default_opaque";
    }
    if ((flags & GrannyModel::SeparateOpacityMap) == 0) {
        return "material/default_transparent";
    }
    return "material/default_transparent_splitalphachannel";
}

std::optional<GrannyTextureKey> textureKey(const os::model::Material* map, int slot) {
    if (map == nullptr) {
        return std::nullopt;
    }
    return GrannyTextureKey{map, slot};
}

}  // namespace

// With a stride of 32 the byte limit decides: 1048576 / 32 = 32768 vertices. With a stride of 12
// it would allow 87381, so the cap of 65536 applies. The zero test also prevents a division by
// zero.
std::uint32_t GrannyStaticBatchMeshResource::maxVerticesFor(std::uint32_t stride) {
    return stride == 0 ? 0 : std::min(kMaxVertices, kMaxVertexBytes / stride);
}

std::vector<StaticBatchEntry> GrannyStaticBatchMeshResource::buildBatches(
    GrannyFileResource& file, std::span<const GrannyFileResource::ModelWithMetadata* const> models,
    const VertexDescription& layout) {
    const std::uint32_t maxVertices = maxVerticesFor(layout.getStride());
    if (maxVertices == 0) {
        dbg::print(
            "GrannyStaticBatchMeshResource::buildBatches - WARNING - a layout of stride 0 holds no vertex");
        return {};
    }
    // Batches take the file as a dependency, which needs a shared pointer to it; a file not owned
    // by one yields no batches.
    const std::shared_ptr<Resource> self = file.weak_from_this().lock();
    if (!self) {
        return {};
    }
    // Declared at function level because the mesh pointers gathered in the plans may point into
    // this second copy, which must live until the last batch is built.
    std::unique_ptr<os::model::File> reread;
    const os::model::FileInfo* info = &file.getFileInfo();
    if (file.isMeshDataReleased()) {
        // Released data always had a source to read it again from.
        const std::optional<URI>& source = file.getSourceUri();
        reread = source ? GrannyFileResource::readFile(*source) : nullptr;
        if (!reread) {
            dbg::print("GrannyStaticBatchMeshResource::buildBatches - WARNING - %s cannot be read again",
                       source ? source->getURI().c_str() : "");
            return {};
        }
        info = &reread->info();
    }

    // Plans in the order their keys are first met, so that the entries come out in an order that
    // depends on the file alone.
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> planIndex(kInitialBuckets);
    std::vector<BatchPlan> plans;
    // Returns a reference into the plans vector, which the next call may invalidate by growing it;
    // that is why the loop below fetches its plan again after each split. The map stores indices,
    // which survive the growth. For a new key, plans.size() is the index the plan is about to get.
    const auto planFor = [&](const BatchKey& key) -> BatchPlan& {
        const auto [found, added] = planIndex.try_emplace(key, plans.size());
        if (added) {
            plans.emplace_back();
            plans.back().split = key.split;
        }
        return plans[found->second];
    };
    for (const GrannyFileResource::ModelWithMetadata* record : models) {
        if (record == nullptr) {
            continue;
        }
        // Looks the model up in whichever file info is in use, so that the meshes found have their
        // vertex data even when the records were made from the first reading.
        const os::model::Model* kitModel = file.findModel(*info, *record);
        if (kitModel == nullptr) {
            continue;
        }
        for (const GrannyModel::MeshEntry& entry : record->meshes) {
            BatchKey key;
            key.flags = entry.flags & ~kIgnoredFlags;
            key.kitModel = kitModel;
            // A mesh without a material map record keeps two null textures and so shares a key
            // with meshes whose record has neither map.
            if (entry.materialMap != nullptr) {
                key.textures[0] = entry.materialMap->diffuseMap;
                key.textures[1] = entry.materialMap->opacityMap;
            }
            const os::model::Mesh* kitMesh = GrannyFileResource::findMesh(*kitModel, entry);
            if (kitMesh == nullptr) {
                continue;
            }
            // Negative counts are taken as zero before widening, as they would otherwise become
            // huge. The 64-bit sums below cannot wrap.
            const auto vertices = static_cast<std::uint64_t>(std::max(kitMesh->vertexCount(), 0));
            const auto indices = static_cast<std::uint64_t>(std::max(kitMesh->indexCount(), 0));
            // No batch could take it: without this it would open batch after batch for ever.
            if (vertices > maxVertices || indices > kMaxIndices) {
                dbg::print(
                    "GrannyStaticBatchMeshResource::buildBatches - WARNING - mesh %s of %llu vertices and "
                    "%llu "
                    "indices does not fit in a batch of %u vertices and %u indices; left out",
                    kitMesh->name.c_str(), static_cast<unsigned long long>(vertices),
                    static_cast<unsigned long long>(indices), maxVertices, kMaxIndices);
                continue;
            }
            // The search starts at split 0 for each mesh, so later small meshes fill gaps in
            // earlier batches. With a limit of 65536 vertices and 60000 taken, a mesh of 10000
            // would reach 70000 and moves to split 1; a following one of 5000 still fits split 0
            // at 65000. The loop ends because a new plan is empty and oversized meshes were
            // dropped above.
            BatchPlan* plan = &planFor(key);
            while (plan->vertexCount + vertices > maxVertices || plan->indexCount + indices > kMaxIndices) {
                ++key.split;
                plan = &planFor(key);
            }
            plan->items.push_back({&entry, kitMesh, record});
            plan->vertexCount += vertices;
            plan->indexCount += indices;
        }
    }

    std::vector<StaticBatchEntry> entries;
    Resources& resources = Resources::instance();
    for (const BatchPlan& plan : plans) {
        if (plan.items.empty()) {
            continue;
        }
        auto batch = std::make_shared<GrannyStaticBatchMeshResource>(file.getLoader());
        batch->setFile(&file);
        batch->addDependency(self);
        batch->touch();
        (void)batch->build(plan.items);
        // The batch is registered even when build reports failure. Its index count is then still
        // 0, so draw returns early.
        resources.addInstance(batch);

        // Any item could stand for the plan, because the key made them agree on the masked flags
        // and on both textures.
        const GrannyModel::MeshEntry& first = *plan.items.front().entry;
        const std::uint32_t flags = first.flags & ~kIgnoredFlags;
        StaticBatchEntry shared;
        shared.material = resources.get<Material>(URI("builtin", materialPathFor(flags)));
        shared.flags = flags;
        if (first.materialMap != nullptr) {
            shared.texture0 = textureKey(first.materialMap->diffuseMap, GrannyTextureKey::Diffuse);
            shared.texture1 = textureKey(first.materialMap->opacityMap, GrannyTextureKey::Opacity);
        }
        // Opaque meshes that are not billboards can go out in one draw. With flag 2 or 16 set, a
        // batch of three meshes gives three entries, one proxy each, while the buffers stay
        // shared.
        if ((flags & (GrannyModel::HasOpacityMap | GrannyModel::Billboard)) == 0) {
            shared.mesh = batch;
            entries.push_back(shared);
            continue;
        }
        // Needs a batch that is already built, because build creates the items and sets the vertex
        // description that the proxies copy. The material and textures are the same for the whole
        // plan, so just the mesh differs.
        for (std::size_t item = 0; item < batch->itemCount(); ++item) {
            StaticBatchEntry single = shared;
            single.mesh = batch->getItemProxy(item);
            entries.push_back(std::move(single));
        }
    }
    return entries;
}

GrannyStaticBatchMeshResource::GrannyStaticBatchMeshResource(ResourceLoader* loader)
    : MeshResource(loader, URI()) {
    ensureBuffer(m_buffers.vertices);
    ensureBuffer(m_buffers.indices);
}

GrannyStaticBatchMeshResource::~GrannyStaticBatchMeshResource() = default;

// Serves first builds and rebuilds alike. Resizing to an unchanged count keeps the existing items,
// and with them their cached proxies and old boxes, so a rebuild should pass the items in the same
// order.
bool GrannyStaticBatchMeshResource::build(std::span<const BuildItem> items) {
    m_items.resize(items.size());
    std::vector<GrannyMeshBuilder::FillItem> fill;
    fill.reserve(items.size());
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        m_items[k].model = items[k].model;
        m_items[k].entry = items[k].entry;
        // A mesh missing from a file read again draws nothing, but keeps the box it had.
        m_items[k].range.indexCount = 0;
        // The fill list points at the ranges inside m_items, so that vector must not be resized
        // again until the buffers are filled.
        fill.push_back({items[k].mesh, &m_items[k].range});
        if (items[k].mesh != nullptr) {
            vertices += static_cast<std::uint64_t>(std::max(items[k].mesh->vertexCount(), 0));
            indices += static_cast<std::uint64_t>(std::max(items[k].mesh->indexCount(), 0));
        }
    }
    // Leaves before the buffers are touched, but the item ranges have already been set to draw
    // nothing.
    if (vertices == 0 || indices == 0) {
        return false;
    }
    os::model::VertexLayout kitLayout;
    const VertexDescription& layout = GrannyMeshBuilder::staticLayout();
    if (!GrannyMeshBuilder::makeKitVertexLayout(layout, kitLayout)) {
        return false;
    }
    const int indexSize = GrannyMeshBuilder::fillMeshBuffers(fill, layout, kitLayout, m_buffers,
                                                             GrannyMeshBuilder::Storage::Fresh, false);
    // An index size of 0 is how the filling step reports failure; otherwise it is kept in the
    // buffer pair and used when drawing.
    if (indexSize == 0) {
        return false;
    }
    // Runs after the filling step, which writes the ranges. The first mesh replaces the batch's
    // box instead of being merged, so neither a default box nor the one from an earlier build
    // enlarges the result. Missing meshes do not count, although their items keep their boxes.
    bool first = true;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].mesh == nullptr) {
            continue;
        }
        m_bounding_box =
            first ? m_items[k].range.box : GrannyMeshBuilder::merged(m_bounding_box, m_items[k].range.box);
        first = false;
    }
    // Set last, so a build that fails earlier leaves the vertex description and the index count as
    // they were.
    setVertexDescription(layout);
    m_index_count = static_cast<std::uint32_t>(indices);
    return true;
}

std::shared_ptr<MeshResource> GrannyStaticBatchMeshResource::getItemProxy(std::size_t index) {
    if (index >= m_items.size()) {
        return nullptr;
    }
    // The cache is weak, so it does not keep a proxy alive by itself. While someone holds the
    // proxy, repeated calls return that same object; after that, the next call makes a new one.
    Item& item = m_items[index];
    if (std::shared_ptr<GrannyStaticBatchProxyMeshResource> proxy = item.proxy.lock()) {
        return proxy;
    }
    const std::shared_ptr<Resource> self = weak_from_this().lock();
    if (!self) {
        return nullptr;
    }
    // The proxy gets the batch as a plain pointer and the item by index, so item positions must
    // not change while proxies exist. The dependency added next ties the proxy to the shared owner
    // of the batch.
    auto proxy = std::make_shared<GrannyStaticBatchProxyMeshResource>(this, index, getLoader());
    proxy->addDependency(self);
    proxy->setVertexDescription(getVertexDescription());
    item.proxy = proxy;
    return proxy;
}

void GrannyStaticBatchMeshResource::bind(renderer::RenderBatch& batch) {
    // Binds both buffers or neither, so a half-bound pair never reaches the render batch.
    if (m_buffers.vertices == nullptr || m_buffers.indices == nullptr) {
        return;
    }
    m_buffers.indices->bindAsIndexBuffer(batch);
    m_buffers.vertices->bindAsVertexBuffer(batch, getVertexDescription());
}

void GrannyStaticBatchMeshResource::draw(renderer::RenderBatch& batch) {
    if (m_buffers.indices == nullptr || m_index_count == 0) {
        return;
    }
    // Starts at offset 0 and covers the whole index buffer, which suits batches drawn as one;
    // single meshes are drawn by range through their proxies.
    m_buffers.indices->drawIndexed(batch, TriangleList, m_index_count,
                                   static_cast<std::uint8_t>(m_buffers.indexSize), 0);
}

void GrannyStaticBatchMeshResource::onSuspend() {
    // A batch without a file has nothing to be rebuilt from, so it takes no token.
    if (m_file != nullptr) {
        m_resume_token = m_file->getResumeToken();
    }
}

void GrannyStaticBatchMeshResource::onResume() {
    // The rebuild comes before the token is released, so the batch still holds its token while the
    // file restores it. The token is dropped even when no file is set.
    if (m_file != nullptr) {
        m_file->restoreResource(this);
    }
    m_resume_token.reset();
}

}  // namespace engine
