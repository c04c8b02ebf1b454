#pragma once

#include "engine/resources/Resource.h"

namespace engine {

// A linked GPU program. The renderer implements it; materials ask for programs by URI.
class GPUProgramResource : public Resource {
    KR_CLASS(GPUProgramResource, Resource)

    // "builtin://gpu_program/empty": the program of a material that has none; the renderer's
    // program loader recognises it.
    static const URI EMPTY;

    ~GPUProgramResource() override;

    [[nodiscard]] virtual bool isLinked() const = 0;

protected:
    GPUProgramResource(ResourceLoader* loader, URI uri);
};

}  // namespace engine
