#include "engine/core/casting/ClassInfo.h"

namespace engine {

namespace {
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

class_registry& class_registry::instance() {
    static class_registry registry(g_class_base_info);
    return registry;
}

class_registry::class_registry(class_info& root) {
    std::int32_t counter = -1;
    visit(&root, counter);
    m_by_id.assign(m_by_name.size(), nullptr);
    for (const auto& [name, record] : m_by_name) {
        if (record->m_id >= 0 && static_cast<std::size_t>(record->m_id) < m_by_id.size()) {
            m_by_id[static_cast<std::size_t>(record->m_id)] = record;
        }
    }
}

// Depth-first pre-order: a record, then its children in the order of their sibling chain. The
// recursion depth is the depth of the class tree.
void class_registry::visit(class_info* record, std::int32_t& counter) {
    record->m_id = ++counter;
    for (class_info* child = record->m_first_child; child != nullptr; child = child->m_next_sibling) {
        visit(child, counter);
    }
    record->m_last_id = counter;
    m_by_name.emplace(record->m_name, record);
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
