#pragma once
// A TrueType font file held in memory as it was read: the text styles hand its bytes to the glyph
// engine and the shaper, which parse them; nothing here looks inside. The bytes are not counted in
// the memory usage.

#include <string>

#include "engine/resources/Resource.h"

namespace engine {

class TrueTypeFontResource : public Resource {
    KR_CLASS(TrueTypeFontResource, Resource)

    explicit TrueTypeFontResource(ResourceLoader* loader) : Resource(loader) {}
    TrueTypeFontResource(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}
    ~TrueTypeFontResource() override;

    // The whole file; empty when it could not be read in full.
    [[nodiscard]] const std::string& getBytes() const { return m_bytes; }
    void setBytes(std::string bytes) { m_bytes = std::move(bytes); }

private:
    std::string m_bytes;
};

}  // namespace engine
