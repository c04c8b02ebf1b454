#pragma once
// Loads effect documents ("krx" files, engine/serialization/protobuf/krx.proto: one EffectDocument
// filling the file) as kRXEffectSharedData, which the manager keeps under the requested URI, and
// hands every request a new kRXEffectResource over it: a document is parsed once, whatever the number
// of instances.
//
// Refused, with a message and an empty result: a file that does not open, bytes that are no whole
// EffectDocument, and an effect whose frame rate is not positive (its frames would have no length,
// or a negative one). A document without an effect model is an effect of no frames and no objects.

#include <cstdint>
#include <memory>
#include <span>

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class kRXEffectSharedData;

class kRXEffectResourceLoader final : public BasicResourceLoader {
    KR_CLASS(kRXEffectResourceLoader, BasicResourceLoader)

    static constexpr std::int32_t kPriority = 50;

    [[nodiscard]] static kRXEffectResourceLoader& instance();

    // The shared data of a document's bytes, or null (with the message naming `file`).
    [[nodiscard]] std::shared_ptr<kRXEffectSharedData> read(std::span<const std::uint8_t> bytes,
                                                            const URI& requested, const URI& file);

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    // A new instance over the shared data; nothing for a resource of any other class.
    [[nodiscard]] InstanceResult instantiate(Resources& resources, const ResourceFetchFunction& fetch,
                                             const std::shared_ptr<Resource>& resource) override;

private:
    kRXEffectResourceLoader() = default;
};

}  // namespace engine
