#pragma once
// What a property editor needs to know of an editable property beyond its value: how to present it
// (a list of choices, a category heading). A property owns its features.

namespace engine {

class Feature {
public:
    Feature() = default;
    Feature(const Feature&) = default;
    Feature& operator=(const Feature&) = default;
    virtual ~Feature() = default;
};

}  // namespace engine
