/*
 * Lets tests compare recorded fixed-function command streams as plain text. NamedTextures puts a
 * counter in place of the texture-name generator, so the textures of a scene get predictable
 * names, while IdMesh pushes commands that carry its id instead of drawing real geometry. Both
 * kinds of number come back in the lines that describe builds, such as "bind 3", "vbuf 7" or "draw
 * 7". The model-view matrix passed to describe should be the one the stream was recorded with,
 * since matrices are named by comparing them with it.
 */
#include "tests/support/FixedFunctionFixtures.h"

#include <cstdio>
#include <cstring>

#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"

namespace kr::test {

namespace {

namespace r = engine::renderer;

// Shared by the whole file and set back to 1 by each NamedTextures, so a test's names don't depend
// on the tests run before it. Counting starts at 1 because GL keeps 0 for "no texture".
unsigned int g_next_name = 1;

// Has the signature of glGenTextures so that it can stand in the function table; a count of 0
// writes nothing.
void generateNames(int count, unsigned int* names) {
    for (int i = 0; i < count; ++i) {
        names[i] = g_next_name++;
    }
}

// "%.6g" drops trailing zeros and turns to an exponent for large values: 0.5 gives "0.5", 1 gives
// "1" and 1234567 gives "1.23457e+06". Values that differ only past the sixth digit print alike.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Compares bytes, so a matrix holding -0 where the identity holds 0 is not named "I". The identity
// is tested first: with an identity modelView the answer is "I", not "M". Anything else shows only
// elements 3, 7 and 11, so two matrices with the same translation but different rotation or scale
// give the same text.
std::string matrixName(const float* m, const engine::Matrix4& modelView) {
    if (std::memcmp(m, engine::Matrix4().m, sizeof(float) * 16) == 0) {
        return "I";
    }
    if (std::memcmp(m, modelView.m, sizeof(float) * 16) == 0) {
        return "M";
    }
    return "(" + number(m[3]) + "," + number(m[7]) + "," + number(m[11]) + ")";
}

std::string colorText(const float* c) {
    return number(c[0]) + " " + number(c[1]) + " " + number(c[2]) + " " + number(c[3]);
}

}  // namespace

// m_log is built before this body runs, so the real tables are already saved. The counter then
// replaces the log's wrapper for genTextures, which means texture generation is not logged; the
// log's destructor puts the real entry back.
NamedTextures::NamedTextures() {
    g_next_name = 1;
    r::gl().genTextures = &generateNames;
}

// This body runs before m_log is destroyed, so the GL calls made by the releases and the flush are
// still swallowed. Textures that have already gone are skipped by the failed lock.
NamedTextures::~NamedTextures() {
    for (const auto& weak : m_textures) {
        if (const auto texture = weak.lock()) {
            texture->releaseGLObject();
        }
    }
    engine::Resources::instance().flush();
}

std::shared_ptr<engine::OpenGLTextureInstance> NamedTextures::make(std::optional<engine::Matrix4> transform) {
    auto texture = std::make_shared<engine::OpenGLTexture>(nullptr);
    texture->setSize({64, 64});
    texture->setMemorySize({64, 64});
    // Kept as a weak pointer, so the fixture doesn't prolong the texture's life and the destructor
    // treats only those still held elsewhere.
    m_textures.push_back(texture);
    auto instance = std::make_shared<engine::OpenGLTextureInstance>(nullptr, texture);
    instance->refresh();
    if (transform) {
        instance->setUVTransform(*transform);
    }
    return instance;
}

IdMesh::IdMesh(std::uint32_t id, const engine::VertexDescription& layout) : m_id(id) {
    setVertexDescription(layout);
}

// The id travels as the buffer name: a mesh made with id 7 is described as "vbuf 7".
void IdMesh::bind(r::RenderBatch& batch) {
    r::BindVertexBufferCommand command;
    command.buffer = m_id;
    (void)batch.push(command);
}

// The id travels in `first`, the one field describe prints for a draw, so id 7 reads "draw 7".
void IdMesh::draw(r::RenderBatch& batch) {
    r::DrawArraysCommand command;
    command.primitive = 5;
    command.first = static_cast<std::int32_t>(m_id);
    command.count = 6;
    (void)batch.push(command);
}

// The struct given to as<> must be the one that belongs to the opcode of its case, because the
// payload is read as that type. Several cases print only part of the payload, so equal lines don't
// prove equal commands.
std::string describe(const RecordedCommand& c, const engine::Matrix4& modelView) {
    switch (c.opcode) {
        case r::Op_SetTransforms: {
            const auto command = c.as<r::SetTransformsCommand>();
            // Both matrices are compared with the identity instead of modelView, so they print as
            // "I" or as a translation, never as "M".
            return std::string("transforms P=") + matrixName(command.block.projection, engine::Matrix4()) +
                   " iP=" + matrixName(command.block.inverse_projection, engine::Matrix4());
        }
        case r::Op_Color: {
            const auto command = c.as<r::ColorCommand>();
            const float rgba[4] = {command.red, command.green, command.blue, command.alpha};
            return "color " + colorText(rgba);
        }
        case r::Op_LineWidth:
            return "linewidth " + number(c.as<r::LineWidthCommand>().width);
        case r::Op_LineStipple: {
            const auto command = c.as<r::LineStippleCommand>();
            return "stipple " + std::to_string(command.factor) + " " + std::to_string(command.pattern);
        }
        case r::Op_PointParameters: {
            const auto command = c.as<r::PointParametersCommand>();
            return "points " + number(command.constant) + " " + number(command.linear) + " " +
                   number(command.quadratic) + " " + number(command.size);
        }
        case r::Op_Enable:
            return "enable " + std::to_string(c.as<r::EnableCommand>().capability);
        case r::Op_Disable:
            return "disable " + std::to_string(c.as<r::DisableCommand>().capability);
        case r::Op_BindVertexBuffer:
            return "vbuf " + std::to_string(c.as<r::BindVertexBufferCommand>().buffer);
        case r::Op_DrawArrays:
            return "draw " + std::to_string(c.as<r::DrawArraysCommand>().first);
        case r::Op_TextureWrap:
            return "wrap " + std::to_string(c.as<r::TextureWrapCommand>().mode);
        case r::Op_TextureFilter:
            return "filter " + std::to_string(c.as<r::TextureFilterCommand>().filter);
        case r::Op_SetVertexLayout:
            return "layout " + std::to_string(c.as<r::SetVertexLayoutCommand>().stride);
        case r::Op_EnableTextureUnit: {
            const auto command = c.as<r::EnableTextureUnitCommand>();
            std::string text = "unit " + std::to_string(command.unit);
            // Without an environment the line stops at "unit 1"; with one it goes on as "unit 1
            // 32003005/02121230", and the four colour components follow only when the environment
            // has a colour.
            if (command.has_environment == 0) {
                return text;
            }
            text += " " + hex(command.environment.word_a) + "/" + hex(command.environment.word_b);
            if (command.environment.has_color != 0) {
                text += " " + colorText(command.environment.color);
            }
            return text;
        }
        case r::Op_DisableTextureUnitsAbove:
            return "above " + std::to_string(c.as<r::DisableTextureUnitsAboveCommand>().unit);
        case r::Op_DisableAllTextureUnits:
            return "units off";
        case r::Op_ResetTextureUnits:
            return "units reset";
        case r::Op_BindTexture:
            return "bind " + std::to_string(c.as<r::BindTextureCommand>().texture);
        case r::Op_BindTextureWithMatrix: {
            const auto command = c.as<r::BindTextureWithMatrixCommand>();
            return "bind " + std::to_string(command.texture) + " " + matrixName(command.matrix, modelView);
        }
        case r::Op_Fog: {
            const auto command = c.as<r::FogCommand>();
            return "fog " + std::to_string(command.mode) + " " + number(command.density) + " " +
                   number(command.start) + " " + number(command.end) + " " + colorText(command.color);
        }
        case r::Op_LoadModelViewMatrix:
            return "mv " + matrixName(c.as<r::LoadModelViewMatrixCommand>().matrix, modelView);
        case r::Op_DepthOffset: {
            const auto command = c.as<r::DepthOffsetCommand>();
            return "offset " + std::to_string(command.enable) + " " + number(command.offset);
        }
        // Commands without a text of their own show just their number, so a difference in their
        // payload goes unnoticed when streams are compared.
        default:
            return "op " + std::to_string(c.opcode);
    }
}

// Keeps one line per command in recorded order, so a line's index is also its command's index.
std::vector<std::string> describeAll(const std::vector<RecordedCommand>& commands,
                                     const engine::Matrix4& modelView) {
    std::vector<std::string> lines;
    lines.reserve(commands.size());
    for (const RecordedCommand& command : commands) {
        lines.push_back(describe(command, modelView));
    }
    return lines;
}

}  // namespace kr::test
