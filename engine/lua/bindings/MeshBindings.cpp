#include "engine/lua/bindings/MeshBindings.h"

#include <cstdint>
#include <string>

#include "engine/lua/bindings/TypedLoad.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/DynamicMeshVertex.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/VertexDescription.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

// A text constant of the class table `scope` binds.
void textConstant(const krlb::Scope& scope, const char* name, const std::string& text) {
    lua_State* const L = scope.state();
    scope.beginConstant(name);
    lua_pushlstring(L, text.data(), text.size());
    scope.endConstant();
}

// Predefined layouts are process-wide: borrowed, and const so that no script changes them for
// every mesh.
template <const VertexDescription& (*Get)()>
void layoutConstant(const krlb::Scope& scope, const char* name) {
    scope.beginConstant(name);
    krlb::push(scope.state(), &Get());
    scope.endConstant();
}

VertexDescription parseLayout(const std::string& text) {
    return VertexDescription::fromString(text);
}

DynamicMeshVertex makeVertex() {
    return DynamicMeshVertex();
}
DynamicMeshVertex makeVertexFrom(const Vector3<float>& location, const Vector3<float>& normal,
                                 const Color<float>& color, const Vector2<float>& texCoords) {
    return DynamicMeshVertex(location, normal, color, texCoords);
}

Vector3<float> location(const DynamicMeshVertex& v) {
    return v.location;
}
void setLocation(DynamicMeshVertex& v, const Vector3<float>& value) {
    v.location = value;
}
Vector3<float> normal(const DynamicMeshVertex& v) {
    return v.normal;
}
void setNormal(DynamicMeshVertex& v, const Vector3<float>& value) {
    v.normal = value;
}
Color<float> color(const DynamicMeshVertex& v) {
    return v.color;
}
void setColor(DynamicMeshVertex& v, const Color<float>& value) {
    v.color = value;
}
Vector2<float> texCoords(const DynamicMeshVertex& v) {
    return v.tex_coords;
}
void setTexCoords(DynamicMeshVertex& v, const Vector2<float>& value) {
    v.tex_coords = value;
}

// Counts truncate toward zero; a negative or NaN one gives no vertices rather than wrapping round.
std::uint32_t count(float value) {
    return value >= 1.0F && value < 4294967296.0F ? static_cast<std::uint32_t>(value) : 0U;
}
void reset(DynamicMeshResource& mesh, const VertexDescription& description, float primitiveType,
           float maxVertices) {
    mesh.reset(description, count(primitiveType), count(maxVertices));
}

}  // namespace

void registerMeshBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    krlb::ClassBinder<MeshResource> mesh(L, "MeshResource");
    textConstant(mesh.scope(), "builtin_cube", MeshResource::builtinCube().getURI());

    auto layout = krlb::defineClass<VertexDescription>(root, "VertexDescription");
    layout.scope().defStatic("fromString", krlb::wrap<&parseLayout, krlb::Params<std::string>>);
    layoutConstant<&VertexDescription::predefinedVertex>(layout.scope(), "Vertex");
    layoutConstant<&VertexDescription::predefinedVertexColor>(layout.scope(), "VertexColor");
    layoutConstant<&VertexDescription::predefinedVertexTexCoords>(layout.scope(), "VertexTexCoords");

    using krlb::Factory;
    krlb::defineClass<DynamicMeshVertex>(root, "DynamicMeshVertex")
        .constructor(krlb::overloads<Factory<&makeVertex>,
                                     Factory<&makeVertexFrom, const Vector3<float>&, const Vector3<float>&,
                                             const Color<float>&, const Vector2<float>&>>)
        .property<&location, &setLocation>("location")
        .property<&normal, &setNormal>("normal")
        .property<&color, &setColor>("color")
        .property<&texCoords, &setTexCoords>("tex_coords")
        .property<&DynamicMeshVertex::point_size>("point_size");

    krlb::ClassBinder<DynamicMeshResource> dynamic(L, "DynamicMeshResource");
    dynamic.defStatic("load", typedLoad<DynamicMeshResource>)
        .method<&reset>("reset")
        .method<&DynamicMeshResource::addVertex>("add")
        .method<&DynamicMeshResource::clear>("clear")
        .method<&DynamicMeshResource::flush>("flush")
        .method<&DynamicMeshResource::getPrimitiveType>("getPrimitiveType")
        .method<&DynamicMeshResource::getMaxVertices>("getMaxVertices")
        .constant("LineStrip", 0)
        .constant("LineLoop", 1)
        .constant("LineList", 2)
        .constant("TriangleStrip", 3)
        .constant("TriangleFan", 4)
        .constant("TriangleList", 5)
        .constant("PointList", 6);
    textConstant(dynamic.scope(), "load_uri", DynamicMeshResource::builtinURI().getURI());
}

}  // namespace engine::lua
