#pragma once
// The registry through which scripts load and unload text styles by name. What it hands out is the
// style's own text texture ("builtin://text_styles/" followed by the name), which carries the style's
// shared data and, for a prepacked style, its atlas textures; it remembers each weakly.

#include <map>
#include <memory>
#include <string>

namespace engine {

class TextTextureResource;
class URI;

class TextStyles {
public:
    [[nodiscard]] static TextStyles& get();

    // The style's text texture, made when no live one is known; empty when it cannot be made.
    [[nodiscard]] std::shared_ptr<TextTextureResource> load(const std::string& name);
    // Unloads the style's text texture from the resource manager and forgets it.
    void unload(const std::string& name);

    [[nodiscard]] static URI uriFor(const std::string& name);

private:
    TextStyles() = default;

    std::map<std::string, std::weak_ptr<TextTextureResource>> m_styles;
};

}  // namespace engine
