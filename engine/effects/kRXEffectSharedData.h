#pragma once
// A parsed effect document, shared by every instance of the effect: its frame count and rate and
// its top-level object trees in document order. The resource manager keeps it under the document's
// URI; instances hold it through their dependencies.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/URI.h"
#include "engine/effects/kRXEffectSDObject.h"
#include "engine/resources/Resource.h"

namespace engine {

namespace serialization::protobuf::krx {
class EffectDocument;
}

class kRXEffectSharedData final : public Resource {
    KR_CLASS(kRXEffectSharedData, Resource)

    kRXEffectSharedData(ResourceLoader* loader, URI uri);
    ~kRXEffectSharedData() override;

    // Without an effect model the data stays empty: no frames, no objects.
    void build(const serialization::protobuf::krx::EffectDocument& document);

    [[nodiscard]] std::int32_t getFrameCount() const { return m_frame_count; }
    [[nodiscard]] std::int32_t getFrameRate() const { return m_frame_rate; }
    // frame count / frame rate, in the single precision the tracks end at; 0 without frames.
    [[nodiscard]] float getDuration() const;
    [[nodiscard]] const std::vector<std::unique_ptr<kRXEffectSDObject>>& getObjects() const {
        return m_objects;
    }
    [[nodiscard]] const URI& getDocumentURI() const { return m_document_uri; }
    void setDocumentURI(URI uri) { m_document_uri = std::move(uri); }

private:
    std::int32_t m_frame_count = 0;
    std::int32_t m_frame_rate = 0;
    std::vector<std::unique_ptr<kRXEffectSDObject>> m_objects;
    URI m_document_uri;
};

}  // namespace engine
