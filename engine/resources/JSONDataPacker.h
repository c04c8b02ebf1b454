#pragma once
// The packing strategy of atlas descriptions in JSON: a JSON object whose members are the frame
// entries, keyed by name, each
//
//     { "size": {"x": w, "y": h}, "origin": {"x": x, "y": y}, "rotated": bool }
//
// in atlas pixels, "origin" the sub-texture's corner: its bottom-left corner, or with top-left
// origins its top-left corner counted from the atlas's top edge. A missing member reads as 0 (false
// for "rotated"); a number may be an integer, a real (truncated) or a boolean. An entry whose
// geometry holds anything else, or a number outside the range of int, yields no frame.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/resources/TexturePackingStrategy.h"

namespace Json {
class Value;
}

namespace engine {

class JSONDataPacker final : public TexturePackingStrategy {
public:
    // `frames` is not copied and must outlive the packer; `prefix` is cut from the front of each
    // URI path to form the entry's key.
    JSONDataPacker(std::string prefix, const Json::Value& frames, bool topLeft);
    ~JSONDataPacker() override;

    void setAtlasSize(const Vector2<int>& size) override { m_atlas_size = size; }
    [[nodiscard]] std::optional<Frame> getFrame(const URI& uri) const override;

private:
    bool m_top_left;
    Vector2<int> m_atlas_size;
    std::string m_prefix;
    const Json::Value* m_frames;
};

}  // namespace engine
