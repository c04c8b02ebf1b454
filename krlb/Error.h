#pragma once
// Error reporting of the binding library: the two report callbacks, the script errors that bound
// and hand-written native functions raise, and the debug names of native functions that those
// errors show.
//
// Raising a script error unwinds with the VM's own mechanism; on x86_64 LuaJIT unwinds with C++
// exceptions, so destructors of the native frames it leaves run.

#include <string>

#include <lua.hpp>

namespace krlb {

using ErrorCallback = void (*)(const char* text);

// Registration errors. The default writes the text and a line break to standard output.
extern ErrorCallback bindingErrorCallback;
// Script errors caught by krlb::Function::invoke. Same default.
extern ErrorCallback scriptErrorCallback;

// Pushes `f` as a native function and remembers its debug name, which messages about it show.
void pushFunction(lua_State* L, lua_CFunction f, const char* debugName);
// Records the debug name of the function at `index`.
void nameFunction(lua_State* L, int index, const char* debugName);

// The errors of native functions. Each raises a script error, prefixed with the position of the
// calling script code where there is one (as luaL_error does), and does not return.
//
// "bad argument %f to '%s' (%s expected, got %s)" for the argument at `index`: the argument number
// with six decimals, the running function's debug name, `expected`, and the value's type ("Foo",
// "const Foo", "destroyed Foo", "number", ...).
[[noreturn]] void argumentError(lua_State* L, int index, const char* expected);
// "no matching overloaded function for '%s(%s)'" with the type of every value on the stack.
[[noreturn]] void noMatchingOverload(lua_State* L);
// `message` as it stands.
[[noreturn]] void raise(lua_State* L, const std::string& message);

// The error value on top of the stack as a report text, in one reused buffer: "%s:%i: %s" with the
// running function's short source and line when a function is running (the message is popped),
// else the bare message (left on the stack). Empty when the value is neither string nor number.
[[nodiscard]] const char* formatError(lua_State* L);

namespace detail {

// The debug name recorded for the function at `index`, or empty.
[[nodiscard]] std::string debugName(lua_State* L, int index);

// The running function's name: its debug name, else what the VM calls it, else
// "<unnamed function>".
[[nodiscard]] std::string currentFunctionName(lua_State* L);

// The text a key is shown as in property errors: strings as they are, numbers converted, anything
// else by its type name.
[[nodiscard]] std::string keyText(lua_State* L, int index);

}  // namespace detail
}  // namespace krlb
