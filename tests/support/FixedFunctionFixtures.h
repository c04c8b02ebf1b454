#pragma once
// Fixtures for the fixed-function materials' recording tests: GL textures with distinct names made
// without a context, a mesh that records its id, and a one-line description of each recorded command
// ("bind 3", "unit 1 32003005/02121230", "mv M") so that whole streams compare as text.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Matrix4.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/resources/MeshResource.h"
#include "tests/support/GLCallLog.h"
#include "tests/support/RenderStream.h"

namespace kr::test {

// GL calls swallowed while it lives; textures made under it get names 1, 2, 3, ... When it goes,
// textures still alive lose their names and queued deletions run, so that no made-up name reaches
// a real context later.
class NamedTextures {
public:
    NamedTextures();
    NamedTextures(const NamedTextures&) = delete;
    NamedTextures& operator=(const NamedTextures&) = delete;
    ~NamedTextures();

    // An instance of a new 64 x 64 texture; with `transform`, its user UV transform.
    [[nodiscard]] std::shared_ptr<engine::OpenGLTextureInstance> make(
        std::optional<engine::Matrix4> transform = std::nullopt);

private:
    GLCallLog m_log{GLCallLog::Mode::Swallow};
    std::vector<std::weak_ptr<engine::OpenGLTexture>> m_textures;
};

// Binding records op 18 with the mesh's id, drawing op 19 (first = id).
class IdMesh final : public engine::MeshResource {
public:
    IdMesh(std::uint32_t id, const engine::VertexDescription& layout);
    void bind(engine::renderer::RenderBatch& batch) override;
    void draw(engine::renderer::RenderBatch& batch) override;
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override { return std::nullopt; }

private:
    std::uint32_t m_id;
};

// One line per command. Op 35 and op 33 show their matrix as "I" (identity), "M" (`modelView`) or
// the translation part "(x,y,z)"; colours and floats print with up to 6 significant digits.
[[nodiscard]] std::string describe(const RecordedCommand& command, const engine::Matrix4& modelView);
[[nodiscard]] std::vector<std::string> describeAll(const std::vector<RecordedCommand>& commands,
                                                   const engine::Matrix4& modelView);

}  // namespace kr::test
