#include "tests/support/RecordingMeshBuffer.h"

#include <algorithm>
#include <cstring>

#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"

KR_CLASS_IMPL(kr::test::RecordingMeshBuffer, engine::HardwareMeshBuffer, "kr::test::RecordingMeshBuffer")

namespace kr::test {

namespace {

// Never destroyed: buffers held by the process-wide resource manager die after every other static.
std::vector<RecordingMeshBuffer*>& live() {
    static auto* const buffers = new std::vector<RecordingMeshBuffer*>();
    return *buffers;
}

class Loader final : public engine::BasicResourceLoader {
public:
    [[nodiscard]] engine::LoadResult load(engine::Resources& /*resources*/,
                                          const engine::ResourceFetchFunction& /*fetch*/,
                                          const engine::URI& /*requested*/, const engine::URI& /*file*/,
                                          const engine::LoadOptions& /*options*/,
                                          const engine::casting::class_info& /*wanted*/) override {
        return {std::make_shared<RecordingMeshBuffer>(this), std::nullopt, nullptr, true, false};
    }
};

Loader g_loader;

// Ahead of the renderer's buffer loader (priority 50), which a test program may link through the layers
// above the renderer without making a context for it.
constexpr std::int32_t kPriority = 10;

void install(void* /*userData*/, engine::Resources* resources) {
    resources->addBuiltinLoader("hardware_mesh_buffer", RecordingMeshBuffer::staticClassInfo(), &g_loader,
                                kPriority);
}

const evt::StaticSubscription<engine::Resources*> g_install(&engine::Resources::onInstallLoaders, &install);

}  // namespace

RecordingMeshBuffer::RecordingMeshBuffer(engine::ResourceLoader* loader) : HardwareMeshBuffer(loader) {
    live().push_back(this);
}

RecordingMeshBuffer::~RecordingMeshBuffer() {
    std::erase(live(), this);
}

void RecordingMeshBuffer::upload(const void* data, std::uint32_t size, int usage, int kind,
                                 std::uint32_t offset, bool discard, bool exactSize) {
    if (size == 0) {
        return;
    }
    ++m_uploads;
    m_last_usage = usage;
    m_last_kind = kind;
    const std::size_t capacity = m_store.size();
    if (capacity < size || discard || (exactSize && capacity != size)) {
        m_store.assign(exactSize ? size : std::max<std::size_t>(capacity, size), 0);
        ++m_reallocations;
    }
    if (data != nullptr && offset + static_cast<std::size_t>(size) <= m_store.size()) {
        std::memcpy(m_store.data() + offset, data, size);
    }
}

void RecordingMeshBuffer::bindAsVertexBuffer(engine::renderer::RenderBatch& /*batch*/,
                                             const engine::VertexDescription& description) {
    m_calls.push_back("bindVertex stride=" + std::to_string(description.getStride()));
}

void RecordingMeshBuffer::bindAsIndexBuffer(engine::renderer::RenderBatch& /*batch*/) {
    m_calls.emplace_back("bindIndex");
}

void RecordingMeshBuffer::drawArrays(engine::renderer::RenderBatch& /*batch*/, std::uint32_t primitive,
                                     std::int32_t first, std::int32_t count) {
    m_calls.push_back("drawArrays " + std::to_string(primitive) + " " + std::to_string(first) + " " +
                      std::to_string(count));
}

void RecordingMeshBuffer::drawIndexed(engine::renderer::RenderBatch& /*batch*/, std::uint32_t primitive,
                                      std::uint32_t indexCount, std::uint8_t indexSize,
                                      std::uint32_t offset) {
    m_calls.push_back("drawIndexed " + std::to_string(primitive) + " " + std::to_string(indexCount) + " " +
                      std::to_string(indexSize) + " " + std::to_string(offset));
}

engine::renderer::RenderBatch& unusedBatch() {
    alignas(std::max_align_t) static unsigned char storage[64];
    return *reinterpret_cast<engine::renderer::RenderBatch*>(storage);
}

std::vector<RecordingMeshBuffer*> liveRecordingMeshBuffers() {
    return live();
}

}  // namespace kr::test
