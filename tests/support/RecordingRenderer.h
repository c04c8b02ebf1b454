#pragma once
// A renderer without a graphics context for the tests of what the engine hands its renderer: it keeps
// a log of the clear colours it is given and of the batches it executes, with a copy of the last
// stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/Renderer.h"

namespace kr::test {

class RecordingRenderer final : public engine::renderer::Renderer {
public:
    struct Log {
        std::vector<Color<float>> clear_colors;  // every setClearColor, in order
        unsigned renderers_created = 0;
        unsigned renderers_destroyed = 0;
        unsigned batches_created = 0;
        unsigned batches_executed = 0;
        const engine::renderer::RenderBatch* last_executed = nullptr;  // compared only; it may be gone
        std::vector<std::uint8_t> last_stream;                         // the bytes it recorded
        void clear() { *this = Log{}; }
    };

    // Shared by every recording renderer, so it outlives the renderers the engine deletes.
    [[nodiscard]] static Log& log();

    RecordingRenderer();
    ~RecordingRenderer() override;

    [[nodiscard]] std::string getName() const override { return "RecordingRenderer"; }
    void setClearColor(const Color<float>& color) override;
    [[nodiscard]] std::unique_ptr<engine::renderer::RenderBatch> createRenderBatch() override;
    void execute(engine::renderer::RenderBatch& batch) override;
};

// Makes every renderer the engine creates a recording one while it lives, and clears the log.
class UseRecordingRenderer {
public:
    UseRecordingRenderer();

private:
    engine::renderer::ScopedRendererFactory m_factory;
};

}  // namespace kr::test
