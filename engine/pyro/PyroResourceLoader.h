#pragma once
// Loads ".pyro" effect files (engine/serialization/protobuf/pyro.proto) as PyroFileResource and makes
// the particle library at "builtin://pyro_library", which the first file load asks for and every
// later one shares; each file depends on it.
//
// A file that cannot be opened gives nothing; one that the kit refuses gives nothing after
// "PyroParticlesLoader::load: <the kit's reason>". A library the kit cannot make gives nothing after
// "PyroLibraryResource: <the kit's reason>", and so does every file load after it. Around a loss of
// the graphics context, a file's textures are let go at suspend and made again at resume, and the
// library's index buffer is filled again at resume.

#include "engine/resources/BasicResourceLoader.h"

namespace engine::pyro {

class PyroResourceLoader final : public BasicResourceLoader {
    KR_CLASS(PyroResourceLoader, BasicResourceLoader)

    static constexpr std::int32_t kPriority = 50;

    [[nodiscard]] static PyroResourceLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

private:
    PyroResourceLoader() = default;
};

}  // namespace engine::pyro
