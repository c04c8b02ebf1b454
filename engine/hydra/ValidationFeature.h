#pragma once
// A feature that has a say in the values a property takes. An editor offers it a value before it
// writes it (correct may change it into one the property can take, answering whether it did) and
// tells it when a value was written.

#include "engine/hydra/Feature.h"
#include "engine/hydra/Property.h"

namespace engine {

class ValidationFeature : public Feature {
public:
    [[nodiscard]] virtual bool correct(Property::Value& value) const = 0;
    virtual void written(const Property::Value& value) = 0;
};

}  // namespace engine
