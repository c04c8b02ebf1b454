#include "engine/lua/GeometryBindings.h"

#include <string>

#include "engine/core/Strings.h"
#include "engine/lua/ValueTypeBindingHelpers.h"
#include "engine/math/AABB.h"
#include "engine/math/Box.h"
#include "engine/math/OBB2D.h"
#include "engine/math/Plane.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "krlb/ClassBinder.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using V2f = Vector2<float>;
using V3f = Vector3<float>;

const std::string& boxText(float l, float b, float r, float t, float w, float h) {
    return strings::format("Box{ l=%f, b=%f, r=%f, t=%f, w=%f, h=%f }", static_cast<double>(l),
                           static_cast<double>(b), static_cast<double>(r), static_cast<double>(t),
                           static_cast<double>(w), static_cast<double>(h));
}

// Fields in the order scripts expect them: x, y, x2, y2, center_x, center_y, w, h.
krlb::Ref rectangleTable(lua_State* L, float l, float b, float r, float t, const V2f& center, float w,
                         float h) {
    krlb::Ref table(L);
    table.set("x", l);
    table.set("y", b);
    table.set("x2", r);
    table.set("y2", t);
    table.set("center_x", center.x);
    table.set("center_y", center.y);
    table.set("w", w);
    table.set("h", h);
    return table;
}

// ---- Ray: the direction is kept normalized

Ray makeRay(const V3f& origin, const V3f& direction) {
    return {origin, direction.normalized()};
}
void setRayDirection(Ray& ray, const V3f& direction) {
    ray.direction = direction.normalized();
}
V3f rayPoint(const Ray& ray, float t) {
    return ray.getPoint(t);
}

int rayIntersects(lua_State* L) {
    const Ray& ray = krlb::check<const Ray&>(L, 1);
    const Plane& plane = krlb::check<const Plane&>(L, 2);
    const auto [hit, distance] = ray.intersects(plane);
    lua_createtable(L, 2, 0);
    lua_pushboolean(L, hit ? 1 : 0);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, static_cast<lua_Number>(distance));
    lua_rawseti(L, -2, 2);
    return 1;
}

// ---- Box

const std::string& boxToString(const Box& b) {
    return boxText(b.left(), b.bottom(), b.right(), b.top(), b.width(), b.height());
}
krlb::Ref boxToLua(lua_State* L, const Box& b) {
    return rectangleTable(L, b.left(), b.bottom(), b.right(), b.top(), b.center, b.width(), b.height());
}
V2f boxSize(const Box& b) {
    return b.size;
}
void setBoxSize(Box& b, const V2f& size) {
    b.size = size;
}
V2f boxCenter(const Box& b) {
    return b.center;
}
void setBoxCenter(Box& b, const V2f& center) {
    b.center = center;
}

// ---- AABB

const std::string& aabbToString(const AABB& a) {
    return boxText(a.bl.x, a.bl.y, a.tr.x, a.tr.y, a.size.x, a.size.y);
}
krlb::Ref aabbToLua(lua_State* L, const AABB& a) {
    return rectangleTable(L, a.bl.x, a.bl.y, a.tr.x, a.tr.y, a.center, a.size.x, a.size.y);
}

// Collides with a Box or another AABB.
int aabbCollides(lua_State* L) {
    if (!krlb::is<const AABB&>(L, 1)) {
        krlb::argumentError(L, 1, "engine::AABB const*");
    }
    const AABB& self = krlb::check<const AABB&>(L, 1);
    bool collides = false;
    if (krlb::is<const Box&>(L, 2)) {
        collides = self.collides(krlb::check<const Box&>(L, 2));
    } else if (krlb::is<const AABB&>(L, 2)) {
        collides = self.collides(krlb::check<const AABB&>(L, 2));
    } else {
        krlb::argumentError(L, 2, "engine::AABB");
    }
    lua_pushboolean(L, collides ? 1 : 0);
    return 1;
}

void bindPlane(const krlb::Scope& root) {
    krlb::defineClass<Plane>(root, "Plane")
        .constructor<V3f, V3f>()
        .method<&Plane::getDistance>("getDistance")
        .method<&Plane::normalize>("normalize");
}

void bindRay(const krlb::Scope& root) {
    krlb::defineClass<Ray>(root, "Ray")
        .constructor(krlb::factory<&makeRay, V3f, V3f>)
        .readOnly<&Ray::origin>("origin")
        .setter("origin", krlb::memberSetter<&Ray::origin>)
        .readOnly<&Ray::direction>("direction")
        .setter("direction", krlb::wrap<&setRayDirection>)
        .method<&rayPoint>("getPoint")
        .method("intersects", &rayIntersects);
}

void bindBox(const krlb::Scope& root) {
    krlb::defineClass<Box>(root, "Box")
        .constructor<V2f, V2f>()
        .method<&boxToString>("__tostring")
        .readOnly<&Box::left>("left")
        .readOnly<&Box::right>("right")
        .readOnly<&Box::top>("top")
        .readOnly<&Box::bottom>("bottom")
        .readOnly<&Box::width>("width")
        .readOnly<&Box::height>("height")
        .method<&Box::collides>("collides")
        .method<&Box::hitTest>("hitTest")
        .method<&boxToLua>("toLua")
        .property<&boxSize, &setBoxSize>("size")
        .property<&boxCenter, &setBoxCenter>("center");
}

void bindAABB(const krlb::Scope& root) {
    krlb::defineClass<AABB>(root, "AABB")
        .constructor<V2f, V2f>()
        .method<&aabbToString>("__tostring")
        .readOnly<&AABB::left>("left")
        .readOnly<&AABB::right>("right")
        .readOnly<&AABB::top>("top")
        .readOnly<&AABB::bottom>("bottom")
        .readOnly<&AABB::width>("width")
        .readOnly<&AABB::height>("height")
        .readOnly<&AABB::size>("size")
        .readOnly<&AABB::center>("center")
        .readOnly<&AABB::bl>("bl")
        .readOnly<&AABB::tr>("tr")
        .operation("collides", &aabbCollides)
        .method<&AABB::hitTest>("hitTest")
        .method<&aabbToLua>("toLua");
}

void bindOBB2D(const krlb::Scope& root) {
    krlb::defineClass<OBB2D>(root, "OBB2D")
        .constructor<V2f, V2f, float>()
        .method<&OBB2D::collides>("collides")
        .method<&OBB2D::hitTest>("hitTest")
        .method<&OBB2D::getAABB>("getAABB");
}

}  // namespace

void registerGeometryBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    bindPlane(root);
    bindRay(root);
    bindBox(root);
    bindAABB(root);
    bindOBB2D(root);
}

}  // namespace engine::lua
