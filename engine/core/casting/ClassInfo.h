#pragma once
// Run-time class information.
//
// Every engine class carries one static class_info record. The records form a tree (base, first
// child, next sibling) that is linked by static initialisers in whatever order they run, and numbered
// depth-first when the first cast, is-a test or registry lookup asks (again after a class registered
// late). Afterwards "is D a B" is the interval test B.m_id <= D.m_id && D.m_last_id <= B.m_last_id.
//
// A class declares its record with KR_CLASS(Class, Base) inside its body and defines it with
// KR_CLASS_IMPL(Class, Base, "qualified::Name") in exactly one source file. Base must be the nearest
// registered base of Class, in both macros: anything else fails to compile, since a class hung under
// the wrong base would answer is-a tests wrongly.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

namespace casting {
struct class_info;
}

class class_base {
public:
    // The nearest class with class information, as each KR_CLASS redeclares it: how the macro finds
    // the base it must name.
    using KrClassSelf = class_base;

    virtual ~class_base() = default;
    [[nodiscard]] virtual const casting::class_info& classInfo() const;
    [[nodiscard]] static const casting::class_info& staticClassInfo();

protected:
    class_base() = default;
    class_base(const class_base&) = default;
    class_base& operator=(const class_base&) = default;
};

namespace casting {

class class_info_metadata;

struct class_info {
    std::int32_t m_id = 0;
    std::int32_t m_last_id = 0;
    class_info* m_next_sibling = nullptr;
    class_info* m_first_child = nullptr;
    class_info* m_base = nullptr;
    const char* m_name = nullptr;
    std::uint32_t m_size = 0;
    void* m_traits = nullptr;
    std::vector<std::unique_ptr<class_info_metadata>> m_metadata;

    constexpr class_info() = default;
    class_info(const class_info&) = delete;
    class_info& operator=(const class_info&) = delete;

    // True when this class is `other` or derives from it. Numbers the process's tree first when it
    // is not numbered yet.
    [[nodiscard]] bool isA(const class_info& other) const;
    // The same test on records already numbered (a standalone tree, or the process's after a cast).
    [[nodiscard]] bool isNumberedA(const class_info& other) const {
        return other.m_id <= m_id && m_last_id <= other.m_last_id;
    }

    // Links `record` under `base` (null only for engine::class_base). Run by static initialisers; a
    // registration after numbering has the tree numbered again at the next question.
    static void registerClass(class_info& record, const char* name, std::uint32_t size, class_info* base);

private:
    bool m_links_initialised = false;
    void initialiseLinks();
};

namespace detail {
// False until the process's tree is numbered, and again after a late registration.
extern std::atomic<bool> g_tree_numbered;
void numberClassTree();
inline void ensureNumbered() {
    if (!g_tree_numbered.load(std::memory_order_acquire)) [[unlikely]] {
        numberClassTree();
    }
}
}  // namespace detail

inline bool class_info::isA(const class_info& other) const {
    detail::ensureNumbered();
    return isNumberedA(other);
}

class class_registry {
public:
    // Built and numbered on the first call (thread-safe), numbered again after a late registration.
    [[nodiscard]] static class_registry& instance();

    // Numbers the tree below `root` and indexes it; instance() does this for engine::class_base. Of
    // two classes with one name only the first is found by name; the second is reported and keeps
    // its place in the tree and by id.
    explicit class_registry(class_info& root);
    class_registry(const class_registry&) = delete;
    class_registry& operator=(const class_registry&) = delete;

    [[nodiscard]] const class_info* getById(std::int32_t id) const;
    [[nodiscard]] const class_info* findByName(const std::string& name) const;
    [[nodiscard]] const std::vector<const class_info*>& all() const { return m_by_id; }
    [[nodiscard]] std::size_t size() const { return m_by_id.size(); }

private:
    void number();
    void visit(class_info* record, std::int32_t& counter);

    class_info* m_root;
    std::map<std::string, const class_info*> m_by_name;
    std::vector<const class_info*> m_by_id;
};

template <class T>
[[nodiscard]] T* exact_cast(class_base* object) {
    if (object == nullptr) {
        return nullptr;
    }
    detail::ensureNumbered();
    if (object->classInfo().m_id != T::staticClassInfo().m_id) {
        return nullptr;
    }
    return static_cast<T*>(object);
}

template <class T>
[[nodiscard]] const T* exact_cast(const class_base* object) {
    return exact_cast<T>(const_cast<class_base*>(object));
}

template <class T>
[[nodiscard]] T* fast_cast(class_base* object) {
    if (object == nullptr || !object->classInfo().isA(T::staticClassInfo())) {
        return nullptr;
    }
    return static_cast<T*>(object);
}

template <class T>
[[nodiscard]] const T* fast_cast(const class_base* object) {
    return fast_cast<T>(const_cast<class_base*>(object));
}

// The shared forms hand out the same ownership, or null when the test fails.
template <class T, class U>
[[nodiscard]] std::shared_ptr<T> exact_cast(const std::shared_ptr<U>& object) {
    return exact_cast<T>(object.get()) != nullptr ? std::static_pointer_cast<T>(object) : nullptr;
}

template <class T, class U>
[[nodiscard]] std::shared_ptr<T> exact_cast(std::shared_ptr<U>&& object) {
    return exact_cast<T>(object.get()) != nullptr ? std::static_pointer_cast<T>(std::move(object)) : nullptr;
}

template <class T, class U>
[[nodiscard]] std::shared_ptr<T> fast_cast(const std::shared_ptr<U>& object) {
    return fast_cast<T>(object.get()) != nullptr ? std::static_pointer_cast<T>(object) : nullptr;
}

template <class T, class U>
[[nodiscard]] std::shared_ptr<T> fast_cast(std::shared_ptr<U>&& object) {
    return fast_cast<T>(object.get()) != nullptr ? std::static_pointer_cast<T>(std::move(object)) : nullptr;
}

namespace detail {
struct ClassRegistrar {
    ClassRegistrar(class_info& record, const char* name, std::uint32_t size, class_info* base) {
        class_info::registerClass(record, name, size, base);
    }
};
}  // namespace detail

}  // namespace casting
}  // namespace engine

// Inside the class body. Leaves the access specifier public. `Class` names a type, which parentheses
// would break. The qualified name Class::KrClassSelf, read before this class declares its own, is
// the nearest base's.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KR_CLASS(Class, Base)                                                              \
    static_assert(std::is_same_v<typename Class::KrClassSelf, Base>,                       \
                  "KR_CLASS must name the nearest base class that has class information"); \
                                                                                           \
public:                                                                                    \
    using KrClassSelf = Class;                                                             \
    using BaseClass = Base;                                                                \
    [[nodiscard]] const ::engine::casting::class_info& classInfo() const override;         \
    [[nodiscard]] static const ::engine::casting::class_info& staticClassInfo();           \
    [[nodiscard]] static Class* exact_cast(::engine::class_base* object) {                 \
        return ::engine::casting::exact_cast<Class>(object);                               \
    }                                                                                      \
    [[nodiscard]] static const Class* exact_cast(const ::engine::class_base* object) {     \
        return ::engine::casting::exact_cast<Class>(object);                               \
    }                                                                                      \
    [[nodiscard]] static Class* fast_cast(::engine::class_base* object) {                  \
        return ::engine::casting::fast_cast<Class>(object);                                \
    }                                                                                      \
    [[nodiscard]] static const Class* fast_cast(const ::engine::class_base* object) {      \
        return ::engine::casting::fast_cast<Class>(object);                                \
    }                                                                                      \
                                                                                           \
private:                                                                                   \
    static ::engine::casting::class_info s_class_info;                                     \
                                                                                           \
public:
// NOLINTEND(bugprone-macro-parentheses)

// In one source file, at namespace scope outside any namespace. Registers the class in the order
// the unit's static initialisers run.
#define KR_CLASS_IMPL(Class, Base, Name)                                                                   \
    static_assert(std::is_same_v<Class::BaseClass, Base>,                                                  \
                  "KR_CLASS_IMPL must name the base KR_CLASS names");                                      \
    constinit ::engine::casting::class_info Class::s_class_info{};                                         \
    const ::engine::casting::class_info& Class::classInfo() const {                                        \
        return s_class_info;                                                                               \
    }                                                                                                      \
    const ::engine::casting::class_info& Class::staticClassInfo() {                                        \
        return s_class_info;                                                                               \
    }                                                                                                      \
    static const ::engine::casting::detail::ClassRegistrar KR_CLASS_CONCAT(kr_class_registrar_, __LINE__){ \
        const_cast<::engine::casting::class_info&>(Class::staticClassInfo()), Name,                        \
        static_cast<std::uint32_t>(sizeof(Class)),                                                         \
        const_cast<::engine::casting::class_info*>(&Base::staticClassInfo())};

#define KR_CLASS_CONCAT_(a, b) a##b
#define KR_CLASS_CONCAT(a, b) KR_CLASS_CONCAT_(a, b)

namespace engine::casting {

// Base of metadata objects owned by a class_info record.
class class_info_metadata : public class_base {
    KR_CLASS(class_info_metadata, class_base)
};

}  // namespace engine::casting
