#include "shell/DemoScene.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/scene/BasicGame.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/SpriteActor.h"
#include "krlb/Error.h"
#include "krlb/Protected.h"

namespace shell {

namespace {
constexpr const char* kScriptURI = "scripts://demo.lua";
constexpr std::int32_t kMaxScriptBytes = std::int32_t{64} << 20;
}  // namespace

std::unique_ptr<DemoScene> DemoScene::load(engine::Engine& engine, std::string& error, ErrorSink errors,
                                           int maxSprites) {
    const std::string path = kScriptURI;
    const std::shared_ptr<engine::File> file = engine::FileSystem::instance().open(engine::URI(kScriptURI));
    if (!file) {
        error = "cannot read " + path + ": it is missing or its package refused it (see --verbose)";
        return nullptr;
    }
    if (file->getSize() > kMaxScriptBytes) {
        error = "cannot read " + path + ": larger than 64 MiB";
        return nullptr;
    }
    std::string code;
    file->readAll(code);
    return fromScript(engine, code, path, error, std::move(errors), maxSprites);
}

std::unique_ptr<DemoScene> DemoScene::fromScript(engine::Engine& engine, const std::string& code,
                                                 const std::string& path, std::string& error,
                                                 ErrorSink errors, int maxSprites) {
    auto& state = engine::lua::LuaState::instance();
    lua_State* L = state.state();
    if (!state || L == nullptr) {
        error = "the script state is not initialised";
        return nullptr;
    }
    if (engine.getRoot() == nullptr) {
        error = "the engine has no root game";
        return nullptr;
    }
    const int top = lua_gettop(L);
    if (!state.executeFile(code.data(), code.size(), path, 1)) {
        lua_settop(L, top);
        error = path + " failed to run: " + state.lastError();
        return nullptr;
    }
    krlb::Ref settings = krlb::Ref::fromStack(L, -1);
    lua_settop(L, top);
    if (!settings.isTable()) {
        error = path + " must return a table";
        return nullptr;
    }
    settings.push(L);
    (void)krlb::protectedGetField(L, -1, "place");  // nil after an error, which is reported
    krlb::Function placeFunction = krlb::Function::fromStack(L, -1);
    lua_settop(L, top);
    if (!placeFunction) {
        error = path + " must give a function 'place'";
        return nullptr;
    }
    std::unique_ptr<DemoScene> scene(new DemoScene(engine, std::move(settings), std::move(placeFunction)));
    scene->m_error_sink = std::move(errors);
    if (!scene->build(error, maxSprites)) {
        return nullptr;
    }
    return scene;
}

DemoScene::DemoScene(engine::Engine& engine, krlb::Ref settings, krlb::Function place)
    : m_engine(engine), m_settings(std::move(settings)), m_place(std::move(place)) {}

DemoScene::~DemoScene() {
    m_engine.removeCallbacks(this);
}

bool DemoScene::build(std::string& error, int maxSprites) {
    int count = 0;
    float width = 0.0F;
    float height = 0.0F;
    if (!m_settings.get(count, "sprite_count") || count < 0 || count > maxSprites) {
        error = "demo: 'sprite_count' must be a number from 0 to " + std::to_string(maxSprites);
        return false;
    }
    if (!m_settings.get(width, "world_width") || !m_settings.get(height, "world_height") || !(width > 0.0F) ||
        !(height > 0.0F)) {
        error = "demo: 'world_width' and 'world_height' must be positive numbers";
        return false;
    }
    if (!m_settings.get(m_title, "title")) {
        m_title = "demo";
    }
    m_sprite_state = krlb::Ref(m_settings.state());
    const char* const names[] = {"x", "y", "size", "r", "g", "b"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        m_keys[i] = krlb::Key(m_settings.state(), names[i]);
    }

    engine::RootGame* root = m_engine.getRoot();
    engine::ActorDescription gameDescription;
    gameDescription.label = "demo";
    m_game = engine::ActorBase::spawn(root, std::make_unique<engine::BasicGame>(), gameDescription);
    engine::ActorBase* scene = m_game->getScene();

    auto* camera = engine::ActorBase::spawn(m_game, std::make_unique<engine::OrthographicCamera>());
    camera->setWorldSize({width, height});
    camera->setClippingPlanes({-100.0F, 100.0F});
    camera->setClearColorOn(true);
    camera->setClearColor(backdrop());
    camera->setScene(scene);

    for (int i = 0; i < count; ++i) {
        m_sprites.push_back(engine::ActorBase::spawn(scene, std::make_unique<engine::SpriteActor>()));
    }
    m_engine.addPostInputCallback(
        this, [this](engine::Engine&, float dt) { update(dt); }, 1000);
    update(0.0F);
    return true;
}

// The optional "backdrop" of the settings, {r, g, b} from 0 to 1; black where it is missing or a
// component is not a number.
Color<float> DemoScene::backdrop() const {
    lua_State* const L = m_settings.state();
    const int top = lua_gettop(L);
    Color<float> colour(0.0F, 0.0F, 0.0F, 1.0F);
    m_settings.push(L);
    lua_getfield(L, -1, "backdrop");
    if (lua_istable(L, -1)) {
        float rgb[3] = {0.0F, 0.0F, 0.0F};
        bool numbers = true;
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, -1, i + 1);
            numbers = numbers && lua_type(L, -1) == LUA_TNUMBER;
            if (numbers) {
                rgb[i] = std::clamp(static_cast<float>(lua_tonumber(L, -1)), 0.0F, 1.0F);
            }
            lua_pop(L, 1);
        }
        if (numbers) {
            colour = Color<float>(rgb[0], rgb[1], rgb[2], 1.0F);
        }
    }
    lua_settop(L, top);
    return colour;
}

// The script places every sprite; what it leaves out keeps the sprite's last value. A script that
// had to be stopped at its time budget is not called again: every further call would cost the
// frame a whole budget. A script error is reported once a frame however many sprites raise it.
void DemoScene::update(float dt) {
    if (m_script_stopped) {
        return;
    }
    m_time += static_cast<double>(dt);
    m_frame_errors.clear();
    const engine::lua::ScriptLimiter* const limiter = engine::lua::ScriptLimiter::of(m_sprite_state.state());
    // A stop ends the frame at once, so the count taken at its start tells every stop apart.
    const std::uint64_t stops = limiter != nullptr ? limiter->budgetStops() : 0;
    for (std::size_t i = 0; i < m_sprites.size(); ++i) {
        if (!place(static_cast<int>(i))) {
            if (limiter != nullptr && limiter->budgetStops() != stops) {
                m_script_stopped = true;
                dbg::print(
                    "DemoScene::update - WARNING - the demo script was stopped; the scene stays as it is");
                break;
            }
            continue;
        }
        engine::SpriteActor* sprite = m_sprites[i];
        Vector3<float> location = sprite->getLocation();
        const Color<float> color = sprite->getColor();
        float values[] = {location.x, location.y, 0.0F, color.r, color.g, color.b};
        bool read[std::size(values)] = {};
        (void)m_sprite_state.getNumbers(m_keys, values, read);
        location.x = values[0];
        location.y = values[1];
        sprite->setLocation(location);
        if (read[2]) {
            sprite->setSize({values[2], values[2]});
        }
        sprite->setColor({values[3], values[4], values[5], color.a});
    }
    for (const std::string& message : m_frame_errors) {
        dbg::print("%s", message.c_str());
        if (m_error_sink) {
            m_error_sink(message);
        }
    }
}

bool DemoScene::place(int index) {
    lua_State* const L = m_sprite_state.state();
    const int top = lua_gettop(L);
    m_place.push(L);
    m_sprite_state.push(L);
    lua_pushinteger(L, index);
    lua_pushnumber(L, m_time);
    if (krlb::protectedCall(L, 3, 0, 0) == 0) {
        return true;
    }
    ++m_script_errors;
    const std::string message = krlb::detail::formatError(L);
    lua_settop(L, top);
    if (std::find(m_frame_errors.begin(), m_frame_errors.end(), message) == m_frame_errors.end()) {
        m_frame_errors.push_back(message);
    }
    return false;
}

}  // namespace shell
