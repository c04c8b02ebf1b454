#pragma once
// How the engine's script bindings are written: the conventions every module binder follows, on the
// public API of the binding library (krlb/Krlb.h), and the few helpers they share.
//
// Binders. Each engine module has one binder, engine::lua::register<Module>Bindings(lua_State*),
// which the root (registerEngineBindings) runs at the module's place in its fixed order; a binder
// binds every class after its script base. Engine classes (engine::class_base descendants that
// scripts may cast) are bound with krlb::ClassBinder, which adds exact_cast, fast_cast (their
// result shows the object's run-time class, const as the argument was) and class_info; the others
// with krlb::defineClass.
//
// Wrappers. Members are bound from typed C++ functions with krlb::wrap (method, property,
// readOnly, defStatic, constructor, factory, overloads): the member function itself, or a function
// of this binder taking the object first where the script's form differs from the native one, and
// taking lua_State* where it needs the VM. So every self and object argument is tested against its
// class before anything is read (nil, a number, a table, an object of another class, a const view
// where the object is changed and a destroyed object all raise the bad-argument error), and every
// wrapper records its signature (krlb::signatureOf), from which the hostile-value tests know what
// it must refuse. A function written by hand (krlb::guard) declares what it takes
// (krlb::declareSignature).
//
// Arguments, as the binding library converts them: numbers truncate toward zero into integers and
// enumerations (saturating; NaN and values that are no number read as 0), truth values by
// truthiness, strings from strings and numbers (as the VM writes numbers; anything else raises), value types
// (v2f, v3f, colorf, ...) copied out of their values, krlb::Ref and krlb::Function held by
// reference. Results: pointers and references borrowed, a const reference as a const view that
// keeps its owner's value alive and reads as destroyed with it, a value returned by value as a new
// owned value, a std::unique_ptr handed to the script, shared pointers as wrapped holders, nothing
// for a function without a result; null gives nil, and so does an object of a class that is not
// bound in the VM.
//
// Overloads. A member with several signatures is one krlb::overloads dispatcher, its candidates in
// the fixed order, each matching only its exact number of arguments; a candidate's string parameter
// is written krlb::Exactly<std::string> (numbers do not pass, numeric strings pass the number
// test), a table parameter krlb::Table. A call that matches none raises the no-matching-overload
// error.
//
// Ownership. An object made by a script's constructor is the script's until a native owner adopts
// it: a member that adopts an object argument takes it with adopt(), which accepts only an object the
// script owns, so that no object ever has two owners; the script's value stays, borrowed, and reads
// as destroyed once its new owner deletes it. A member that gives an object back to the script
// pushes it as a std::unique_ptr, and the script's value owns it again.
//
// Lives. Every class whose objects an owner can delete while scripts hold them is an
// engine::LifeTracked: its values read as destroyed from then on, and a VM keeps one value per
// object and view.
//
// Records from tables. A script table given as a record (a description, options) is read field by
// field with TableReader into a record that starts from its defaults.
//
// Errors. The binding library's texts ("bad argument %f to '%s' (%s expected, got %s)", "no matching
// overloaded function for '%s(%s)'", the property errors); a C++ exception leaving a wrapper becomes a
// script error with its text; operations that find nothing give nil or false, as the engine does.
//
// Tests. Each binder's test runs the hostile-value table (tests/krlb/hostile/HostileValues.h) over its
// classes.

#include <memory>
#include <string>

#include <lua.hpp>

#include "krlb/Krlb.h"

namespace engine::lua {

// The object of class T at `index`, taken over from the script, which must own it (its value was made
// by a script's constructor and no owner has taken it since). Raises the bad-argument error
// otherwise, expecting "<className> owned by the script".
template <class T>
[[nodiscard]] std::unique_ptr<T> adopt(lua_State* L, int index, const char* className) {
    (void)krlb::check<T&>(L, index);
    std::unique_ptr<T> taken = krlb::takeOwnership<T>(L, index);
    if (!taken) {
        krlb::argumentError(L, index, (std::string(className) + " owned by the script").c_str());
    }
    return taken;
}

// Gives `object` back to the script: the script's value of it owns it from now on.
template <class T>
void giveBack(lua_State* L, std::unique_ptr<T> object) {
    krlb::push(L, std::move(object));
    lua_pop(L, 1);
}

}  // namespace engine::lua
