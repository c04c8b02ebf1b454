#pragma once
// The camera pixel tests' engine with a VM beside it in which the value types, geometry and every
// entity binding are bound, and a world under the engine's root that scripts see as "world".
// Scripts also get frame() (the engine's frame after 0.05 s, which steps the world and frees what
// was destroyed) and, where the resource classes are not bound by anyone else, stand-ins for them
// (Resource, TextureResource, Material, MeshResource, RenderTarget, MaterialBinding) without
// members, so that resources reach scripts as values.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/World.h"
#include "engine/lua/GeometryBindings.h"
#include "engine/lua/ValueTypeBindings.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resource.h"
#include "engine/resources/TextureResource.h"
#include "krlb/Krlb.h"
#include "tests/engine/hydra/CameraPixelsFixture.h"

namespace kr::test {

class ScriptedCameraWorldTest : public CameraPixelsTest {
protected:
    void SetUp() override {
        // LuaJIT takes its memory from the low address space, which the GL driver fills: the VM first.
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        CameraPixelsTest::SetUp();
        if (!context) {
            return;
        }
        s_self = this;
        s_bindingErrors.clear();
        s_scriptErrors.clear();
        m_saved_binding = krlb::bindingErrorCallback;
        m_saved_script = krlb::scriptErrorCallback;
        krlb::bindingErrorCallback = [](const char* text) { s_bindingErrors.emplace_back(text); };
        krlb::scriptErrorCallback = [](const char* text) { s_scriptErrors.emplace_back(text); };
        luaL_openlibs(L);
        engine::lua::registerValueTypeBindings(L);
        engine::lua::registerGeometryBindings(L);
        bindResourceStandIns(L);
        engine::hydra::registerBindings(L);
        world = addWorld();
        ASSERT_NE(world, nullptr);
        krlb::push(L, world);
        lua_setglobal(L, "world");
        lua_register(L, "frame", &scriptFrame);
    }

    void TearDown() override {
        if (L != nullptr) {
            lua_close(L);
            L = nullptr;
        }
        if (s_self != nullptr) {
            krlb::bindingErrorCallback = m_saved_binding;
            krlb::scriptErrorCallback = m_saved_script;
        }
        s_self = nullptr;
        CameraPixelsTest::TearDown();
    }

    static void bindResourceStandIns(lua_State* L) {
        if (!krlb::isBound<engine::Resource>(L)) {
            (void)krlb::ClassBinder<engine::Resource>(L, "Resource");
        }
        if (!krlb::isBound<engine::TextureResource>(L)) {
            (void)krlb::ClassBinder<engine::TextureResource>(L, "TextureResource");
        }
        if (!krlb::isBound<engine::Material>(L)) {
            (void)krlb::ClassBinder<engine::Material>(L, "Material");
        }
        if (!krlb::isBound<engine::MeshResource>(L)) {
            (void)krlb::ClassBinder<engine::MeshResource>(L, "MeshResource");
        }
        if (!krlb::isBound<engine::RenderTarget>(L)) {
            (void)krlb::ClassBinder<engine::RenderTarget>(L, "RenderTarget");
        }
        if (!krlb::isBound<engine::MaterialBinding>(L)) {
            (void)krlb::ClassBinder<engine::MaterialBinding>(L, "MaterialBinding");
        }
    }

    // Runs `code`; the error text, or empty on success.
    std::string run(const std::string& code) {
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            error = lua_isstring(L, -1) != 0 ? lua_tostring(L, -1) : "<non-string error>";
        }
        lua_settop(L, top);
        return error;
    }

    // Each chunk run against the text its one result must convert to with tostring.
    void expectResults(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [code, expected] : cases) {
            const int top = lua_gettop(L);
            const std::string chunk = "return tostring((function() " + code + " end)())";
            if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
                ADD_FAILURE() << "script failed: " << code << "\n  " << lua_tostring(L, -1);
            } else {
                EXPECT_EQ(lua_tostring(L, -1), expected) << code;
            }
            lua_settop(L, top);
        }
    }

    lua_State* L = nullptr;
    engine::hydra::World* world = nullptr;
    static inline std::vector<std::string> s_bindingErrors;
    static inline std::vector<std::string> s_scriptErrors;

private:
    static int scriptFrame(lua_State* /*L*/) {
        s_self->frame(0.05);
        return 0;
    }

    krlb::ErrorCallback m_saved_binding = nullptr;
    krlb::ErrorCallback m_saved_script = nullptr;
    static inline ScriptedCameraWorldTest* s_self = nullptr;
};

}  // namespace kr::test
