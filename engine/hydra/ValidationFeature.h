#pragma once
// A feature through which an editor checks a value before it offers it to the property's setter.

#include "engine/hydra/Feature.h"

namespace engine {

class ValidationFeature : public Feature {
public:
    // Whether the editor must refuse the value it holds; the features here never refuse.
    [[nodiscard]] virtual bool rejects() const { return false; }
    // Tells the feature that the editor changed the value; nothing here keeps track.
    virtual void valueChanged() {}
};

}  // namespace engine
