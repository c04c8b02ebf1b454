#pragma once
// A material resource. Each actor that draws with it holds a binding of its own, made by the
// material's binding factory whenever the actor's material changes.

#include <memory>

#include "engine/resources/Resource.h"

namespace engine {

class MaterialBinding;

class Material : public Resource {
    KR_CLASS(Material, Resource)

    Material() = default;
    Material(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
    ~Material() override;

    // A new binding of this material. Material kinds return bindings of their own kind.
    [[nodiscard]] virtual std::shared_ptr<MaterialBinding> createMaterialBinding();
};

}  // namespace engine
