#pragma once
// The demo content the runner shows: a scene whose layout comes from a script of the mounted
// packages ("scripts://demo.lua"). The script returns a table with the scene's settings and a function
// `place(sprite, index, time)` that the scene calls for every sprite each frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "krlb/Function.h"
#include "krlb/Key.h"
#include "krlb/Ref.h"

namespace engine {
class BasicGame;
class Engine;
class SpriteActor;
}  // namespace engine

namespace shell {

class DemoScene {
public:
    // Runs the demo script in the process-wide script state (which must be initialised) and builds
    // the scene under the engine's root game. Null, with the reason in `error`, when the script
    // cannot be read (missing, or refused by its package) or run (the script's message) or does not
    // give what the scene needs.
    // Each frame's distinct script errors go to dbg::print and to `errors` (the script's file, line and
    // message), the placing while the scene is built included.
    // The script's "sprite_count" may not exceed `maxSprites`.
    using ErrorSink = std::function<void(const std::string& message)>;
    static constexpr int kDefaultMaxSprites = 1000;
    [[nodiscard]] static std::unique_ptr<DemoScene> load(engine::Engine& engine, std::string& error,
                                                         ErrorSink errors = {},
                                                         int maxSprites = kDefaultMaxSprites);
    // The same from the script's text, run as the chunk `path`.
    [[nodiscard]] static std::unique_ptr<DemoScene> fromScript(engine::Engine& engine,
                                                               const std::string& code,
                                                               const std::string& path, std::string& error,
                                                               ErrorSink errors = {},
                                                               int maxSprites = kDefaultMaxSprites);
    DemoScene(const DemoScene&) = delete;
    DemoScene& operator=(const DemoScene&) = delete;
    ~DemoScene();

    [[nodiscard]] const std::string& title() const { return m_title; }
    [[nodiscard]] std::size_t spriteCount() const { return m_sprites.size(); }
    [[nodiscard]] engine::SpriteActor* sprite(std::size_t index) const { return m_sprites.at(index); }
    // Calls of `place` that raised an error, over the whole run.
    [[nodiscard]] std::uint64_t scriptErrors() const { return m_script_errors; }

private:
    DemoScene(engine::Engine& engine, krlb::Ref settings, krlb::Function place);
    bool build(std::string& error, int maxSprites);
    [[nodiscard]] Color<float> backdrop() const;
    void update(float dt);
    // place(state, index, time); false when it raised, its message kept for the frame's report.
    bool place(int index);

    engine::Engine& m_engine;
    krlb::Ref m_settings;
    krlb::Function m_place;
    krlb::Ref m_sprite_state;  // the table `place` writes into, reused every call
    // The fields read back from it: x, y, size, r, g, b.
    krlb::Key m_keys[6];
    std::string m_title;
    engine::BasicGame* m_game = nullptr;
    std::vector<engine::SpriteActor*> m_sprites;
    double m_time = 0.0;
    bool m_script_stopped = false;
    std::uint64_t m_script_errors = 0;
    std::vector<std::string> m_frame_errors;  // this frame's distinct messages, reused
    ErrorSink m_error_sink;
};

}  // namespace shell
