#pragma once
// A frame recorder for performance work: as the view's statistics delegate (through the game view
// controller) it records, for every frame while it gathers, the frame's start and end on the engine
// clock, its own measuring cost and, optionally, the script state's memory, the resources' memory and
// the live actors of the engine's tree; on request it writes everything as a CSV file.
//
// The file has a header line and one row per recorded frame. Its name is not the caller's to
// format: saveCSV writes the first "stats_<n>.csv" (n = 1, 2, ...) that does not exist yet in a
// folder, writeCSV a path the user named.

#include <cstdint>
#include <deque>
#include <string>

#include "shell/KRGLView2.h"

namespace engine {
class Engine;
}  // namespace engine

namespace shell {

namespace glview2 {

struct FrameData {
    double start = 0.0;
    double end = 0.0;
    double stats_cost = 0.0;
    std::int32_t script_memory = 0;
    std::uint32_t resource_memory = 0;
    std::int32_t scene_actors = 0;
    std::int32_t window_actors = 0;
};

}  // namespace glview2

class GLView2Statistics final : public KRGLView2StatisticsDelegate {
public:
    static constexpr const char* kFilePrefix = "stats_";

    explicit GLView2Statistics(engine::Engine* engine);

    void start();
    void end();
    [[nodiscard]] bool isGathering() const { return m_gather_data; }

    void glViewPreDraw(KRGLView2& view) override;
    void glViewPreDelegateRender(KRGLView2& view) override;
    void glViewPostDelegateRender(KRGLView2& view) override;
    void glViewPostDraw(KRGLView2& view) override;

    // The CSV text of the frames recorded so far.
    [[nodiscard]] std::string csv() const;
    // Writes the file into `folder` (normally the documents folder); the path written, or empty when
    // there was nothing to write or the file could not be written (with a warning).
    std::string saveCSV(const std::string& folder) const;
    // Writes the file at `path`, replacing it whole (the header alone without frames); false, with a
    // warning, when it could not be written.
    bool writeCSV(const std::string& path) const;

    [[nodiscard]] bool gatherLuaMemory() const { return m_gather_lua_memory; }
    void setGatherLuaMemory(bool gather) { m_gather_lua_memory = gather; }
    [[nodiscard]] bool gatherTextureMemory() const { return m_gather_texture_memory; }
    void setGatherTextureMemory(bool gather) { m_gather_texture_memory = gather; }
    [[nodiscard]] bool gatherActorCounts() const { return m_gather_actor_counts; }
    void setGatherActorCounts(bool gather) { m_gather_actor_counts = gather; }
    [[nodiscard]] const std::deque<glview2::FrameData>& frames() const { return m_frame_data; }

private:
    bool m_gather_lua_memory = true;
    bool m_gather_texture_memory = true;
    bool m_gather_actor_counts = true;
    bool m_gather_data = false;
    // A frame whose start is recorded and whose end is not yet.
    bool m_open_frame = false;
    engine::Engine* m_engine;
    std::deque<glview2::FrameData> m_frame_data;
};

}  // namespace shell
