#include "engine/lua/bindings/MaterialBindings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/core/URI.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using Properties = MaterialProperties;
using Texture = std::shared_ptr<TextureResource>;

template <auto Member>
using FieldType = std::remove_cvref_t<decltype(std::declval<Properties&>().*Member)>;

template <auto Member>
FieldType<Member> field(const Properties& properties) {
    return properties.*Member;
}
template <auto Member>
void setField(Properties& properties, FieldType<Member> value) {
    properties.*Member = std::move(value);
}

// The masks are bit masks: a script writes them as the unsigned number they read as, or as the
// signed number of the same bits (-1 for every bit).
template <auto Member>
void setMask(Properties& properties, double value) {
    properties.*Member = value < 0.0 ? static_cast<std::uint32_t>(krlb::fromNumber<std::int32_t>(value))
                                     : krlb::fromNumber<std::uint32_t>(value);
}

// ---- Material

Properties& propertiesOf(Material& material) {
    return material.properties;
}

// A table rather than two results: index 1 the new material, index 2 its properties.
krlb::Ref cloneMaterial(lua_State* L, Material& material) {
    std::shared_ptr<Material> copy = material.clone();
    lua_createtable(L, 2, 0);
    if (copy) {
        krlb::push(L, &copy->properties);
        lua_rawseti(L, -2, 2);
        krlb::push(L, std::move(copy));
        lua_rawseti(L, -2, 1);
    }
    krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return table;
}

// ---- MaterialBinding

Texture textureOn(const MaterialBinding& binding, int unit) {
    return binding.getTexture(unit);
}
void setTexture(MaterialBinding& binding, int unit, Texture texture) {
    binding.setTexture(unit, std::move(texture));
}
template <int Unit>
void loadTexture(MaterialBinding& binding, const std::string& uri) {
    binding.setTexture(Unit, Resources::instance().get<TextureResource>(URI(uri)));
}
template <int Unit>
void putTexture(MaterialBinding& binding, Texture texture) {
    binding.setTexture(Unit, std::move(texture));
}

constexpr int kI32 = 0;
constexpr int kF32 = 1;

void setNumberConstant(MaterialBinding& binding, const std::string& name, double value, int type) {
    if (type == kF32) {
        binding.setNamedConstant(name, static_cast<float>(value));
    } else if (type == kI32) {
        binding.setNamedConstant(name, krlb::fromNumber<int>(value));
    }
}
template <class V>
void setVectorConstant(MaterialBinding& binding, const std::string& name, const V& value) {
    binding.setNamedConstant(name, value);
}

void bindProperties(krlb::ClassScope<Properties>& p) {
    using P = Properties;
    p.property<&field<&P::name>, &setField<&P::name>>("name")
        .property<&field<&P::cull_faces>, &setField<&P::cull_faces>>("cull_faces")
        .property<&field<&P::z_write>, &setField<&P::z_write>>("z_write")
        .property<&field<&P::z_test>, &setField<&P::z_test>>("z_test")
        .property<&field<&P::z_depth_offset>, &setField<&P::z_depth_offset>>("z_depth_offset")
        .property<&field<&P::blend_mode>, &setField<&P::blend_mode>>("blend_mode")
        .property<&field<&P::blend_mode_operand_source>, &setField<&P::blend_mode_operand_source>>(
            "blend_mode_operand_source")
        .property<&field<&P::blend_mode_operand_destination>, &setField<&P::blend_mode_operand_destination>>(
            "blend_mode_operand_destination")
        .property<&field<&P::render_queue>, &setField<&P::render_queue>>("render_queue")
        .property<&field<&P::stencil_test>, &setField<&P::stencil_test>>("stencil_test")
        .property<&field<&P::stencil_op_fail>, &setField<&P::stencil_op_fail>>("stencil_op_fail")
        .property<&field<&P::stencil_op_depth_fail>, &setField<&P::stencil_op_depth_fail>>(
            "stencil_op_depth_fail")
        .property<&field<&P::stencil_op_pass>, &setField<&P::stencil_op_pass>>("stencil_op_pass")
        .property<&field<&P::stencil_mask>, &setMask<&P::stencil_mask>>("stencil_mask")
        .property<&field<&P::stencil_func>, &setField<&P::stencil_func>>("stencil_func")
        .property<&field<&P::stencil_func_reference>, &setField<&P::stencil_func_reference>>(
            "stencil_func_reference")
        .property<&field<&P::stencil_func_mask>, &setMask<&P::stencil_func_mask>>("stencil_func_mask");
}

void bindMaterialConstants(lua_State* L, krlb::ClassBinder<Material>& m) {
    // The preset URIs are texts, which the class table holds as plain fields.
    m.scope().table().push(L);
    if (lua_istable(L, -1)) {
        for (const Material::BuiltinEntry& entry : Material::builtinEntries()) {
            if (entry.script_name != nullptr) {
                lua_pushstring(L, entry.script_name);
                lua_pushstring(L, Material::builtinURI(entry.builtin).getURI().c_str());
                lua_rawset(L, -3);
            }
        }
    }
    lua_pop(L, 1);
    using P = Properties;
    m.constant("RenderQueue_Background", static_cast<int>(P::RenderQueue_Background))
        .constant("RenderQueue_Opaque", static_cast<int>(P::RenderQueue_Opaque))
        .constant("RenderQueue_Sky", static_cast<int>(P::RenderQueue_Sky))
        .constant("RenderQueue_TransparentStart", static_cast<int>(P::RenderQueue_TransparentStart))
        .constant("RenderQueue_Transparent", static_cast<int>(P::RenderQueue_Transparent))
        .constant("RenderQueue_Overlay", static_cast<int>(P::RenderQueue_Overlay))
        .constant("Cull_None", static_cast<int>(P::Cull_None))
        .constant("Cull_Front", static_cast<int>(P::Cull_Front))
        .constant("Cull_Back", static_cast<int>(P::Cull_Back))
        .constant("Test_Never", static_cast<int>(P::Test_Never))
        .constant("Test_Less", static_cast<int>(P::Test_Less))
        .constant("Test_Greater", static_cast<int>(P::Test_Greater))
        .constant("Test_LEqual", static_cast<int>(P::Test_LEqual))
        .constant("Test_GEqual", static_cast<int>(P::Test_GEqual))
        .constant("Test_Equal", static_cast<int>(P::Test_Equal))
        .constant("Test_NotEqual", static_cast<int>(P::Test_NotEqual))
        .constant("Test_Always", static_cast<int>(P::Test_Always))
        .constant("BlendMode_None", static_cast<int>(P::BlendMode_None))
        .constant("BlendMode_Default", static_cast<int>(P::BlendMode_Default))
        .constant("BlendMode_PremultipliedAlpha", static_cast<int>(P::BlendMode_PremultipliedAlpha))
        .constant("BlendMode_Additive", static_cast<int>(P::BlendMode_Additive))
        .constant("BlendMode_AdditivePremultipliedAlpha",
                  static_cast<int>(P::BlendMode_AdditivePremultipliedAlpha))
        .constant("BlendMode_Subtractive", static_cast<int>(P::BlendMode_Subtractive))
        .constant("BlendMode_Custom", static_cast<int>(P::BlendMode_Custom))
        .constant("BlendModeOperand_Zero", static_cast<int>(P::BlendModeOperand_Zero))
        .constant("BlendModeOperand_One", static_cast<int>(P::BlendModeOperand_One))
        .constant("BlendModeOperand_SourceColor", static_cast<int>(P::BlendModeOperand_SourceColor))
        .constant("BlendModeOperand_OneMinusSourceColor",
                  static_cast<int>(P::BlendModeOperand_OneMinusSourceColor))
        .constant("BlendModeOperand_DestColor", static_cast<int>(P::BlendModeOperand_DestColor))
        .constant("BlendModeOperand_OneMinusDestColor",
                  static_cast<int>(P::BlendModeOperand_OneMinusDestColor))
        .constant("BlendModeOperand_SourceAlpha", static_cast<int>(P::BlendModeOperand_SourceAlpha))
        .constant("BlendModeOperand_OneMinusSourceAlpha",
                  static_cast<int>(P::BlendModeOperand_OneMinusSourceAlpha))
        .constant("BlendModeOperand_DestAlpha", static_cast<int>(P::BlendModeOperand_DestAlpha))
        .constant("BlendModeOperand_OneMinusDestAlpha",
                  static_cast<int>(P::BlendModeOperand_OneMinusDestAlpha))
        .constant("StencilOp_Keep", static_cast<int>(P::StencilOp_Keep))
        .constant("StencilOp_Zero", static_cast<int>(P::StencilOp_Zero))
        .constant("StencilOp_Replace", static_cast<int>(P::StencilOp_Replace))
        .constant("StencilOp_Increment", static_cast<int>(P::StencilOp_Increment))
        .constant("StencilOp_Decrement", static_cast<int>(P::StencilOp_Decrement))
        .constant("StencilOp_Invert", static_cast<int>(P::StencilOp_Invert));
}

}  // namespace

void registerMaterialBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    using krlb::Exactly;
    using krlb::Fn;
    using krlb::Params;
    const krlb::Scope root(krlb::globals(L));
    if (!krlb::isBound<Resource>(L)) {
        (void)krlb::ClassBinder<Resource>(L, "Resource");
    }
    auto properties = krlb::defineClass<Properties>(root, "MaterialProperties");
    bindProperties(properties);

    krlb::ClassBinder<Material> material(L, "Material");
    material.method<&cloneMaterial>("clone").readOnly<&propertiesOf>("properties");
    bindMaterialConstants(L, material);

    krlb::defineClass<MaterialBinding>(root, "MaterialBinding")
        .method<&MaterialBinding::getMaterial>("getMaterial")
        .method<&setTexture>("setTexture")
        .method<&textureOn>("getTexture")
        .method("setDiffuseTexture",
                krlb::overloads<Fn<&loadTexture<0>, Params<MaterialBinding&, Exactly<std::string>>>,
                                Fn<&putTexture<0>>>)
        .method("setDiffuseAlphaTexture",
                krlb::overloads<Fn<&loadTexture<1>, Params<MaterialBinding&, Exactly<std::string>>>,
                                Fn<&putTexture<1>>>)
        .method("setNamedConstant",
                krlb::overloads<
                    Fn<&setNumberConstant, Params<MaterialBinding&, Exactly<std::string>, double, double>>,
                    Fn<&setVectorConstant<Color<float>>,
                       Params<MaterialBinding&, Exactly<std::string>, const Color<float>&>>,
                    Fn<&setVectorConstant<Vector2<float>>,
                       Params<MaterialBinding&, Exactly<std::string>, const Vector2<float>&>>,
                    Fn<&setVectorConstant<Vector3<float>>,
                       Params<MaterialBinding&, Exactly<std::string>, const Vector3<float>&>>>)
        .constant("i32", kI32)
        .constant("f32", kF32);
}

}  // namespace engine::lua
