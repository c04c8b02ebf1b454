#pragma once
// The named values an editor offers for a property, in the order they were added.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/hydra/ValidationFeature.h"

namespace engine {

template <class T>
class ChoiceFeature : public ValidationFeature {
public:
    using Choice = std::pair<std::string, T>;

    // Appends the choice unless one of that name is there already (the first value stays); returns
    // the feature, so that calls chain.
    ChoiceFeature& addChoice(const std::string& name, const T& value) {
        const bool known = std::any_of(m_choices.begin(), m_choices.end(),
                                       [&name](const Choice& choice) { return choice.first == name; });
        if (!known) {
            m_choices.emplace_back(name, value);
        }
        return *this;
    }

    [[nodiscard]] const std::vector<Choice>& getChoices() const { return m_choices; }

private:
    std::vector<Choice> m_choices;
};

}  // namespace engine
