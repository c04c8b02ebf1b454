#pragma once
// The mark of a URI whose load failed: filed under the URI and the wanted class, it makes the manager
// answer later requests for them with null instead of loading again, until the URI is unloaded.

#include "engine/resources/Resource.h"

namespace engine {

class NullResource final : public Resource {
    KR_CLASS(NullResource, Resource)

    // Its loader is the process-wide NullLoader.
    explicit NullResource(URI uri);
    ~NullResource() override;
};

}  // namespace engine
