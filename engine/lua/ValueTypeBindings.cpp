#include "engine/lua/ValueTypeBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/Strings.h"
#include "engine/core/Timer.h"
#include "engine/core/dbg/Print.h"
#include "engine/lua/ValueTypeBindingHelpers.h"
#include "engine/math/Color.h"
#include "engine/math/ColorOffset.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "krlb/ClassBinder.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using V2i = Vector2<int>;
using V2f = Vector2<float>;
using V3f = Vector3<float>;
using Offset = ColorOffset<float>;
using Colour = Color<float>;

using detail::binaryOperator;
using krlb::Exactly;
using krlb::Factory;
using krlb::Fn;

// v2i arithmetic is 32-bit two's complement: results that do not fit wrap around.
int wrapped(std::uint32_t v) {
    return static_cast<int>(v);
}
int add(int a, int b) {
    return wrapped(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
int sub(int a, int b) {
    return wrapped(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
int mul(int a, int b) {
    return wrapped(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
int div(int a, int b) {
    if (b == 0) {
        throw std::domain_error("v2i division by zero");
    }
    return wrapped(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) / b));
}
int toInt(float f) {
    return krlb::fromNumber<int>(static_cast<double>(f));
}

// ---- v2i: the float formulas in integer arithmetic

V2i v2iZero() {
    return {};
}
V2i v2iSplat(int n) {
    return {n, n};
}
V2i v2iXY(int x, int y) {
    return {x, y};
}
V2i v2iCopy(const V2i& v) {
    return v;
}

int v2iLengthSqrd(const V2i& v) {
    return add(mul(v.x, v.x), mul(v.y, v.y));
}
int v2iLength(const V2i& v) {
    return toInt(std::sqrt(static_cast<float>(v2iLengthSqrd(v))));
}
// Only vectors of integer length 1 keep their value: the factor 1/len is 0 for any longer one.
V2i v2iNormalized(const V2i& v) {
    const int len = v2iLength(v);
    if (len == 0) {
        return {};
    }
    const int factor = 1 / len;
    return {mul(v.x, factor), mul(v.y, factor)};
}
void v2iNormalize(V2i& v) {
    v = v2iNormalized(v);
}
void v2iToLength(V2i& v, int length) {
    const V2i n = v2iNormalized(v);
    v = {mul(n.x, length), mul(n.y, length)};
}
// Turns by a whole number of radians.
V2i v2iRotated(const V2i& v, int angle) {
    const float a = static_cast<float>(angle);
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float x = static_cast<float>(v.x);
    const float y = static_cast<float>(v.y);
    return {toInt(x * c - y * s), toInt(y * c + x * s)};
}
int v2iGetEuler(const V2i& v) {
    const V2i n = v2iNormalized(v);
    return toInt(std::acos(static_cast<float>(n.x)) * (v.y < 0 ? -1.0F : 1.0F));
}
int v2iDot(const V2i& a, const V2i& b) {
    return add(mul(a.x, b.x), mul(a.y, b.y));
}
int v2iAngle(const V2i& a, const V2i& b) {
    return toInt(std::acos(static_cast<float>(v2iDot(v2iNormalized(a), v2iNormalized(b)))));
}

const std::string& v2iText(const V2i& v) {
    return strings::format("v2i(%i, %i)", v.x, v.y);
}
V2i v2iNegated(const V2i& v) {
    return {sub(0, v.x), sub(0, v.y)};
}
V2i v2iAdd(const V2i& a, const V2i& b) {
    return {add(a.x, b.x), add(a.y, b.y)};
}
V2i v2iSub(const V2i& a, const V2i& b) {
    return {sub(a.x, b.x), sub(a.y, b.y)};
}
V2i v2iMul(const V2i& a, const V2i& b) {
    return {mul(a.x, b.x), mul(a.y, b.y)};
}
V2i v2iMulN(const V2i& a, int n) {
    return {mul(a.x, n), mul(a.y, n)};
}
V2i v2iDiv(const V2i& a, const V2i& b) {
    return {div(a.x, b.x), div(a.y, b.y)};
}
V2i v2iDivN(const V2i& a, int n) {
    return {div(a.x, n), div(a.y, n)};
}
bool v2iEquals(const V2i& a, const V2i& b) {
    return a == b;
}

// ---- v2f

V2f v2fZero() {
    return {};
}
V2f v2fSplat(float n) {
    return {n, n};
}
V2f v2fXY(float x, float y) {
    return {x, y};
}
V2f v2fFromV2i(const V2i& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}
V2f v2fCopy(const V2f& v) {
    return v;
}
V2f v2fFromV3f(const V3f& v) {
    return {v.x, v.y};
}

float v2fLength(const V2f& v) {
    return v.length();
}
float v2fLengthSqrd(const V2f& v) {
    return v.lengthSqrd();
}
V2f v2fNormalized(const V2f& v) {
    return v.normalized();
}
void v2fNormalize(V2f& v) {
    v.normalize();
}
void v2fToLength(V2f& v, float length) {
    v = v.normalized() * length;
}
V2f v2fRotated(const V2f& v, float angle) {
    return v.rotated(angle);
}
float v2fGetEuler(const V2f& v) {
    return std::acos(v.normalized().x) * (v.y < 0.0F ? -1.0F : 1.0F);
}
float v2fDot(const V2f& a, const V2f& b) {
    return V2f::dot(a, b);
}
// Not clamped: rounding can put the dot product of two unit vectors just outside [-1, 1].
float v2fAngle(const V2f& a, const V2f& b) {
    return std::acos(V2f::dot(a.normalized(), b.normalized()));
}

const std::string& v2fText(const V2f& v) {
    return strings::format("v2f(%g, %g)", static_cast<double>(v.x), static_cast<double>(v.y));
}
V2f v2fNegated(const V2f& v) {
    return -v;
}
V2f v2fAdd(const V2f& a, const V2f& b) {
    return a + b;
}
V2f v2fAddV3f(const V2f& a, const V3f& b) {
    return a + V2f(b.x, b.y);
}
V2f v2fSub(const V2f& a, const V2f& b) {
    return a - b;
}
V2f v2fSubV3f(const V2f& a, const V3f& b) {
    return a - V2f(b.x, b.y);
}
V2f v2fMul(const V2f& a, const V2f& b) {
    return a * b;
}
V2f v2fMulV3f(const V2f& a, const V3f& b) {
    return a * V2f(b.x, b.y);
}
V2f v2fMulN(const V2f& a, float n) {
    return a * n;
}
V2f v2fDiv(const V2f& a, const V2f& b) {
    return a / b;
}
V2f v2fDivV3f(const V2f& a, const V3f& b) {
    return a / V2f(b.x, b.y);
}
V2f v2fDivN(const V2f& a, float n) {
    return a / n;
}
bool v2fEquals(const V2f& a, const V2f& b) {
    return a == b;
}

// ---- v3f; a v2f operand counts as (x, y, 0)

V3f asV3f(const V2f& v) {
    return {v.x, v.y, 0.0F};
}

V3f v3fZero() {
    return {};
}
V3f v3fSplat(float n) {
    return {n, n, n};
}
V3f v3fXY(float x, float y) {
    return {x, y, 0.0F};
}
V3f v3fXYZ(float x, float y, float z) {
    return {x, y, z};
}
V3f v3fFromV2f(const V2f& v) {
    return asV3f(v);
}
V3f v3fCopy(const V3f& v) {
    return v;
}

float v3fLength(const V3f& v) {
    return v.length();
}
float v3fLengthSqrd(const V3f& v) {
    return v.lengthSqrd();
}
V3f v3fNormalized(const V3f& v) {
    return v.normalized();
}
void v3fNormalize(V3f& v) {
    v.normalize();
}
void v3fToLength(V3f& v, float length) {
    v = v.normalized() * length;
}
float v3fDot(const V3f& a, const V3f& b) {
    return V3f::dot(a, b);
}
V3f v3fCross(const V3f& a, const V3f& b) {
    return V3f::cross(a, b);
}

const std::string& v3fText(const V3f& v) {
    return strings::format("v3f(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                           static_cast<double>(v.z));
}
V3f v3fNegated(const V3f& v) {
    return -v;
}
V3f v3fAdd(const V3f& a, const V3f& b) {
    return a + b;
}
V3f v3fAddV2f(const V3f& a, const V2f& b) {
    return a + asV3f(b);
}
V3f v3fSub(const V3f& a, const V3f& b) {
    return a - b;
}
V3f v3fSubV2f(const V3f& a, const V2f& b) {
    return a - asV3f(b);
}
V3f v3fMul(const V3f& a, const V3f& b) {
    return a * b;
}
V3f v3fMulV2f(const V3f& a, const V2f& b) {
    return a * asV3f(b);
}
V3f v3fMulN(const V3f& a, float n) {
    return a * n;
}
V3f v3fDiv(const V3f& a, const V3f& b) {
    return a / b;
}
V3f v3fDivV2f(const V3f& a, const V2f& b) {
    return a / asV3f(b);
}
V3f v3fDivN(const V3f& a, float n) {
    return a / n;
}
bool v3fEquals(const V3f& a, const V3f& b) {
    return a == b;
}

// ---- colour offsets: never clamped

Offset offsetRGBA(float r, float g, float b, float a) {
    return {r, g, b, a};
}
Offset offsetCopy(const Offset& o) {
    return o;
}
Offset offsetFromColour(const Colour& c) {
    return {c.r, c.g, c.b, c.a};
}

const std::string& offsetText(const Offset& o) {
    return strings::format("coloroffsetf(%g, %g, %g, %g)", static_cast<double>(o.r), static_cast<double>(o.g),
                           static_cast<double>(o.b), static_cast<double>(o.a));
}
Offset offsetAdd(const Offset& a, const Offset& b) {
    return a + b;
}
Offset offsetAddN(const Offset& a, float n) {
    return a + n;
}
Offset offsetSub(const Offset& a, const Offset& b) {
    return a - b;
}
Offset offsetSubN(const Offset& a, float n) {
    return a - n;
}
Offset offsetMul(const Offset& a, const Offset& b) {
    return a * b;
}
Offset offsetMulN(const Offset& a, float n) {
    return a * n;
}
Offset offsetDiv(const Offset& a, const Offset& b) {
    return a / b;
}
Offset offsetDivN(const Offset& a, float n) {
    return a / n;
}

// ---- colours: arithmetic results are clamped to [0, 1]

float clamp01(float v) {
    return std::max(std::min(v, 1.0F), 0.0F);
}
Colour clamped(float r, float g, float b, float a) {
    return {clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
}

Colour colourCopy(const Colour& c) {
    return c;
}
Colour colourRGBA(float r, float g, float b, float a) {
    return {r, g, b, a};
}
Colour colourRGB(float r, float g, float b) {
    return {r, g, b, 1.0F};
}
Colour colourFromOffset(const Offset& o) {
    return clamped(o.r, o.g, o.b, o.a);
}

const std::string& colourText(const Colour& c) {
    return strings::format("colorf(%g, %g, %g, %g)", static_cast<double>(c.r), static_cast<double>(c.g),
                           static_cast<double>(c.b), static_cast<double>(c.a));
}
Colour colourAdd(const Colour& x, const Colour& y) {
    return clamped(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
Colour colourSub(const Colour& x, const Colour& y) {
    return clamped(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
Colour colourMul(const Colour& x, const Colour& y) {
    return clamped(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
Colour colourDiv(const Colour& x, const Colour& y) {
    return clamped(x.r / y.r, x.g / y.g, x.b / y.b, x.a / y.a);
}
bool colourEquals(const Colour& x, const Colour& y) {
    return x == y;
}

// ---- functions

float reprojectf(float x, float a0, float a1, float b0, float b1) {
    return b0 + (b1 - b0) * ((x - a0) / (a1 - a0));
}
float lerpf(float t, float a, float b) {
    return a + (b - a) * t;
}
float smoothf(float t, float a, float b) {
    return a + (3.0F - 2.0F * t) * (t * t * (b - a));
}
float clampf(float x, float lo, float hi) {
    return std::max(lo, std::min(x, hi));
}
int clampi(int x, int lo, int hi) {
    return std::max(lo, std::min(x, hi));
}

// The value as tostring shows it, so that tables and objects print too.
int debugPrint(lua_State* L) {
    const char* text = nullptr;
    if (luaL_callmeta(L, 1, "__tostring") != 0 && lua_isstring(L, -1) != 0) {
        text = lua_tostring(L, -1);
    } else if (lua_isstring(L, 1) != 0) {
        text = lua_tostring(L, 1);
    } else if (lua_isboolean(L, 1)) {
        text = lua_toboolean(L, 1) != 0 ? "true" : "false";
    } else {
        text = luaL_typename(L, 1);
    }
    dbg::print("%s", text);
    return 0;
}

template <class T>
krlb::ClassScope<T> bindClass(const krlb::Scope& root, const char* name) {
    return krlb::defineClass<T>(root, name);
}

void bindV2i(krlb::ClassScope<V2i>& c) {
    c.constructor(krlb::overloads<Factory<&v2iZero>, Factory<&v2iSplat, int>, Factory<&v2iXY, int, int>,
                                  Factory<&v2iCopy, const V2i&>>)
        .property<&V2i::x>("x")
        .property<&V2i::y>("y")
        .method<&v2iLength>("length")
        .method<&v2iLengthSqrd>("lengthSqrd")
        .method<&v2iNormalized>("normalized")
        .method<&v2iNormalize>("normalize")
        .method<&v2iToLength>("toLength")
        .method<&v2iRotated>("rotated")
        .method<&v2iGetEuler>("getEuler")
        .method<&v2iText>("__tostring")
        .method<&v2iNegated>("__unm")
        .method<&v2iAdd>("__add")
        .method<&v2iSub>("__sub")
        .operation("__mul", &binaryOperator<V2i, Fn<&v2iMul>, Fn<&v2iMulN>>)
        .operation("__div", &binaryOperator<V2i, Fn<&v2iDiv>, Fn<&v2iDivN>>)
        .method<&v2iEquals>("__eq")
        .defStatic<&v2iDot>("dot")
        .defStatic<&v2iAngle>("angle");
}

void bindV2f(krlb::ClassScope<V2f>& c) {
    c.constructor(krlb::overloads<Factory<&v2fZero>, Factory<&v2fSplat, float>, Factory<&v2fXY, float, float>,
                                  Factory<&v2fFromV2i, const V2i&>, Factory<&v2fCopy, const V2f&>,
                                  Factory<&v2fFromV3f, const V3f&>>)
        .property<&V2f::x>("x")
        .property<&V2f::y>("y")
        .method<&v2fLength>("length")
        .method<&v2fLengthSqrd>("lengthSqrd")
        .method<&v2fNormalized>("normalized")
        .method<&v2fNormalize>("normalize")
        .method<&v2fToLength>("toLength")
        .method<&v2fRotated>("rotated")
        .method<&v2fGetEuler>("getEuler")
        .method<&v2fText>("__tostring")
        .method<&v2fNegated>("__unm")
        .operation("__add", &binaryOperator<V2f, Fn<&v2fAdd>, Fn<&v2fAddV3f>>)
        .operation("__sub", &binaryOperator<V2f, Fn<&v2fSub>, Fn<&v2fSubV3f>>)
        .operation("__mul", &binaryOperator<V2f, Fn<&v2fMul>, Fn<&v2fMulV3f>, Fn<&v2fMulN>>)
        .operation("__div", &binaryOperator<V2f, Fn<&v2fDiv>, Fn<&v2fDivV3f>, Fn<&v2fDivN>>)
        .method<&v2fEquals>("__eq")
        .defStatic<&v2fDot>("dot")
        .defStatic<&v2fAngle>("angle");
}

void bindV3f(krlb::ClassScope<V3f>& c) {
    c.constructor(krlb::overloads<Factory<&v3fZero>, Factory<&v3fSplat, float>, Factory<&v3fXY, float, float>,
                                  Factory<&v3fXYZ, float, float, float>, Factory<&v3fFromV2f, const V2f&>,
                                  Factory<&v3fCopy, const V3f&>>)
        .property<&V3f::x>("x")
        .property<&V3f::y>("y")
        .property<&V3f::z>("z")
        .method<&v3fLength>("length")
        .method<&v3fLengthSqrd>("lengthSqrd")
        .method<&v3fNormalized>("normalized")
        .method<&v3fNormalize>("normalize")
        .method<&v3fToLength>("toLength")
        .method<&v3fText>("__tostring")
        .method<&v3fNegated>("__unm")
        .operation("__add", &binaryOperator<V3f, Fn<&v3fAdd>, Fn<&v3fAddV2f>>)
        .operation("__sub", &binaryOperator<V3f, Fn<&v3fSub>, Fn<&v3fSubV2f>>)
        .operation("__mul", &binaryOperator<V3f, Fn<&v3fMul>, Fn<&v3fMulV2f>, Fn<&v3fMulN>>)
        .operation("__div", &binaryOperator<V3f, Fn<&v3fDiv>, Fn<&v3fDivV2f>, Fn<&v3fDivN>>)
        .method<&v3fEquals>("__eq")
        .defStatic<&v3fDot>("dot")
        .defStatic<&v3fCross>("cross");
}

void bindOffset(krlb::ClassScope<Offset>& c) {
    c.constructor(
         krlb::overloads<Factory<&offsetRGBA, float, float, float, float>,
                         Factory<&offsetCopy, const Offset&>, Factory<&offsetFromColour, Exactly<Colour>>>)
        .property<&Offset::r>("r")
        .property<&Offset::g>("g")
        .property<&Offset::b>("b")
        .property<&Offset::a>("a")
        .method<&offsetText>("__tostring")
        .operation("__add", &binaryOperator<Offset, Fn<&offsetAdd>, Fn<&offsetAddN>>)
        .operation("__sub", &binaryOperator<Offset, Fn<&offsetSub>, Fn<&offsetSubN>>)
        .operation("__mul", &binaryOperator<Offset, Fn<&offsetMul>, Fn<&offsetMulN>>)
        .operation("__div", &binaryOperator<Offset, Fn<&offsetDiv>, Fn<&offsetDivN>>);
}

void bindColour(krlb::ClassScope<Colour>& c) {
    c.constructor(
         krlb::overloads<Factory<&colourCopy, Exactly<Colour>>,
                         Factory<&colourRGBA, float, float, float, float>,
                         Factory<&colourRGB, float, float, float>, Factory<&colourFromOffset, const Offset&>>)
        .property<&Colour::r>("r")
        .property<&Colour::g>("g")
        .property<&Colour::b>("b")
        .property<&Colour::a>("a")
        .method<&colourText>("__tostring")
        .method<&colourAdd>("__add")
        .method<&colourSub>("__sub")
        .method<&colourMul>("__mul")
        .method<&colourDiv>("__div")
        .method<&colourEquals>("__eq");
}

}  // namespace

void registerValueTypeBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    // Every class exists before any member is bound, so that messages name the other classes.
    auto v2i = bindClass<V2i>(root, "v2i");
    auto v2f = bindClass<V2f>(root, "v2f");
    auto v3f = bindClass<V3f>(root, "v3f");
    auto offset = bindClass<Offset>(root, "coloroffsetf");
    auto colour = bindClass<Colour>(root, "colorf");
    bindV2i(v2i);
    bindV2f(v2f);
    bindV3f(v3f);
    bindOffset(offset);
    bindColour(colour);

    const krlb::Scope timerTable(root, "timer");
    timerTable.defStatic("getTime", krlb::wrap<&timer::getTime>);
    const krlb::Scope dbgTable(root, "dbg");
    dbgTable.defStatic("print", &debugPrint);

    root.defStatic("reprojectf", krlb::wrap<&reprojectf>);
    root.defStatic("lerpf", krlb::wrap<&lerpf>);
    root.defStatic("smoothf", krlb::wrap<&smoothf>);
    root.defStatic("clampf", krlb::wrap<&clampf>);
    root.defStatic("clampi", krlb::wrap<&clampi>);
}

void registerBindingsHook(lua_State* /*L*/) {}

}  // namespace engine::lua
