/*
 * Runs a Lua script that describes a scene and moves its sprites. load() reads the script and
 * fromScript() runs it, keeps the table it returns and has build() create the camera, the fixed
 * parts and the sprites. A frame callback then calls update(), which prefers one 'place_sprites'
 * call over a shared array and otherwise calls 'place' for one sprite after another with a shared
 * table. Fixed parts are read once with raw access and strict checks. Helpers that use the Lua
 * stack put it back to the height they found, which their callers rely on.
 */
#include "shell/DemoScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/renderer/OpenGLTextureLoader.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"
#include "engine/scene/BasicGame.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/SkyPlaneActor.h"
#include "engine/scene/SpriteActor.h"
#include "krlb/Error.h"
#include "krlb/Protected.h"

namespace shell {

namespace {
constexpr const char* kScriptURI = "scripts://demo.lua";
// 64 shifted left by 20 is 67,108,864 bytes, the 64 MiB that load() names in its message.
constexpr std::int32_t kMaxScriptBytes = std::int32_t{64} << 20;
// The parts' meshes take 16-bit indices.
constexpr std::size_t kMaxVertices = 65535;

// The field `name` of the table on top of the stack, pushed; read raw, so that no metamethod of the
// script runs outside a protected call.
void pushRawField(lua_State* L, const char* name) {
    // Pushing the key moves the table to -2, and lua_rawget then replaces the key with the value,
    // so the stack grows by one. There must be a table on top, as lua_rawget does not look for one
    // itself.
    lua_pushstring(L, name);
    lua_rawget(L, -2);
}

// The array on top of the stack as numbers; false when it is no table, holds anything but finite
// numbers or is longer than `limit`.
bool readNumbers(lua_State* L, std::vector<float>& out, std::size_t limit) {
    if (!lua_istable(L, -1)) {
        return false;
    }
    const std::size_t count = lua_objlen(L, -1);
    // Tested before the reserve, so that an oversized array costs no memory.
    if (count > limit) {
        return false;
    }
    out.clear();
    out.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, static_cast<int>(i));
        // lua_type is used because lua_isnumber would also accept a string such as "12".
        // Infinities and NaN are refused, as they would spoil the mesh bounds.
        const bool number = lua_type(L, -1) == LUA_TNUMBER && std::isfinite(lua_tonumber(L, -1));
        if (number) {
            out.push_back(static_cast<float>(lua_tonumber(L, -1)));
        }
        // Popped before the result is acted on, so the array is on top again whether the loop goes
        // on or returns.
        lua_pop(L, 1);
        if (!number) {
            return false;
        }
    }
    return true;
}

// A colour of `components` numbers from 0 to 1 ({r, g, b} or {r, g, b, a}); alpha 1 for three.
bool readColour(lua_State* L, std::size_t components, Color<float>& out) {
    std::vector<float> values;
    // The limit refuses arrays that are too long and the size test those that are too short.
    if (!readNumbers(L, values, components) || values.size() != components) {
        return false;
    }
    for (float& value : values) {
        // Out-of-range components are pulled in rather than refused: 1.5 becomes 1.
        value = std::clamp(value, 0.0F, 1.0F);
    }
    out = Color<float>(values[0], values[1], values[2], components == 4 ? values[3] : 1.0F);
    return true;
}

// One described part of the scene: its array (`stride` numbers an item), its depth, its pixel extent
// (line width or point size) and its colour.
struct PartDescription {
    std::vector<float> numbers;
    float z = 0.0F;
    float extent = 1.0F;
    Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
};

// settings[part] into `out`: false when it is missing (`error` empty) or malformed (`error` says
// which field). `extent` names its optional pixel extent field (null: none), `color` whether it has
// an optional colour.
bool readPart(const krlb::Ref& settings, const char* part, const char* array, std::size_t stride,
              std::size_t numbersPerVertex, const char* extent, bool color, PartDescription& out,
              std::string& error) {
    // The caller uses one description for several parts, so values left from the previous part
    // have to go first.
    out = PartDescription{};
    lua_State* const L = settings.state();
    const int top = lua_gettop(L);
    settings.push(L);
    pushRawField(L, part);
    // `what` continues the quoted path and brings its own closing quote: for part "hills", "z'
    // must be a number" gives "demo: 'hills.z' must be a number".
    const auto fail = [&](const std::string& what) {
        lua_settop(L, top);
        error = "demo: '" + std::string(part) + "." + what;
        return false;
    };
    // A missing part leaves `error` untouched, which is how the caller tells it from a malformed
    // one.
    if (lua_isnil(L, -1)) {
        lua_settop(L, top);
        return false;
    }
    if (!lua_istable(L, -1)) {
        error = "demo: '" + std::string(part) + "' must be a table";
        lua_settop(L, top);
        return false;
    }
    pushRawField(L, array);
    // The limit counts vertices while `stride` counts an item's numbers. Hills have 5 numbers a
    // vertex and 15 a triangle, so at most 65535 * 5 = 327675 numbers pass, and 20 numbers fail
    // because 20 % 15 is 5.
    if (!readNumbers(L, out.numbers, kMaxVertices * numbersPerVertex) || out.numbers.empty() ||
        out.numbers.size() % stride != 0) {
        return fail(std::string(array) + "' must be a list of numbers, " + std::to_string(stride) +
                    " an item, at most " + std::to_string(kMaxVertices) + " vertices");
    }
    // Puts the part's table back on top, where the next pushRawField() looks for it.
    lua_pop(L, 1);
    pushRawField(L, "z");
    if (!lua_isnil(L, -1)) {
        if (lua_type(L, -1) != LUA_TNUMBER) {
            return fail("z' must be a number");
        }
        out.z = static_cast<float>(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
    if (extent != nullptr) {
        pushRawField(L, extent);
        if (!lua_isnil(L, -1)) {
            // Written as a negated comparison so that NaN, for which every ordering test is false,
            // is refused too.
            if (lua_type(L, -1) != LUA_TNUMBER || !(lua_tonumber(L, -1) > 0.0)) {
                return fail(std::string(extent) + "' must be a positive number");
            }
            out.extent = static_cast<float>(lua_tonumber(L, -1));
        }
        lua_pop(L, 1);
    }
    if (color) {
        pushRawField(L, "color");
        // A missing colour keeps the description's opaque white.
        if (!lua_isnil(L, -1) && !readColour(L, 4, out.color)) {
            return fail("color' must be {r, g, b, a}");
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return true;
}

// A mesh of the given vertices, `floats` a vertex, indexed in order. It keeps its data, so that it
// fills itself again after a loss of the graphics context.
std::shared_ptr<engine::ManualStaticMeshResource> makeMesh(std::uint32_t primitive,
                                                           const engine::VertexDescription& layout,
                                                           std::vector<float> vertices, std::size_t floats) {
    auto mesh = engine::Resources::instance().get<engine::ManualStaticMeshResource>(
        engine::ManualStaticMeshResource::builtinURI());
    if (!mesh) {
        return nullptr;
    }
    // `vertices` must hold at least one vertex, and each must begin with x, y, z, because the
    // bounds below read them unchecked. readPart() ensures the first by refusing empty arrays.
    const std::size_t count = vertices.size() / floats;
    std::vector<std::uint16_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The cast loses nothing while there are at most kMaxVertices vertices: the highest index
        // is then 65534.
        indices[i] = static_cast<std::uint16_t>(i);
    }
    // The bounds start from the first vertex rather than from zero, so a mesh far from the origin
    // does not get a box that reaches back to it.
    Vector3<float> low(vertices[0], vertices[1], vertices[2]);
    Vector3<float> high = low;
    for (std::size_t i = 0; i < count; ++i) {
        const float* const v = &vertices[i * floats];
        low = {std::min(low.x, v[0]), std::min(low.y, v[1]), std::min(low.z, v[2])};
        high = {std::max(high.x, v[0]), std::max(high.y, v[1]), std::max(high.z, v[2])};
    }
    // The closure takes the arrays over, leaving the local ones empty, so the bounds have to be
    // worked out before this.
    auto fill = [primitive, layout, vertices = std::move(vertices),
                 indices = std::move(indices)](engine::ManualStaticMeshResource& target) {
        // Sizes are in bytes, 4 a float and 2 an index. One triangle of 7-float vertices is 21
        // floats, so 84 bytes of vertices, 6 bytes of indices and an index count of 3.
        target.setData(primitive, layout, vertices.data(), static_cast<std::uint32_t>(vertices.size() * 4),
                       indices.data(), static_cast<std::uint32_t>(indices.size() * 2),
                       static_cast<std::uint32_t>(indices.size()), 2);
    };
    // Fills the mesh now, before the same closure is moved into the mesh as its resume callback.
    fill(*mesh);
    mesh->setBounds(engine::BoundingBox(low, high));
    mesh->setResumeCallback(std::move(fill));
    return mesh;
}

// An actor under `scene` that draws `mesh` with the built-in material, at depth z.
engine::ActorBase* spawnPart(engine::ActorBase& scene, const char* label,
                             std::shared_ptr<engine::ManualStaticMeshResource> mesh,
                             engine::Material::Builtin material, const PartDescription& part) {
    engine::ActorDescription description;
    description.label = label;
    // Depth is the actor's location, so the mesh's own vertices can stay at z 0.
    description.location = {0.0F, 0.0F, part.z};
    description.color = part.color;
    engine::ActorBase* const actor =
        engine::ActorBase::spawn(&scene, std::make_unique<engine::ActorBase>(), description);
    if (actor != nullptr) {
        actor->setMaterial(engine::Material::builtinURI(material));
        actor->setMesh(std::move(mesh));
    }
    return actor;
}

}  // namespace

std::unique_ptr<DemoScene> DemoScene::load(engine::Engine& engine, std::string& error, ErrorSink errors,
                                           int maxSprites) {
    const std::string path = kScriptURI;
    const std::shared_ptr<engine::File> file = engine::FileSystem::instance().open(engine::URI(kScriptURI));
    if (!file) {
        error = "cannot read " + path + ": it is missing or its package refused it (see --verbose)";
        return nullptr;
    }
    // Checked before readAll(), so that an oversized script is not read into memory.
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
    // The exits below restore this height, so a failed load leaves nothing on the shared Lua
    // stack.
    const int top = lua_gettop(L);
    if (!state.executeFile(code.data(), code.size(), path, 1)) {
        lua_settop(L, top);
        error = path + " failed to run: " + state.lastError();
        return nullptr;
    }
    // The reference is taken while the returned value is still on the stack; once popped, an
    // unreferenced table could be collected.
    krlb::Ref settings = krlb::Ref::fromStack(L, -1);
    lua_settop(L, top);
    if (!settings.isTable()) {
        error = path + " must return a table";
        return nullptr;
    }
    // The two functions are looked up through protected calls because the script may have given
    // its table an __index metamethod that raises an error.
    settings.push(L);
    // Each nil after an error, which is reported.
    (void)krlb::protectedGetField(L, -1, "place");
    krlb::Function placeFunction = krlb::Function::fromStack(L, -1);
    lua_pop(L, 1);
    (void)krlb::protectedGetField(L, -1, "place_sprites");
    krlb::Function placeSpritesFunction = krlb::Function::fromStack(L, -1);
    lua_settop(L, top);
    // One of the two is enough. If both are given, update() uses 'place_sprites'.
    if (!placeFunction && !placeSpritesFunction) {
        error = path + " must give a function 'place_sprites' or 'place'";
        return nullptr;
    }
    std::unique_ptr<DemoScene> scene(new DemoScene(engine, std::move(settings), std::move(placeFunction)));
    // Both members are set before build(), which already runs the first update and so may call the
    // script and report its errors.
    scene->m_place_sprites = std::move(placeSpritesFunction);
    scene->m_error_sink = std::move(errors);
    if (!scene->build(error, maxSprites)) {
        return nullptr;
    }
    return scene;
}

DemoScene::DemoScene(engine::Engine& engine, krlb::Ref settings, krlb::Function place)
    : m_engine(engine), m_settings(std::move(settings)), m_place(std::move(place)) {}

DemoScene::~DemoScene() {
    // The frame callback captures this, so it must not outlive the scene.
    m_engine.removeCallbacks(this);
}

bool DemoScene::build(std::string& error, int maxSprites) {
    int count = 0;
    float width = 0.0F;
    float height = 0.0F;
    // The upper bound keeps a script from asking for more sprites than the caller allows. Zero is
    // valid and gives a scene of fixed parts alone.
    if (!m_settings.get(count, "sprite_count") || count < 0 || count > maxSprites) {
        error = "demo: 'sprite_count' must be a number from 0 to " + std::to_string(maxSprites);
        return false;
    }
    // The negated comparisons refuse NaN along with zero and negative sizes.
    if (!m_settings.get(width, "world_width") || !m_settings.get(height, "world_height") || !(width > 0.0F) ||
        !(height > 0.0F)) {
        error = "demo: 'world_width' and 'world_height' must be positive numbers";
        return false;
    }
    if (!m_settings.get(m_title, "title")) {
        m_title = "demo";
    }
    // The one table that place() hands to the script for every sprite.
    m_sprite_state = krlb::Ref(m_settings.state());
    // This order is shared by the value arrays in update(), fillSpriteValues() and
    // applySpriteValues(), where index 3 is the size. A change here has to be made in all of them.
    const char* const names[] = {"x", "y", "z", "size", "r", "g", "b", "a"};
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
    // Depths given by the script, for parts and sprites alike, need to lie within these planes to
    // be drawn.
    camera->setClippingPlanes({-100.0F, 100.0F});
    camera->setClearColorOn(true);
    camera->setClearColor(backdrop());
    camera->setClearDepthOn(true);
    camera->setScene(scene);
    // Done before the callback is registered, so a malformed part ends the build with no frame
    // work pending.
    if (!buildParts(*scene, width, height, error)) {
        return false;
    }

    for (int i = 0; i < count; ++i) {
        m_sprites.push_back(engine::ActorBase::spawn(scene, std::make_unique<engine::SpriteActor>()));
    }
    if (m_place_sprites) {
        // Needs the sprites to exist already, as it copies their starting values into the array.
        fillSpriteValues();
    }
    // A positive m_time_step replaces the measured frame time, which makes the script's clock
    // independent of the frame rate.
    m_engine.addPostInputCallback(
        this,
        [this](engine::Engine&, float dt) {
            update(m_time_step > 0.0 ? m_time_step : static_cast<double>(dt));
        },
        1000);
    // Places the sprites for time 0, so the first frame does not show them at their spawn
    // defaults.
    update(0.0);
    return true;
}

// `error` must be empty on entry: readPart() answers false for a missing part as well as a
// malformed one, and the checks below tell them apart by whether `error` holds text.
bool DemoScene::buildParts(engine::ActorBase& scene, float width, float height, std::string& error) {
    lua_State* const L = m_settings.state();
    const int top = lua_gettop(L);
    m_settings.push(L);
    pushRawField(L, "sky");
    if (!lua_isnil(L, -1)) {
        // The scale halves the world size because the plane is 2 units wide: a world 480 wide
        // gives 240, so the sky runs from -240 to 240.
        engine::ActorDescription description;
        description.label = "sky";
        description.mesh = "builtin://skyplane_mesh";
        description.material = engine::Material::builtinURI(engine::Material::DefaultSkyPlane).getURI();
        // The plane's mesh spans -1 to 1.
        description.scale = Vector3<float>(width / 2.0F, height / 2.0F, 1.0F);
        bool valid = lua_istable(L, -1);
        if (valid) {
            pushRawField(L, "texture");
            // Testing for LUA_TSTRING keeps numbers out, which lua_tostring would otherwise
            // convert to text.
            valid = lua_isnil(L, -1) || lua_type(L, -1) == LUA_TSTRING;
            if (lua_type(L, -1) == LUA_TSTRING) {
                description.texture = lua_tostring(L, -1);
            }
            lua_pop(L, 1);
            pushRawField(L, "color");
            // The colour is not read once the texture has failed. Three components are wanted
            // here, and readColour() sets alpha to 1.
            valid = valid && (lua_isnil(L, -1) || readColour(L, 3, description.color));
            lua_pop(L, 1);
        }
        if (!valid) {
            lua_settop(L, top);
            error = "demo: 'sky' must be {texture = URI, color = {r, g, b}}";
            return false;
        }
        m_sky = engine::ActorBase::spawn(&scene, std::make_unique<engine::SkyPlaneActor>(), description);
    }
    lua_settop(L, top);

    PartDescription part;
    // Triangles of x, y, r, g, b vertices, drawn opaque in their vertex colours.
    if (readPart(m_settings, "hills", "vertices", 15, 5, nullptr, false, part, error)) {
        std::vector<float> vertices;
        // Each 5 numbers become 7 floats: x, y, r, g, b turns into x, y, 0, r, g, b, 1. A triangle
        // of 15 numbers therefore needs 15 / 5 * 7 = 21 floats.
        vertices.reserve(part.numbers.size() / 5 * 7);
        for (std::size_t i = 0; i < part.numbers.size(); i += 5) {
            const float* const v = &part.numbers[i];
            vertices.insert(vertices.end(),
                            {v[0], v[1], 0.0F, std::clamp(v[2], 0.0F, 1.0F), std::clamp(v[3], 0.0F, 1.0F),
                             std::clamp(v[4], 0.0F, 1.0F), 1.0F});
        }
        m_hills =
            spawnPart(scene, "hills",
                      makeMesh(engine::MeshResource::TriangleList,
                               engine::VertexDescription::predefinedVertexColor(), std::move(vertices), 7),
                      engine::Material::DefaultOpaque, part);
    }
    // A scene without hills goes on; hills that are malformed stop the build.
    if (!error.empty()) {
        return false;
    }
    // Segments of two x, y ends, and points of one x, y, in one colour each; the pixel extent goes to
    // the material's constant.
    struct FlatPart {
        const char* name;
        const char* array;
        std::size_t stride;
        const char* extent;
        std::uint32_t primitive;
        engine::Material::Builtin material;
        const char* constant;
        engine::ActorBase** actor;
    };
    // The strides are numbers an item: a rail has two ends of x and y, so 4, and a star one point,
    // so 2. Both have 2 numbers a vertex, which is what readPart() is given below.
    const FlatPart flatParts[] = {
        {"rails", "segments", 4, "width", engine::MeshResource::LineList, engine::Material::DefaultLines,
         "width", &m_rails},
        {"stars", "points", 2, "size", engine::MeshResource::PointList, engine::Material::DefaultPointSprites,
         "point_size", &m_stars},
    };
    for (const FlatPart& flat : flatParts) {
        if (readPart(m_settings, flat.name, flat.array, flat.stride, 2, flat.extent, true, part, error)) {
            std::vector<float> vertices;
            // Each x, y pair gains a z of 0, so a rail segment of 4 numbers becomes 6 floats.
            vertices.reserve(part.numbers.size() / 2 * 3);
            for (std::size_t i = 0; i < part.numbers.size(); i += 2) {
                vertices.insert(vertices.end(), {part.numbers[i], part.numbers[i + 1], 0.0F});
            }
            *flat.actor = spawnPart(scene, flat.name,
                                    makeMesh(flat.primitive, engine::VertexDescription::predefinedVertex(),
                                             std::move(vertices), 3),
                                    flat.material, part);
            if (*flat.actor != nullptr) {
                (*flat.actor)->getMaterialBinding()->setNamedConstant(flat.constant, part.extent);
                // A fixed-function point sprite is a texture spread over the point and draws nothing
                // without one; white leaves the part's colour as it is on either renderer.
                if (flat.primitive == engine::MeshResource::PointList) {
                    (*flat.actor)->setTexture(engine::whiteTextureURI());
                }
            }
        }
        // Tested inside the loop, because the next readPart() could succeed and hide this part's
        // error.
        if (!error.empty()) {
            return false;
        }
    }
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
            // Once one component fails, `numbers` stays false and the ones after it are skipped:
            // {1, "x", 0} leaves the colour black, not partly red.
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
void DemoScene::update(double dt) {
    // Time stands still as well, since m_time is not advanced after a stop.
    if (m_script_stopped) {
        return;
    }
    m_time += dt;
    // Cleared each frame, so an error that persists is reported again in the next one.
    m_frame_errors.clear();
    // Without a limiter there is no stop to detect, and a failed call is treated as an ordinary
    // script error.
    const engine::lua::ScriptLimiter* const limiter = engine::lua::ScriptLimiter::of(m_sprite_state.state());
    // A stop ends the frame at once, so the count taken at its start tells every stop apart.
    const std::uint64_t stops = limiter != nullptr ? limiter->budgetStops() : 0;
    if (m_place_sprites) {
        // After an ordinary error the array is not applied, so the sprites stay put for this
        // frame, and the script is called again in the next.
        if (placeSprites()) {
            applySpriteValues();
        } else if (limiter != nullptr && limiter->budgetStops() != stops) {
            m_script_stopped = true;
            dbg::print("DemoScene::update - WARNING - the demo script was stopped; the scene stays as it is");
        }
        reportFrameErrors();
        return;
    }
    for (std::size_t i = 0; i < m_sprites.size(); ++i) {
        // An ordinary error costs this sprite its move and the loop goes on to the next; a budget
        // stop ends the loop, since the remaining calls could each use up a budget too.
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
        // Starts from the sprite's present state, so a field that is not read writes back what was
        // there. The size has no such start value: its 0 is a placeholder, and read[3] decides
        // whether setSize() is called.
        float values[] = {location.x, location.y, location.z, 0.0F, color.r, color.g, color.b, color.a};
        bool read[std::size(values)] = {};
        (void)m_sprite_state.getNumbers(m_keys, values, read);
        sprite->setLocation({values[0], values[1], values[2]});
        if (read[3]) {
            sprite->setSize({values[3], values[3]});
        }
        // Alpha alone is clamped; red, green and blue are passed on as the script wrote them.
        sprite->setColor({values[4], values[5], values[6], std::clamp(values[7], 0.0F, 1.0F)});
    }
    reportFrameErrors();
}

void DemoScene::reportFrameErrors() {
    for (const std::string& message : m_frame_errors) {
        // Printed through "%s" so that a percent sign in a script's message is not taken as a
        // format.
        dbg::print("%s", message.c_str());
        if (m_error_sink) {
            m_error_sink(message);
        }
    }
}

// The array starts as the sprites are; after that only the script writes it.
void DemoScene::fillSpriteValues() {
    // The array is flat, with the fields of one sprite after those of another, counted from 1 as
    // in Lua. Sprite i's field k is at i * kSpriteFields + k + 1, so with the eight fields listed
    // here the size of sprite 2 is at 2 * 8 + 3 + 1 = 20.
    lua_State* const L = m_settings.state();
    m_sprite_values = krlb::Ref(L);
    const int top = lua_gettop(L);
    m_sprite_values.push(L);
    for (std::size_t i = 0; i < m_sprites.size(); ++i) {
        const engine::SpriteActor* const sprite = m_sprites[i];
        const Vector3<float> location = sprite->getLocation();
        const Color<float> color = sprite->getColor();
        // One size serves for width and height, so x stands for both.
        const float values[kSpriteFields] = {location.x, location.y, location.z, sprite->getSize().x,
                                             color.r,    color.g,    color.b,    color.a};
        for (std::size_t k = 0; k < kSpriteFields; ++k) {
            lua_pushnumber(L, static_cast<lua_Number>(values[k]));
            lua_rawseti(L, -2, static_cast<int>(i * kSpriteFields + k + 1));
        }
    }
    lua_settop(L, top);
}

bool DemoScene::placeSprites() {
    lua_State* const L = m_sprite_values.state();
    // The reference has no state until fillSpriteValues() has made the array.
    if (L == nullptr) {
        return false;
    }
    const int top = lua_gettop(L);
    // The function goes first, then its three arguments: the array, the number of sprites and the
    // time. The script answers by writing into the array, so no results are asked for.
    m_place_sprites.push(L);
    m_sprite_values.push(L);
    lua_pushinteger(L, static_cast<lua_Integer>(m_sprites.size()));
    lua_pushnumber(L, m_time);
    if (krlb::protectedCall(L, 3, 0, 0) == 0) {
        return true;
    }
    ++m_script_errors;
    // The message is built before the stack is cut back, because the error value is still on it.
    m_frame_errors.push_back(krlb::formatError(L));
    lua_settop(L, top);
    return false;
}

// Raw reads run no script code, whatever the script made of the array; a slot that holds no number
// keeps the sprite's value.
void DemoScene::applySpriteValues() {
    lua_State* const L = m_sprite_values.state();
    const int top = lua_gettop(L);
    m_sprite_values.push(L);
    // Checked because the raw reads below need a real table.
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return;
    }
    for (std::size_t i = 0; i < m_sprites.size(); ++i) {
        engine::SpriteActor* const sprite = m_sprites[i];
        const Vector3<float> location = sprite->getLocation();
        const Color<float> color = sprite->getColor();
        // Slots without a number leave these present values standing. The size's 0 is a
        // placeholder that is used once `sized` says slot 3 was read.
        float values[kSpriteFields] = {location.x, location.y, location.z, 0.0F,
                                       color.r,    color.g,    color.b,    color.a};
        bool sized = false;
        for (std::size_t k = 0; k < kSpriteFields; ++k) {
            // The same slot formula as in fillSpriteValues(): sprite 1 starts at 1 * 8 + 0 + 1 =
            // 9.
            lua_rawgeti(L, -1, static_cast<int>(i * kSpriteFields + k + 1));
            if (lua_type(L, -1) == LUA_TNUMBER) {
                values[k] = static_cast<float>(lua_tonumber(L, -1));
                sized = sized || k == 3;
            }
            lua_pop(L, 1);
        }
        sprite->setLocation({values[0], values[1], values[2]});
        if (sized) {
            // Sprites are square here, since the script has one number for the size.
            sprite->setSize({values[3], values[3]});
        }
        sprite->setColor({values[4], values[5], values[6], std::clamp(values[7], 0.0F, 1.0F)});
    }
    lua_settop(L, top);
}

bool DemoScene::place(int index) {
    lua_State* const L = m_sprite_state.state();
    const int top = lua_gettop(L);
    m_place.push(L);
    m_sprite_state.push(L);
    // The table is shared by every call: what the previous sprite wrote goes, so that a field this
    // call leaves out reads as missing and the sprite keeps its own last value. Raw writes run no
    // script code.
    if (lua_istable(L, -1)) {
        // Each round pushes the key and a nil above the table, which puts the table at -3;
        // lua_rawset takes both off, leaving it on top for the next key.
        for (const krlb::Key& key : m_keys) {
            // A key that holds no value in this Lua state is passed over rather than pushed.
            if (key.value().state() == L) {
                key.value().push(L);
                lua_pushnil(L);
                lua_rawset(L, -3);
            }
        }
    }
    // Sprites are numbered from 0 for the script, unlike the slots of the 'place_sprites' array.
    // The arguments are the shared table, this index and the time.
    lua_pushinteger(L, index);
    lua_pushnumber(L, m_time);
    if (krlb::protectedCall(L, 3, 0, 0) == 0) {
        return true;
    }
    // Counts each failed call, while the list below keeps equal messages once: 100 sprites that
    // raise the same error add 100 here and one line to the frame's report.
    ++m_script_errors;
    const std::string message = krlb::formatError(L);
    lua_settop(L, top);
    if (std::find(m_frame_errors.begin(), m_frame_errors.end(), message) == m_frame_errors.end()) {
        m_frame_errors.push_back(message);
    }
    return false;
}

}  // namespace shell
