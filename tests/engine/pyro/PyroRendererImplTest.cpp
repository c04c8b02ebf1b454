#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Matrix4.h"
#include "engine/pyro/PyroBatch.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/pyro/PyroLibraryResourceImpl.h"
#include "engine/pyro/PyroMeshProxy.h"
#include "engine/pyro/PyroRendererImpl.h"
#include "engine/resources/HardwareMeshBuffer.h"
#include "engine/resources/Resources.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "tests/engine/pyro/PyroTestFiles.h"
#include "tests/support/RecordingMeshBuffer.h"

namespace {

using engine::Resources;
using engine::URI;
using engine::pyro::PyroBatch;
using engine::pyro::PyroDrawItem;
using engine::pyro::PyroEmitter;
using engine::pyro::PyroFileResource;
using engine::pyro::PyroLibraryResource;
using engine::pyro::PyroRendererImpl;

std::shared_ptr<PyroLibraryResource> library() {
    kr::test::usePyroFiles();
    return Resources::instance().get<PyroLibraryResource>(PyroLibraryResource::libraryURI());
}

std::shared_ptr<PyroRendererImpl> renderer() {
    return engine::casting::fast_cast<PyroRendererImpl>(library()->createRenderer());
}

// An emitter of `file` whose particles were born at time 0.
std::shared_ptr<PyroEmitter> liveEmitter(const char* file, const char* name) {
    kr::test::usePyroFiles();
    const auto resource = Resources::instance().get<PyroFileResource>(URI("pyro", file));
    std::shared_ptr<PyroEmitter> emitter = resource ? resource->createEmitter(name) : nullptr;
    if (emitter) {
        emitter->update(0.1F, {});
    }
    return emitter;
}

kr::test::RecordingMeshBuffer& recording(const std::shared_ptr<engine::HardwareMeshBuffer>& buffer) {
    return dynamic_cast<kr::test::RecordingMeshBuffer&>(*buffer);
}

TEST(PyroRendererImpl, IsMadeWithAVertexBufferForTheWholeVertexMemory) {
    const std::shared_ptr<PyroRendererImpl> made = renderer();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->hasDependency(library()));
    ASSERT_TRUE(made->getVertexBuffer());
    EXPECT_TRUE(made->hasDependency(made->getVertexBuffer()));
    const kr::test::RecordingMeshBuffer& vertices = recording(made->getVertexBuffer());
    EXPECT_EQ(vertices.store().size(), 49152U);
    EXPECT_EQ(vertices.lastKind(), engine::HardwareMeshBuffer::Kind_Vertex);
    EXPECT_EQ(vertices.lastUsage(), engine::HardwareMeshBuffer::Usage_Stream);
    EXPECT_EQ(made->getBatches().second, 0U);
}

// One batch per layer that drew with a texture, its blend code from the layer's blend mode, its mesh
// over the layer's quads; the layers without a texture leave no batch.
TEST(PyroRendererImpl, DrawsOneBatchPerTexturedQuadRange) {
    const std::shared_ptr<PyroRendererImpl> made = renderer();
    const std::shared_ptr<PyroEmitter> emitter = liveEmitter("textures.pyro", "all");
    ASSERT_TRUE(emitter);
    ASSERT_EQ(emitter->getKitEmitter()->getLiveParticleCount(), 7U);
    auto* const component = reinterpret_cast<engine::hydra::pyro::PyroEmitterRenderComponent*>(0x40);
    PyroDrawItem item{emitter.get(), 0, 2.5F, component};
    const int uploadsBefore = recording(made->getVertexBuffer()).uploads();
    made->drawEmitters(&item, 1, engine::Matrix4());

    const auto [batches, count] = made->getBatches();
    ASSERT_EQ(count, 3U);
    const struct {
        int blend;
        std::uint32_t indices;
        std::uint32_t offset;
    } expected[] = {
        {PyroBatch::kAlpha, 6, 0}, {PyroBatch::kAdditive, 12, 12}, {PyroBatch::kPremultiplied, 6, 36}};
    for (std::size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        const PyroBatch& batch = batches[k];
        EXPECT_EQ(batch.blend, expected[k].blend);
        EXPECT_TRUE(batch.texture);
        ASSERT_TRUE(batch.mesh);
        EXPECT_EQ(batch.mesh->getIndexCount(), expected[k].indices);
        EXPECT_EQ(batch.mesh->getFirstIndexOffset(), expected[k].offset);
        EXPECT_EQ(batch.mesh->getVertexBuffer(), made->getVertexBuffer());
        EXPECT_FLOAT_EQ(batch.depth, 2.5F);
        EXPECT_EQ(batch.component, component);
    }
    EXPECT_NE(batches[0].texture, batches[1].texture);

    // The pass is one upload of the whole memory, with the quads of all seven particles in it.
    const kr::test::RecordingMeshBuffer& vertices = recording(made->getVertexBuffer());
    EXPECT_EQ(vertices.uploads(), uploadsBefore + 1);
    const auto* const impl =
        engine::casting::fast_cast<engine::pyro::PyroLibraryResourceImpl>(library().get());
    EXPECT_EQ(vertices.store(), impl->getVertexMemory());
    EXPECT_EQ(impl->getBytesWritten(), 7U * 4 * 24);

    auto& mesh = *batches[1].mesh;
    auto& indices = recording(impl->getIndexBuffer());
    kr::test::RecordingMeshBuffer& vertexCalls = recording(made->getVertexBuffer());
    vertexCalls.clearCalls();
    indices.clearCalls();
    mesh.bind(kr::test::unusedBatch());
    mesh.draw(kr::test::unusedBatch());
    EXPECT_EQ(vertexCalls.calls(), (std::vector<std::string>{"bindVertex stride=24"}));
    EXPECT_EQ(indices.calls(), (std::vector<std::string>{"bindIndex", "drawIndexed 5 12 2 12"}));
    EXPECT_FALSE(mesh.getBounds());
}

// Larger order keys first, nearer first among equal keys; an emitter whose colour is transparent or
// that has no live particle draws nothing.
TEST(PyroRendererImpl, OrdersItemsByKeyThenDepth) {
    const std::shared_ptr<PyroRendererImpl> made = renderer();
    std::vector<std::shared_ptr<PyroEmitter>> emitters;
    for (int i = 0; i < 5; ++i) {
        emitters.push_back(liveEmitter("textures.pyro", "all"));
        ASSERT_TRUE(emitters.back());
    }
    emitters[3]->setColor({1.0F, 1.0F, 1.0F, 0.0F});
    emitters[4]->destroy();
    const auto tag = [](int n) {
        return reinterpret_cast<engine::hydra::pyro::PyroEmitterRenderComponent*>(n * 16);
    };
    std::vector<PyroDrawItem> items = {
        {emitters[0].get(), 0, 1.0F, tag(1)}, {emitters[1].get(), 3, 9.0F, tag(2)},
        {emitters[2].get(), 0, 0.5F, tag(3)}, {emitters[3].get(), 5, 0.0F, tag(4)},
        {emitters[4].get(), 9, 0.0F, tag(5)},
    };
    made->drawEmitters(items.data(), items.size(), engine::Matrix4());
    const auto [batches, count] = made->getBatches();
    ASSERT_EQ(count, 9U);
    for (std::size_t k = 0; k < count; ++k) {
        EXPECT_EQ(batches[k].component, tag(k < 3 ? 2 : k < 6 ? 3 : 1)) << k;
    }
    // The second emitter's quads follow the first's in the one vertex memory.
    EXPECT_EQ(batches[3].mesh->getFirstIndexOffset(), 7U * 12);

    // The next pass reuses the mesh proxies no one else holds; a held one stays as it was.
    std::vector<const engine::pyro::PyroMeshProxy*> first;
    for (std::size_t k = 0; k < count; ++k) {
        first.push_back(batches[k].mesh.get());
    }
    const std::shared_ptr<engine::pyro::PyroMeshProxy> held = batches[0].mesh;
    const std::uint32_t heldOffset = held->getFirstIndexOffset();
    made->drawEmitters(items.data(), items.size(), engine::Matrix4());
    const auto [again, againCount] = made->getBatches();
    ASSERT_EQ(againCount, 9U);
    for (std::size_t k = 0; k < againCount; ++k) {
        EXPECT_NE(again[k].mesh, held) << k;
    }
    EXPECT_EQ(held->getFirstIndexOffset(), heldOffset);
    EXPECT_EQ(again[0].mesh.get(), first[1]);
    EXPECT_EQ(again[0].mesh->getFirstIndexOffset(), 0U);

    // A pass without live particles leaves no batch and uploads nothing.
    const int uploads = recording(made->getVertexBuffer()).uploads();
    PyroDrawItem dead{emitters[4].get(), 0, 0.0F, tag(5)};
    made->drawEmitters(&dead, 1, engine::Matrix4());
    EXPECT_EQ(made->getBatches().first, nullptr);
    EXPECT_EQ(recording(made->getVertexBuffer()).uploads(), uploads);
}

}  // namespace
