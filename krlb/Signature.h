#pragma once
// What bound native functions take. Every function made with wrap, constructor, factory, overloads,
// memberGetter or memberSetter records once, at start-up, the parameters its wrapper tests and
// converts, so that a test can tell the arguments a function must refuse (a value of another
// class, a destroyed object, no string where it needs one) from those it converts whatever they are
// (numbers, truth values). A function written by hand records nothing unless it says what it takes
// (declareSignature).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <lua.hpp>

#include "krlb/ClassRecord.h"
#include "krlb/Ref.h"

namespace krlb {

class Function;
class Table;
template <class T>
struct Exactly;

struct Parameter {
    enum class Kind {
        // A single signature reads any value (a number or numeric string converts, anything else is
        // 0); dispatch takes numbers and numeric strings only.
        Number,
        // A single signature reads any value by its truth; dispatch takes booleans only.
        Boolean,
        // Strings and numbers.
        String,
        // Strings only.
        StrictString,
        // A live object value of the class or of a class derived from it.
        Object,
        // A live object value of exactly the class.
        ExactObject,
        // A shared holder of the class (or of a class derived from it).
        Shared,
        // A function; a single signature also reads nil and no value, as no function.
        Function,
        // A table.
        Table,
        // Any value.
        Any,
        // A parameter type that the library does not describe.
        Unknown,
    };
    Kind kind = Kind::Unknown;
    // Object, ExactObject and Shared: the class's script name; empty while the class is unbound.
    std::string className;
    // A single signature also reads nil (pointers and shared pointers: as null).
    bool acceptsNil = false;
    // Object: const views pass too.
    bool acceptsConst = false;
};

struct Candidate {
    // The stack index of the first parameter: 1, or 2 for a constructor (the class table is 1).
    int first = 1;
    // Self first for member functions.
    std::vector<Parameter> parameters;
};

struct Signature {
    // A dispatcher tries its candidates in order, each with exactly its number of arguments and the
    // tests of dispatch; one signature ignores surplus arguments and reads its values as a single
    // signature reads them.
    bool dispatcher = false;
    std::vector<Candidate> candidates;
};

// The signature of the native function at `index`, as its wrapper was made; empty for a value that
// is no native function, or one written by hand that declared nothing.
[[nodiscard]] std::optional<Signature> signatureOf(lua_State* L, int index);

namespace detail {

struct ParameterRecord {
    Parameter::Kind kind = Parameter::Kind::Unknown;
    const ClassRecord* record = nullptr;
    bool acceptsNil = false;
    bool acceptsConst = false;
};

struct CandidateRecord {
    int first = 1;
    std::vector<ParameterRecord> parameters;
};

struct SignatureRecord {
    bool dispatcher = false;
    std::vector<CandidateRecord> candidates;
};

// Files the signature of `f` (and of its other forms); returns true so that a static can hold the
// call. A second record for the same function replaces the first.
bool recordSignature(lua_CFunction f, SignatureRecord signature);

template <class T>
struct IsBoostShared : std::false_type {};
template <class T>
struct IsBoostShared<boost::shared_ptr<T>> : std::true_type {
    using Pointee = T;
};
template <class T>
struct IsStdShared : std::false_type {};
template <class T>
struct IsStdShared<std::shared_ptr<T>> : std::true_type {
    using Pointee = T;
};
template <class T>
struct ExactlyOf {
    using type = void;
};
template <class T>
struct ExactlyOf<Exactly<T>> {
    using type = T;
};

template <class T>
[[nodiscard]] const ClassRecord* recordOf() {
    return &classRecord<std::remove_cv_t<T>>();
}

// The parameter that a declared parameter type `A` (a function's own, or one named in Params or a
// factory's list) makes; `Unknown` for one the library does not describe, and for lua_State*,
// which takes no value.
template <class A>
[[nodiscard]] ParameterRecord describeParameter() {
    using K = Parameter::Kind;
    using Bare = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<Bare, bool>) {
        return {K::Boolean};
    } else if constexpr (std::is_arithmetic_v<Bare> || std::is_enum_v<Bare>) {
        return {K::Number};
    } else if constexpr (std::is_same_v<Bare, const char*> || std::is_same_v<Bare, std::string> ||
                         std::is_same_v<Bare, std::string_view>) {
        return {K::String};
    } else if constexpr (std::is_same_v<Bare, Exactly<std::string>>) {
        return {K::StrictString};
    } else if constexpr (!std::is_void_v<typename ExactlyOf<Bare>::type>) {
        return {K::ExactObject, recordOf<typename ExactlyOf<Bare>::type>(), false, true};
    } else if constexpr (std::is_same_v<Bare, Table>) {
        return {K::Table};
    } else if constexpr (std::is_same_v<Bare, Function>) {
        return {K::Function, nullptr, true};
    } else if constexpr (std::is_same_v<Bare, Ref>) {
        return {K::Any};
    } else if constexpr (IsBoostShared<Bare>::value) {
        return {K::Shared, recordOf<typename IsBoostShared<Bare>::Pointee>(), true};
    } else if constexpr (IsStdShared<Bare>::value) {
        return {K::Shared, recordOf<typename IsStdShared<Bare>::Pointee>(), true};
    } else if constexpr (std::is_pointer_v<Bare> && std::is_class_v<std::remove_pointer_t<Bare>> &&
                         !std::is_same_v<Bare, lua_State*>) {
        using Pointee = std::remove_pointer_t<Bare>;
        return {K::Object, recordOf<Pointee>(), true, std::is_const_v<Pointee>};
    } else if constexpr (std::is_lvalue_reference_v<A> && std::is_class_v<Bare>) {
        return {K::Object, recordOf<Bare>(), false, std::is_const_v<std::remove_reference_t<A>>};
    } else if constexpr (std::is_class_v<Bare>) {
        // By value: copied from any instance.
        return {K::Object, recordOf<Bare>(), false, true};
    } else {
        return {K::Unknown};
    }
}

template <class A>
inline constexpr bool takesValue = !std::is_same_v<std::remove_cvref_t<A>, lua_State*>;

template <class... A>
[[nodiscard]] std::vector<ParameterRecord> describeParameters() {
    std::vector<ParameterRecord> parameters;
    ((takesValue<A> ? parameters.push_back(describeParameter<A>()) : void()), ...);
    return parameters;
}

}  // namespace detail

// Records what the hand-written native function `f` takes: one candidate whose parameters are
// described as those of a bound function would be (`A`, self first for a method), from stack index
// `first`. Returns true, so that a static can hold the call.
template <class... A>
bool declareSignature(lua_CFunction f, int first = 1) {
    return detail::recordSignature(f, {false, {{first, detail::describeParameters<A...>()}}});
}

}  // namespace krlb
