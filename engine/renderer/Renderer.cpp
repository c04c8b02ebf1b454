/*
 * Keeps one process-wide table of renderer factories, a slot per kind plus one that overrides
 * both, and builds renderers from it. Registration and the scoped overrides swap a slot's content
 * and hand back or keep the old one; createRenderer reads the table at each call, so a back end
 * must be registered before then.
 */
#include "engine/renderer/Renderer.h"

#include <utility>

#include "engine/core/dbg/Print.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::renderer::Renderer, engine::class_base, "engine::renderer::Renderer")

namespace engine::renderer {

namespace {
struct FactoryTable {
    RendererFactory fixed_function;
    RendererFactory shader;
    RendererFactory every_kind;  // set by tests

    RendererFactory& of(RendererKind kind) { return kind == RendererKind::Shader ? shader : fixed_function; }
};

FactoryTable& factories() {
    // Built on first use, so registration during static initialisation works in whatever order
    // files initialise.
    static FactoryTable table;
    return table;
}
}  // namespace

Renderer::~Renderer() = default;

const char* rendererKindName(RendererKind kind) {
    return kind == RendererKind::Shader ? "shader" : "fixed-function";
}

RendererFactory registerRenderer(RendererKind kind, RendererFactory factory) {
    return std::exchange(factories().of(kind), std::move(factory));
}

ScopedRendererFactory::ScopedRendererFactory(RendererFactory factory)
    : m_previous(std::exchange(factories().every_kind, std::move(factory))) {}

ScopedRendererFactory::ScopedRendererFactory(RendererKind kind, RendererFactory factory)
    : m_kind(kind), m_previous(registerRenderer(kind, std::move(factory))) {}

ScopedRendererFactory::~ScopedRendererFactory() {
    // An empty m_kind marks the override of every kind. Nested overrides must end in reverse
    // order, or an older factory is put back too late.
    if (m_kind) {
        (void)registerRenderer(*m_kind, std::move(m_previous));
    } else {
        factories().every_kind = std::move(m_previous);
    }
}

std::unique_ptr<Renderer> createRenderer() {
    FactoryTable& table = factories();
    if (table.every_kind) {
        return table.every_kind();
    }
    const std::optional<int> major = iPhoneDeviceInfo::instance().getInt("opengl.version.major");
    const RendererKind kind = rendererKindFor(major);
    const RendererFactory& factory = table.of(kind);
    // An empty std::function would throw when called; an absent version is printed as 0.
    if (!factory) {
        dbg::print(
            "createRenderer - WARNING - OpenGL major version %d needs the %s renderer, which this build "
            "does not have",
            major.value_or(0), rendererKindName(kind));
        return nullptr;
    }
    return factory();
}

}  // namespace engine::renderer
