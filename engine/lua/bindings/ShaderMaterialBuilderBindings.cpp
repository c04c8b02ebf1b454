#include "engine/lua/bindings/ShaderMaterialBuilderBindings.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/lua/bindings/TableReader.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialBuilder.h"
#include "engine/renderer/ShaderMaterialBuilder.h"
#include "engine/resources/GPUProgramResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using Builder = ShaderMaterialBuilder;
using Text = krlb::Exactly<std::string>;

// Whatever follows the class table is ignored.
int makeBuilder(lua_State* L) {
    krlb::push(L, std::unique_ptr<Builder>(std::make_unique<OpenGLShaderMaterialBuilder>()));
    return 1;
}

std::shared_ptr<Material> commit(Builder& builder) {
    return builder.commit();
}

// The builder hands out a view of its material's render state, which commit gives away; scripts
// get a copy, so that no script value outlives what it views.
std::unique_ptr<MaterialProperties> copied(const MaterialProperties* properties) {
    if (properties == nullptr) {
        return nullptr;
    }
    return std::make_unique<MaterialProperties>(*properties);
}
std::unique_ptr<MaterialProperties> copyProperties(Builder& builder, const MaterialProperties& properties) {
    return copied(builder.copyFrom(properties));
}
std::unique_ptr<MaterialProperties> copyMaterial(Builder& builder,
                                                 const std::shared_ptr<Material>& material) {
    return copied(builder.copyFrom(material));
}
std::unique_ptr<MaterialProperties> copyMaterialAt(Builder& builder, const std::string& uri) {
    const std::shared_ptr<Material> material = Resources::instance().get<Material>(URI(uri));
    return material ? copyMaterial(builder, material) : nullptr;
}

// Truncated toward zero; NaN and what no int holds select nothing.
bool truncated(float value, std::int32_t& result) {
    if (!(value > -2147483648.0F && value < 2147483648.0F)) {
        return false;
    }
    result = static_cast<std::int32_t>(value);
    return true;
}

// The selector is MaterialBinding's: 0 an int constant, 1 a float one; anything else adds nothing.
void addNumber(Builder& builder, const std::string& name, float value, float selector) {
    std::int32_t kind = -1;
    if (!truncated(selector, kind)) {
        return;
    }
    if (kind == 1) {
        builder.addNamedConstant(name.c_str(), value);
    } else if (kind == 0) {
        std::int32_t integer = 0;
        if (truncated(value, integer)) {
            builder.addNamedConstant(name.c_str(), static_cast<int>(integer));
        }
    }
}
void addColor(Builder& builder, const std::string& name, const Color<float>& value) {
    builder.addNamedConstant(name.c_str(), value);
}
void addVector2(Builder& builder, const std::string& name, const Vector2<float>& value) {
    builder.addNamedConstant(name.c_str(), value);
}
void addVector3(Builder& builder, const std::string& name, const Vector3<float>& value) {
    builder.addNamedConstant(name.c_str(), value);
}
void addArray(Builder& builder, const std::string& name) {
    builder.addNamedConstant(name.c_str(), ShaderConstantArray{});
}

// Raw reads of entries 1, 2, ... up to the first nil; entries that are no strings are skipped.
std::vector<std::string> defines(lua_State* L, int index) {
    std::vector<std::string> result;
    if (lua_type(L, index) != LUA_TTABLE) {
        return result;
    }
    lua_getfield(L, index, "compile_defines");
    if (lua_type(L, -1) == LUA_TTABLE) {
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            if (lua_type(L, -1) == LUA_TSTRING) {
                result.emplace_back(lua_tostring(L, -1));
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return result;
}

ShaderRequest shaderRequest(lua_State* L, int index) {
    const TableReader table(L, index);
    ShaderRequest request;
    request.entry_point = table.string("main").value_or("");
    request.flag = table.boolean("verbose").value_or(false) ? 1 : 0;
    request.defines = defines(L, index);
    return request;
}

// Options that are no tables read as empty ones.
std::shared_ptr<GPUProgramResource> loadProgram(lua_State* L, Builder& builder, const std::string& vertex,
                                                const krlb::Ref& /*vertexOptions*/,
                                                const std::string& fragment,
                                                const krlb::Ref& /*fragmentOptions*/,
                                                const krlb::Ref& /*programOptions*/) {
    const ShaderRequest vertexRequest = shaderRequest(L, 3);
    const ShaderRequest fragmentRequest = shaderRequest(L, 5);
    const bool verbose = TableReader(L, 6).boolean("verbose").value_or(false);
    return builder.loadGPUProgram(URI(vertex), vertexRequest, URI(fragment), fragmentRequest, verbose);
}

// A pass number that is negative, NaN or beyond the passes binds nothing.
void bindProgram(lua_State* L, Builder& builder, const std::shared_ptr<GPUProgramResource>& program,
                 float pass, const krlb::Ref& /*options*/) {
    std::int32_t number = 0;
    if (!program || !truncated(pass, number) || number < 1) {
        return;
    }
    const TableReader table(L, 4);
    ShaderProgramBindOptions options;
    if (const std::optional<std::string> layout = table.string("vertex_description")) {
        options.vertex_layout = VertexDescription::fromString(*layout);
    }
    options.is_default = table.boolean("is_default").value_or(false);
    (void)builder.bindGPUProgram(program, static_cast<unsigned>(number), options);
}

}  // namespace

void registerShaderMaterialBuilderBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    using krlb::Fn;
    using krlb::Params;
    using Holder = std::shared_ptr<Material>;
    krlb::defineClass<Builder>(krlb::Scope(krlb::globals(L)), "ShaderMaterialBuilder")
        .constructor(&makeBuilder)
        .method<&commit>("commit")
        .method("copyFrom", krlb::overloads<Fn<&copyProperties, Params<Builder&, const MaterialProperties&>>,
                                            Fn<&copyMaterial, Params<Builder&, Holder>>,
                                            Fn<&copyMaterialAt, Params<Builder&, Text>>>)
        .method("addNamedConstant",
                krlb::overloads<Fn<&addNumber, Params<Builder&, Text, float, float>>,
                                Fn<&addColor, Params<Builder&, Text, const Color<float>&>>,
                                Fn<&addVector2, Params<Builder&, Text, const Vector2<float>&>>,
                                Fn<&addVector3, Params<Builder&, Text, const Vector3<float>&>>>)
        .method<&addArray, Params<Builder&, Text>>("addNamedConstantV4fArray")
        .method<&Builder::clearNamedConstants>("clearNamedConstants")
        .method<&Builder::addRenderPass>("addRenderPass")
        .method<&Builder::clearRenderPasses>("clearRenderPasses")
        .method<&loadProgram, Params<lua_State*, Builder&, Text, krlb::Ref, Text, krlb::Ref, krlb::Ref>>(
            "loadGPUProgram")
        .method<&bindProgram>("bindGPUProgram");
}

}  // namespace engine::lua
