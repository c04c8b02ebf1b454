/*
 * Turns a vertex and a fragment stage into a linked GL program and copies what GL reports about
 * its active variables into tables that drawing code can read without asking GL again.
 * attachAndLink drives the work: it clears the old state, binds attribute locations, links, then
 * runs readUniforms and readAttributes, and marks the program linked last. It needs a current GL
 * context, a GL name already set on the program and stages that have theirs. Binding for a draw is
 * separate: recordBind writes a command into a batch and makes no GL call.
 */
#include "engine/renderer/OpenGLES20GPUProgram.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/HashString.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLES20ResourceLoader.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::OpenGLES20GPUProgram, engine::OpenGLGPUProgramResource, "engine::OpenGLES20GPUProgram")

namespace engine {

namespace {

// One active variable as GL reports it.
struct ActiveVariable {
    // Spelled as GL reports it, so an array's name ends in "[0]".
    std::string name;
    GLint size = 0;
    GLenum type = 0;
    // Stays -1 for a variable GL gives no location, such as a built-in whose name starts with
    // "gl_".
    GLint location = -1;
};

// Ties a companion's name suffix to the type it must have and to the UniformInfo member that
// receives its location. The member pointer lets one loop in readUniforms serve both suffixes.
struct LinkedSuffix {
    const char* suffix;
    ShaderValueType type;
    std::int32_t OpenGLGPUProgramResource::UniformInfo::*field;
};

constexpr LinkedSuffix kLinkedSuffixes[] = {
    {"_mx", ShaderValueType_M4F, &OpenGLGPUProgramResource::UniformInfo::linked_matrix_location},
    {"_is_valid", ShaderValueType_Bool, &OpenGLGPUProgramResource::UniformInfo::linked_validity_location},
};

bool isSampler(GLenum type) {
    const ShaderValueType value = shaderValueTypeOf(type);
    return value == ShaderValueType_Sampler2D || value == ShaderValueType_SamplerCube;
}

// The caller supplies the name buffer, which must hold the longest uniform name and its
// terminator, since GL cuts off a name that does not fit.
std::vector<ActiveVariable> activeUniforms(GLuint program, std::vector<char>& buffer) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::vector<ActiveVariable> variables(static_cast<std::size_t>(std::max(count, 0)));
    for (GLint i = 0; i < count; ++i) {
        ActiveVariable& v = variables[static_cast<std::size_t>(i)];
        GLsizei length = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length,
                           &v.size, &v.type, buffer.data());
        // GL's length leaves out the terminating null, so it is the exact size of the name.
        v.name.assign(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
        v.location = glGetUniformLocation(program, v.name.c_str());
    }
    return variables;
}

}  // namespace

OpenGLES20GPUProgram::OpenGLES20GPUProgram(ResourceLoader* loader, URI uri)
    : OpenGLGPUProgramResource(loader, std::move(uri), &OpenGLES20GPUProgram::recordBind) {}

OpenGLES20GPUProgram::~OpenGLES20GPUProgram() {
    if (m_gl_name != 0) {
        // The lambda copies the GL name instead of capturing this, because the task may run after
        // the object is gone.
        Resources::instance().runOrQueue([name = m_gl_name] { glDeleteProgram(name); });
        m_gl_name = 0;
    }
}

// Static and typed on the base class so that the constructor can hand it to the base as a plain
// function pointer. The downcast holds because this class passes the function only for its own
// objects.
void OpenGLES20GPUProgram::recordBind(const OpenGLGPUProgramResource& program, renderer::RenderBatch& batch) {
    renderer::UseProgramCommand command;
    command.program = static_cast<const OpenGLES20GPUProgram&>(program).m_gl_name;
    (void)batch.push(command);
}

bool OpenGLES20GPUProgram::attachAndLink(bool verbose, const OpenGLES20Shader& vertex,
                                         const OpenGLES20Shader& fragment) {
    // Cleared before anything can fail, so a failed relink cannot leave the tables of an earlier
    // link behind. The two read methods rely on this too: readUniforms only appends.
    m_linked = false;
    m_attributes.clear();
    m_uniforms.clear();

    glAttachShader(m_gl_name, vertex.getGLName());
    glAttachShader(m_gl_name, fragment.getGLName());
    // Binding the built-in names before linking gives them the locations the renderer enables: the
    // linker's own choice need not follow the order in which GL lists the attributes.
    for (std::size_t k = 0; k < std::size(kAttributeSemanticNames); ++k) {
        // A bound location takes effect at the next link, so this must come before glLinkProgram.
        // Binding a name that the shader does not use is allowed and does no harm.
        glBindAttribLocation(m_gl_name, static_cast<GLuint>(k), kAttributeSemanticNames[k]);
    }
    glLinkProgram(m_gl_name);
    GLint status = GL_FALSE;
    glGetProgramiv(m_gl_name, GL_LINK_STATUS, &status);

    if (verbose) {
        dbg::print("OpenGLES20GPUProgram\n==================");
        dbg::print("  Vertex Program:   %s", vertex.getURI().getURI().c_str());
        dbg::print("  Fragment Program: %s\n  Linked Shader Variables:", fragment.getURI().getURI().c_str());
    }
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(m_gl_name, GL_INFO_LOG_LENGTH, &length);
        // GL's log length counts the terminating null while the written count does not: a length
        // of 43 allocates 43 characters and the resize below trims them to 42. With a length of 0
        // nothing is fetched and the log ends up empty.
        m_info_log.assign(static_cast<std::size_t>(std::max(length, 0)), '\0');
        GLsizei written = 0;
        if (length > 0) {
            glGetProgramInfoLog(m_gl_name, length, &written, m_info_log.data());
        }
        m_info_log.resize(static_cast<std::size_t>(std::max(written, 0)));
        return false;
    }
    m_info_log.clear();
    readUniforms(verbose);
    readAttributes(verbose);
    // Set only after both tables are filled, so isLinked() never reports true for a program whose
    // variables are still unread.
    m_linked = true;
    return true;
}

// Works in two passes over one snapshot of the active uniforms. The first records samplers and
// claims their companions; the second records whatever is left unclaimed, which is why samplers
// lead the table.
void OpenGLES20GPUProgram::readUniforms(bool verbose) {
    const OpenGLES20ResourceLoader& loader = OpenGLES20ResourceLoader::instance();
    GLint uniformLength = 0;
    GLint attributeLength = 0;
    glGetProgramiv(m_gl_name, GL_ACTIVE_UNIFORM_MAX_LENGTH, &uniformLength);
    glGetProgramiv(m_gl_name, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &attributeLength);
    // At least one character, so that GL gets a valid buffer even when the program has no active
    // variables.
    std::vector<char> buffer(static_cast<std::size_t>(std::max({uniformLength, attributeLength, 1})));
    const std::vector<ActiveVariable> uniforms = activeUniforms(m_gl_name, buffer);
    // Marks uniforms that already have an entry or were absorbed by a sampler, so the second pass
    // does not record them again.
    std::vector<bool> handled(uniforms.size(), false);
    m_uniforms.reserve(uniforms.size());

    for (std::size_t i = 0; i < uniforms.size(); ++i) {
        const ActiveVariable& sampler = uniforms[i];
        if (!isSampler(sampler.type)) {
            continue;
        }
        UniformInfo info;
        info.name = sampler.name;
        info.name_hash = renderer::hashString(info.name);
        info.semantic = loader.uniformSemanticOf(sampler.name);
        info.value_type = shaderValueTypeOf(sampler.type);
        info.element_count = sampler.size;
        info.location = sampler.location;
        handled[i] = true;
        if (verbose) {
            dbg::print("    Uniform:   %s, type: %s", info.name.c_str(), shaderValueTypeText(sampler.type));
        }
        for (const LinkedSuffix& linked : kLinkedSuffixes) {
            // For a sampler "s_tex" this asks for "s_tex_mx" and then "s_tex_is_valid". A sampler
            // array is reported as "s_tex[0]", and "s_tex[0]_mx" cannot name a uniform, so it gets
            // no companions.
            const GLint location = glGetUniformLocation(m_gl_name, (sampler.name + linked.suffix).c_str());
            // Without this test, -1 would match a listed built-in uniform, whose location is -1 as
            // well.
            if (location == -1) {
                continue;
            }
            for (std::size_t j = 0; j < uniforms.size(); ++j) {
                if (j == i || uniforms[j].location != location) {
                    continue;
                }
                const ActiveVariable& companion = uniforms[j];
                if (shaderValueTypeOf(companion.type) == linked.type) {
                    info.*linked.field = location;
                    // Set only when the type fits; otherwise the uniform stays unclaimed and the
                    // second pass gives it an ordinary entry.
                    handled[j] = true;
                    if (verbose) {
                        dbg::print("    Uniform:   %s, type: %s, linked(%s)", companion.name.c_str(),
                                   shaderValueTypeText(companion.type), sampler.name.c_str());
                    }
                } else {
                    dbg::print(
                        "OpenGLES20GPUProgram::attachAndLink - WARNING - '%s' qualifies as a linked matrix "
                        "uniform "
                        "for a texture sampler, but '%s' is not a matrix type",
                        companion.name.c_str(), shaderValueTypeText(companion.type));
                }
                break;
            }
        }
        m_uniforms.push_back(std::move(info));
    }

    for (std::size_t i = 0; i < uniforms.size(); ++i) {
        if (handled[i]) {
            continue;
        }
        const ActiveVariable& uniform = uniforms[i];
        UniformInfo info;
        // The semantic is looked up with GL's full name, before the "[0]" is cut off below.
        info.semantic = loader.uniformSemanticOf(uniform.name);
        info.name = uniform.name;
        // "u_bones[0]" has 10 characters and becomes "u_bones" with 7. The hash is taken after the
        // cut, so lookups by hash must use the short name.
        if (info.name.size() >= 3 && info.name.compare(info.name.size() - 3, 3, "[0]") == 0) {
            info.name.resize(info.name.size() - 3);
        }
        info.name_hash = renderer::hashString(info.name);
        info.value_type = shaderValueTypeOf(uniform.type);
        // Only vec4 has an array type of its own here. Arrays of other types keep their element
        // type and show their length in element_count alone; a vec4 array of length 1 stays a
        // plain vec4.
        if (info.value_type == ShaderValueType_V4F && uniform.size > 1) {
            info.value_type = ShaderValueType_V4FArray;
        }
        info.element_count = uniform.size;
        info.location = uniform.location;
        if (verbose) {
            dbg::print("    Uniform:   %s, type: %s", info.name.c_str(), shaderValueTypeText(uniform.type));
        }
        m_uniforms.push_back(std::move(info));
    }
}

// Entries stand in the order GL lists the attributes, which need not be the order of their
// locations. Code that feeds vertex data must therefore use info.location, not the index in the
// table.
void OpenGLES20GPUProgram::readAttributes(bool verbose) {
    const OpenGLES20ResourceLoader& loader = OpenGLES20ResourceLoader::instance();
    GLint count = 0;
    GLint maxLength = 0;
    glGetProgramiv(m_gl_name, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(m_gl_name, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    std::vector<char> buffer(static_cast<std::size_t>(std::max(maxLength, 1)));
    m_attributes.assign(static_cast<std::size_t>(std::max(count, 0)), AttributeInfo{});
    for (GLint k = 0; k < count; ++k) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(m_gl_name, static_cast<GLuint>(k), static_cast<GLsizei>(buffer.size()), &length,
                          &size, &type, buffer.data());
        const std::string name(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
        AttributeInfo& info = m_attributes[static_cast<std::size_t>(k)];
        info.semantic = loader.attributeSemanticOf(name);
        info.value_type = shaderValueTypeOf(type);
        info.element_count = size;
        info.location = glGetAttribLocation(m_gl_name, name.c_str());
        if (verbose) {
            dbg::print("    Attribute: %s, type: %s", name.c_str(), shaderValueTypeText(type));
        }
    }
}

}  // namespace engine
