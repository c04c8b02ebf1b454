#pragma once
// The demo content the runner shows: a scene whose layout comes from a script of the mounted
// packages ("scripts://demo.lua"). The script returns a table with the scene's settings and a function
// `place(sprite, index, time)` that the scene calls for every sprite each frame.

#include <memory>
#include <string>
#include <vector>

#include "krlb/Function.h"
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
    [[nodiscard]] static std::unique_ptr<DemoScene> load(engine::Engine& engine, std::string& error);
    DemoScene(const DemoScene&) = delete;
    DemoScene& operator=(const DemoScene&) = delete;
    ~DemoScene();

    [[nodiscard]] const std::string& title() const { return m_title; }
    [[nodiscard]] std::size_t spriteCount() const { return m_sprites.size(); }

private:
    DemoScene(engine::Engine& engine, krlb::Ref settings, krlb::Function place);
    bool build(std::string& error);
    void update(float dt);

    engine::Engine& m_engine;
    krlb::Ref m_settings;
    krlb::Function m_place;
    krlb::Ref m_sprite_state;  // the table `place` writes into, reused every call
    std::string m_title;
    engine::BasicGame* m_game = nullptr;
    std::vector<engine::SpriteActor*> m_sprites;
    double m_time = 0.0;
    bool m_script_stopped = false;
};

}  // namespace shell
