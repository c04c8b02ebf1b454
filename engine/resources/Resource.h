#pragma once
// The base of everything the resource manager hands out: a URI and the class information by which
// typed requests tell what they got.

#include <memory>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine {

class Resource : public class_base, public std::enable_shared_from_this<Resource> {
    KR_CLASS(Resource, class_base)

    Resource() = default;
    explicit Resource(URI uri) : m_uri(std::move(uri)) {}
    ~Resource() override;

    [[nodiscard]] const URI& getURI() const { return m_uri; }
    void setURI(URI uri) { m_uri = std::move(uri); }

private:
    URI m_uri;
};

}  // namespace engine
