#include "engine/hydra/box2d/BodyDef.h"

#include <box2d/b2_body.h>
#include <lua.hpp>

#include "engine/core/dbg/Print.h"
#include "krlb/Protected.h"
#include "krlb/Ref.h"
#include "krlb/Stack.h"

KR_CLASS_IMPL(engine::hydra::box2d::BodyDef, engine::class_base, "engine::hydra::box2d::BodyDef")

namespace engine::hydra::box2d {

namespace {

// A bound v2f field of the table; anything else leaves `out` as it was.
bool readVector2(const krlb::Ref& table, const char* name, Vector2<float>& out) {
    lua_State* const L = table.state();
    if (L == nullptr) {
        return false;
    }
    const int top = lua_gettop(L);
    table.push(L);
    bool read = false;
    if (krlb::protectedGetField(L, -1, name) && krlb::Stack<Vector2<float>>::match(L, -1)) {
        out = krlb::Stack<Vector2<float>>::get(L, -1);
        read = true;
    }
    lua_settop(L, top);
    return read;
}

}  // namespace

void BodyDef::readTable(const krlb::Ref& table) {
    (void)table.get(body_type, "body_type");
    (void)readVector2(table, "linear_velocity", linear_velocity);
    (void)table.get(angular_velocity, "angular_velocity");
    (void)table.get(linear_damping, "linear_damping");
    (void)table.get(angular_damping, "angular_damping");
    (void)table.get(auto_lock, "auto_lock");
    (void)table.get(initially_awake, "initially_awake");
    (void)table.get(fixed_rotation, "fixed_rotation");
    (void)table.get(initially_active, "initially_active");
    (void)table.get(tag, "tag");
}

void BodyDef::toBox2D(b2BodyDef& out) const {
    if (body_type >= kStatic && body_type <= kDynamic) {
        out.type = static_cast<b2BodyType>(body_type);
    } else {
        dbg::print(
            "BodyDef::toBox2D - WARNING - %d is no body type (0 static, 1 kinematic, 2 dynamic); the "
            "body is static",
            body_type);
        out.type = b2_staticBody;
    }
    out.linearVelocity.Set(linear_velocity.x, linear_velocity.y);
    out.angularVelocity = angular_velocity;
    out.linearDamping = linear_damping;
    out.angularDamping = angular_damping;
    out.allowSleep = auto_lock;
    out.awake = initially_awake;
    out.fixedRotation = fixed_rotation;
    out.enabled = initially_active;
    out.bullet = false;
    out.gravityScale = 1.0F;
}

}  // namespace engine::hydra::box2d
