#pragma once
// Offers an editor a fixed list of named values for a property, in the order they were added. An
// editor that shows the choices offers nothing else, so the feature corrects no value.

#include <string>
#include <utility>
#include <vector>

#include "engine/hydra/ValidationFeature.h"

namespace engine {

template <class T>
class ChoiceFeature : public ValidationFeature {
public:
    using Choice = std::pair<std::string, T>;

    // Appends the choice unless one of that name is there already; answers the feature, so that
    // calls chain.
    ChoiceFeature& addChoice(const std::string& name, const T& value) {
        for (const Choice& choice : m_choices) {
            if (choice.first == name) {
                return *this;
            }
        }
        m_choices.emplace_back(name, value);
        return *this;
    }

    [[nodiscard]] const std::vector<Choice>& getChoices() const { return m_choices; }

    [[nodiscard]] bool correct(Property::Value& /*value*/) const override { return false; }
    void written(const Property::Value& /*value*/) override {}

private:
    std::vector<Choice> m_choices;
};

}  // namespace engine
