#pragma once

#include <memory>

namespace engine {

class Resource;

// Told about every resource the manager files or watches as an instance.
class ResourceObserver {
public:
    virtual ~ResourceObserver();
    virtual void onResourceAdded(const std::shared_ptr<Resource>& resource) = 0;

protected:
    ResourceObserver() = default;
    ResourceObserver(const ResourceObserver&) = default;
    ResourceObserver& operator=(const ResourceObserver&) = default;
};

}  // namespace engine
