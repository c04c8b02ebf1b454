#include "shell/DemoScene.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/scene/BasicGame.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/SpriteActor.h"
#include "krlb/Protected.h"

namespace shell {

namespace {
constexpr int kMaxSprites = 1000;
constexpr off_t kMaxScriptBytes = off_t{64} << 20;

// The whole script file; false with the reason in `error` when it cannot be read.
bool readScript(const std::string& path, std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = false;
    if (::fstat(fd, &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        error = "cannot read " + path + ": " + std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        error = "cannot read " + path + ": not a regular file";
    } else if (info.st_size > kMaxScriptBytes) {
        error = "cannot read " + path + ": larger than 64 MiB";
    } else {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        ok = true;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n < 0) {
                    error = "cannot read " + path + ": " + std::strerror(errno);
                    ok = false;
                }
                break;  // a file that shrank while it was read is taken as it is
            }
            done += static_cast<std::size_t>(n);
        }
        text.resize(done);
    }
    ::close(fd);
    return ok;
}
}  // namespace

std::unique_ptr<DemoScene> DemoScene::load(engine::Engine& engine, const std::string& demoDir,
                                           std::string& error) {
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
    const std::string path = demoDir + "/scripts/demo.lua";
    std::string code;
    if (!readScript(path, code, error)) {
        return nullptr;
    }
    const int top = lua_gettop(L);
    if (!state.executeBuffer(code.data(), code.size(), "demo", 1)) {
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
    if (!scene->build(error)) {
        return nullptr;
    }
    return scene;
}

DemoScene::DemoScene(engine::Engine& engine, krlb::Ref settings, krlb::Function place)
    : m_engine(engine), m_settings(std::move(settings)), m_place(std::move(place)) {}

DemoScene::~DemoScene() {
    m_engine.removeCallbacks(this);
}

bool DemoScene::build(std::string& error) {
    int count = 0;
    float width = 0.0F;
    float height = 0.0F;
    if (!m_settings.get(count, "sprite_count") || count < 0 || count > kMaxSprites) {
        error = "demo: 'sprite_count' must be a number from 0 to " + std::to_string(kMaxSprites);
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

    engine::RootGame* root = m_engine.getRoot();
    engine::ActorDescription gameDescription;
    gameDescription.label = "demo";
    m_game = engine::ActorBase::spawn(root, std::make_unique<engine::BasicGame>(), gameDescription);
    engine::ActorBase* scene = m_game->getScene();

    auto* camera = engine::ActorBase::spawn(m_game, std::make_unique<engine::OrthographicCamera>());
    camera->setWorldSize({width, height});
    camera->setClippingPlanes({-100.0F, 100.0F});
    camera->setClearColorOn(true);
    camera->setScene(scene);

    for (int i = 0; i < count; ++i) {
        m_sprites.push_back(engine::ActorBase::spawn(scene, std::make_unique<engine::SpriteActor>()));
    }
    m_engine.addPostInputCallback(
        this, [this](engine::Engine&, float dt) { update(dt); }, 1000);
    update(0.0F);
    return true;
}

// The script places every sprite; what it leaves out keeps the sprite's last value. A script that
// had to be stopped at its time budget is not called again: every further call would cost the
// frame a whole budget.
void DemoScene::update(float dt) {
    if (m_script_stopped) {
        return;
    }
    m_time += static_cast<double>(dt);
    const engine::lua::ScriptLimiter* const limiter = engine::lua::ScriptLimiter::of(m_sprite_state.state());
    for (std::size_t i = 0; i < m_sprites.size(); ++i) {
        const std::uint64_t stops = limiter != nullptr ? limiter->budgetStops() : 0;
        if (!m_place(m_sprite_state, static_cast<int>(i), m_time)) {
            if (limiter != nullptr && limiter->budgetStops() != stops) {
                m_script_stopped = true;
                dbg::print(
                    "DemoScene::update - WARNING - the demo script was stopped; the scene stays as it is");
                return;
            }
            continue;
        }
        engine::SpriteActor* sprite = m_sprites[i];
        Vector3<float> location = sprite->getLocation();
        float size = 0.0F;
        Color<float> color = sprite->getColor();
        (void)m_sprite_state.get(location.x, "x");
        (void)m_sprite_state.get(location.y, "y");
        sprite->setLocation(location);
        if (m_sprite_state.get(size, "size")) {
            sprite->setSize({size, size});
        }
        (void)m_sprite_state.get(color.r, "r");
        (void)m_sprite_state.get(color.g, "g");
        (void)m_sprite_state.get(color.b, "b");
        sprite->setColor(color);
    }
}

}  // namespace shell
