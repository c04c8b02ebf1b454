#pragma once
// A renderer without a graphics context: it keeps a log of what it is handed (clear colours and
// executed batches with their pass and draw counts), so that headless hosts and tests can see what
// a frame asked for.

#include <vector>

#include "engine/renderer/Renderer.h"

namespace engine::renderer {

class RecordingRenderer final : public Renderer {
public:
    struct Log {
        std::vector<Color<float>> clear_colors;  // every setClearColor, in order
        unsigned renderers_created = 0;
        unsigned renderers_destroyed = 0;
        unsigned batches_created = 0;
        unsigned batches_executed = 0;
        const RenderBatch* last_executed = nullptr;  // compared only; it may be gone
        std::size_t last_pass_count = 0;
        std::size_t last_draw_count = 0;
        void clear() { *this = Log{}; }
    };

    // Shared by every recording renderer, so it outlives the renderers the engine deletes.
    [[nodiscard]] static Log& log();

    RecordingRenderer();
    ~RecordingRenderer() override;

    [[nodiscard]] std::string name() const override { return "RecordingRenderer"; }
    void setClearColor(const Color<float>& color) override;
    [[nodiscard]] std::unique_ptr<RenderBatch> createRenderBatch() override;
    void execute(RenderBatch& batch) override;

    [[nodiscard]] const Color<float>& clearColor() const { return m_clear_color; }

private:
    Color<float> m_clear_color;
};

}  // namespace engine::renderer
