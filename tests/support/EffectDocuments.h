#pragma once
// Effect documents for the effect tests: written from protobuf text by protoc into a folder mounted
// as the database "effects" ("effects://<name>.krx"), and a texture loader for the effects' images
// ("texture://effect/img/<name>.png") that makes plain textures of 32 x 16 pixels, except for images
// whose name starts with "missing", which do not load.

#include <memory>
#include <string>

namespace engine {
class kRXEffectResource;
}

namespace kr::test {

inline constexpr int kImageWidth = 32;
inline constexpr int kImageHeight = 16;

// Writes `text` (an EffectDocument in protoc's text format) as "effects://<name>.krx" and returns that
// URI's text. Installs the texture loader the first time.
std::string writeEffect(const std::string& name, const std::string& text);
// Writes raw bytes as "effects://<name>" and returns the URI's text.
std::string writeEffectBytes(const std::string& name, const std::string& bytes);

// A new instance of the document `text`, written under `name` first.
[[nodiscard]] std::shared_ptr<engine::kRXEffectResource> loadEffect(const std::string& name,
                                                                    const std::string& text);

}  // namespace kr::test
