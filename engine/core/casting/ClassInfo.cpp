/*
 * Builds the class tree from static registrations and numbers it so that subtree tests become
 * interval comparisons. Registration only links records and clears the numbered flag; the next
 * instance call walks the tree, giving out ids and rebuilding the name and id indexes. The flag is
 * stored with release after the walk and loaded with acquire, so a thread that sees it set also
 * sees the finished ids.
 */
#include "engine/core/casting/ClassInfo.h"

#include <mutex>

#include "engine/core/dbg/Print.h"

namespace engine {

namespace {
// Constant-initialised, so registrars in other units can link children to it before this unit's
// own initialisers run.
constinit casting::class_info g_class_base_info{};
}

const casting::class_info& class_base::classInfo() const {
    return g_class_base_info;
}
const casting::class_info& class_base::staticClassInfo() {
    return g_class_base_info;
}

namespace {
const casting::detail::ClassRegistrar g_class_base_registrar{
    g_class_base_info, "engine::class_base", static_cast<std::uint32_t>(sizeof(class_base)), nullptr};
}

namespace casting {

namespace detail {
std::atomic<bool> g_tree_numbered{false};

void numberClassTree() {
    (void)class_registry::instance();
}
}  // namespace detail

// Takes effect once per record. A derived class may register before its base, which then already
// has children; the guard keeps the base's own later registration from wiping them.
void class_info::initialiseLinks() {
    if (m_links_initialised) {
        return;
    }
    m_links_initialised = true;
    m_id = 0;
    m_last_id = 0;
    m_next_sibling = nullptr;
    m_first_child = nullptr;
    m_base = nullptr;
}

void class_info::registerClass(class_info& record, const char* name, std::uint32_t size, class_info* base) {
    detail::g_tree_numbered.store(false, std::memory_order_release);
    record.m_name = name;
    record.m_size = size;
    record.initialiseLinks();
    if (base == nullptr) {
        return;
    }
    base->initialiseLinks();
    record.m_base = base;
    class_info** slot = &base->m_first_child;
    while (*slot != nullptr) {
        slot = &(*slot)->m_next_sibling;
    }
    *slot = &record;
}

// Registration runs in static initialisers, on one thread; numbering may be asked for from any
// thread. Ids change only when a class registers after a numbering, which static initialisation
// alone does, before other threads exist.
class_registry& class_registry::instance() {
    static class_registry registry(g_class_base_info);
    if (!detail::g_tree_numbered.load(std::memory_order_acquire)) {
        static std::mutex mutex;
        const std::lock_guard<std::mutex> lock(mutex);
        // Another thread may have numbered the tree while this one waited. Relaxed is enough here,
        // as the mutex orders the two.
        if (!detail::g_tree_numbered.load(std::memory_order_relaxed)) {
            registry.number();
        }
    }
    return registry;
}

class_registry::class_registry(class_info& root) : m_root(&root) {
    number();
}

void class_registry::number() {
    // A registry over a standalone root must not mark the process tree as numbered.
    const bool processTree = m_root == &g_class_base_info;
    m_by_name.clear();
    m_by_id.clear();
    std::int32_t counter = -1;
    visit(m_root, counter);
    if (processTree) {
        detail::g_tree_numbered.store(true, std::memory_order_release);
    }
}

// Depth-first pre-order: a record, then its children in the order of their sibling chain. The
// recursion depth is the depth of the class tree.
void class_registry::visit(class_info* record, std::int32_t& counter) {
    record->m_id = ++counter;
    m_by_id.push_back(record);
    if (record->m_name == nullptr) {
        dbg::print("class_registry::number - WARNING - a class with information was never registered");
    } else if (!m_by_name.emplace(record->m_name, record).second) {
        dbg::print(
            "class_registry::number - WARNING - class name '%s' is taken; the second class of "
            "that name is found by id only",
            record->m_name);
    }
    for (class_info* child = record->m_first_child; child != nullptr; child = child->m_next_sibling) {
        visit(child, counter);
    }
    // The counter now holds the highest id in this subtree. For a root with children A and B,
    // where A has child C, the ids are root 0, A 1, C 2, B 3; A spans 1 to 2, so C lies inside it
    // and B does not.
    record->m_last_id = counter;
}

const class_info* class_registry::getById(std::int32_t id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= m_by_id.size()) {
        return nullptr;
    }
    return m_by_id[static_cast<std::size_t>(id)];
}

const class_info* class_registry::findByName(const std::string& name) const {
    const auto it = m_by_name.find(name);
    return it == m_by_name.end() ? nullptr : it->second;
}

}  // namespace casting
}  // namespace engine

KR_CLASS_IMPL(engine::casting::class_info_metadata, engine::class_base,
              "engine::casting::class_info_metadata")
