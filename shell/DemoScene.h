#pragma once
// The demo content the runner shows: a scene whose layout comes from a script of the mounted
// packages ("scripts://demo.lua"). The script returns a table with the scene's settings and a function
// that places the sprites each frame: `place_sprites(values, count, time)` once for all of them, or
// `place(sprite, index, time)` for every one.
//
// Besides the sprites, the settings may describe (each optional; a field of the wrong shape fails the
// load with the field's name):
//   sky   = {texture = URI, color = {r, g, b}}: a sky plane over the whole view, behind everything;
//   hills = {z = Z, vertices = {x, y, r, g, b, ...}}: triangles of three vertices, drawn opaque with
//           their vertex colours;
//   rails = {z = Z, width = W, color = {r, g, b, a}, segments = {x0, y0, x1, y1, ...}}: lines W
//           pixels wide;
//   stars = {z = Z, size = S, color = {r, g, b, a}, points = {x, y, ...}}: point sprites S world
//           units wide (of the white texture, in the colour), as sprites are sized.
// `place` writes x, y, z, size, r, g, b and a into the table it is given (one table for every call,
// emptied of those fields before each); what it leaves out keeps the sprite's last value.
// A script may give `place_sprites(values, count, time)` instead (or as well: it then wins), called
// once a frame for all `count` sprites: `values` is one array, kept from frame to frame, with sprite
// i's (from 0) x, y, z, size, r, g, b and a at 8 i + 1 to 8 i + 8, first as the sprites are; a slot
// that holds no number after the call keeps the sprite's value.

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
class ActorBase;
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
    // The actors of the described parts; null for a part the settings leave out.
    [[nodiscard]] engine::ActorBase* sky() const { return m_sky; }
    [[nodiscard]] engine::ActorBase* hills() const { return m_hills; }
    [[nodiscard]] engine::ActorBase* rails() const { return m_rails; }
    [[nodiscard]] engine::ActorBase* stars() const { return m_stars; }

    // With a positive step the scene's clock advances by it every frame instead of by the frame
    // time, so that frame N always shows the scene at N x step whatever the machine's speed.
    void setTimeStep(double seconds) { m_time_step = seconds; }
    [[nodiscard]] double time() const { return m_time; }

private:
    DemoScene(engine::Engine& engine, krlb::Ref settings, krlb::Function place);
    bool build(std::string& error, int maxSprites);
    bool buildParts(engine::ActorBase& scene, float width, float height, std::string& error);
    [[nodiscard]] Color<float> backdrop() const;
    void update(double dt);
    void reportFrameErrors();
    // place_sprites(values, count, time) and the array it writes into.
    void fillSpriteValues();
    bool placeSprites();
    void applySpriteValues();
    // place(state, index, time); false when it raised, its message kept for the frame's report.
    bool place(int index);

    engine::Engine& m_engine;
    krlb::Ref m_settings;
    krlb::Function m_place;
    // Given, it places every sprite in one call a frame: x, y, z, size, r, g, b, a of sprite i (from 0)
    // at 8 i + 1 to 8 i + 8 of one array, kept from frame to frame.
    static constexpr std::size_t kSpriteFields = 8;
    krlb::Function m_place_sprites;
    krlb::Ref m_sprite_values;
    krlb::Ref m_sprite_state;  // the table `place` writes into, reused (and emptied) every call
    // The fields read back from it: x, y, z, size, r, g, b, a.
    krlb::Key m_keys[8];
    std::string m_title;
    engine::BasicGame* m_game = nullptr;
    std::vector<engine::SpriteActor*> m_sprites;
    engine::ActorBase* m_sky = nullptr;
    engine::ActorBase* m_hills = nullptr;
    engine::ActorBase* m_rails = nullptr;
    engine::ActorBase* m_stars = nullptr;
    double m_time = 0.0;
    double m_time_step = 0.0;
    bool m_script_stopped = false;
    std::uint64_t m_script_errors = 0;
    std::vector<std::string> m_frame_errors;  // this frame's distinct messages, reused
    ErrorSink m_error_sink;
};

}  // namespace shell
