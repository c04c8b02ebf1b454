/*
 * Registers a loader for GLSL files and for the empty program URI, and turns each request into a
 * compiled shader or a linked program. A request goes through load(), which picks the program or
 * the shader path; both build a canonical URI and ask fetch for it before any GL object is made,
 * so equal requests share one resource. Shader text passes through readShaderSource() and
 * injectDefines() to compileShader(), at load and again at resume. suspend() and resume() work one
 * resource at a time and act only on platforms that lose their GL context; a GL name of 0 marks a
 * resource without its object.
 */
#include "engine/renderer/OpenGLES20ResourceLoader.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/FileSystem.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"

KR_CLASS_IMPL(engine::OpenGLES20ResourceLoader, engine::BasicResourceLoader,
              "engine::OpenGLES20ResourceLoader")

namespace engine {

namespace {

constexpr std::int32_t kPriority = 50;
// Initial bucket count of the two semantic maps, not a limit on their entries.
constexpr std::size_t kSemanticTableSize = 100;

// One loader object serves all four registrations, so load() has to tell shaders from programs by
// the requested URI.
void installLoaders(void* /*userData*/, Resources* resources) {
    OpenGLES20ResourceLoader* const loader = &OpenGLES20ResourceLoader::instance();
    for (const char* extension : {"vert", "frag", "glsl"}) {
        resources->addLoader(extension, OpenGLES20Shader::staticClassInfo(), loader, kPriority);
    }
    resources->addBuiltinLoader(GPUProgramResource::EMPTY.path(), OpenGLES20GPUProgram::staticClassInfo(),
                                loader, kPriority);
}

// Subscribes during static initialisation; the loader itself is constructed on the first
// instance() call, which here comes when the event is raised.
const evt::StaticSubscription<Resources*> g_install(&Resources::onInstallLoaders, &installLoaders);

// Guards both suspend() and resume(): when it is false the GL names stay valid and neither touches
// a resource.
bool nukesOpenGLContext() {
    return iPhoneDeviceInfo::instance().is("platform.suspend.nukes_opengl_context");
}

// The cast matters: std::isspace is undefined for negative values, which a plain char gives for
// non-ASCII bytes where char is signed.
bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A "#version" directive at the very start of the text (after blanks and line breaks): where its
// line ends (at the line break, which stays with the rest).
struct VersionDirective {
    std::size_t end = 0;
};

// Leaves out line breaks, unlike isBlank(), because the version number has to stand on the
// directive's own line.
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// For " \n#version 300 es\n" the directive starts at 2, its blank at 10 and its digits at 11; the
// scan stops at 14 and the line break found at 17 becomes the end.
std::optional<VersionDirective> findVersion(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    constexpr std::string_view kDirective = "#version";
    // Also covers text that is empty or ends early: compare() accepts a position equal to the size
    // and shortens the count to what is left.
    if (text.compare(at, kDirective.size(), kDirective) != 0) {
        return std::nullopt;
    }
    at += kDirective.size();
    const std::size_t spaces = at;
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    const std::size_t digits = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    // Both a gap and at least one digit are required, so "#version100" and "#version es" count as
    // no directive and the defines then go to the very top.
    if (spaces == digits || digits == at) {
        return std::nullopt;
    }
    // The rest of the line ("es", a comment) belongs to the directive.
    const std::size_t lineEnd = text.find('\n', at);
    return VersionDirective{lineEnd == std::string::npos ? text.size() : lineEnd};
}

// Empty defines are dropped before paths are made and text is written, so {"A", ""} and {"A"} give
// the same canonical URI and the same source.
std::vector<std::string> nonEmpty(const std::vector<std::string>& defines) {
    std::vector<std::string> kept;
    kept.reserve(defines.size());
    std::copy_if(defines.begin(), defines.end(), std::back_inserter(kept),
                 [](const std::string& define) { return !define.empty(); });
    return kept;
}

// "|" separates the defines of a canonical path, so a define holding one is escaped.
std::string escapeDefine(const std::string& define) {
    std::string escaped;
    escaped.reserve(define.size());
    for (const char c : define) {
        if (c == '|') {
            escaped += "%7C";
        } else if (c == '%') {
            escaped += "%25";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Only the first option is looked at, and one that holds no void* gives null. The pointer must
// have been stored from a class_base pointer, because the cast back from void* cannot adjust it;
// the callers then fast_cast the result to the option type they need.
const class_base* optionObject(const LoadOptions& options) {
    if (options.empty()) {
        return nullptr;
    }
    void* const* const pointer = std::get_if<void*>(&options.front().second);
    return pointer != nullptr ? static_cast<const class_base*>(*pointer) : nullptr;
}

}  // namespace

OpenGLES20ResourceLoader& OpenGLES20ResourceLoader::instance() {
    static OpenGLES20ResourceLoader loader;
    return loader;
}

OpenGLES20ResourceLoader::OpenGLES20ResourceLoader()
    : m_uniform_semantics(kSemanticTableSize), m_attribute_semantics(kSemanticTableSize) {
    fillSemanticTables();
}

// Semantics are the name's position in its table plus one, so the order of the name arrays has to
// agree with the semantic constants.
void OpenGLES20ResourceLoader::fillSemanticTables() {
    for (std::size_t i = 0; i < std::size(kUniformSemanticNames); ++i) {
        m_uniform_semantics.emplace(kUniformSemanticNames[i], static_cast<std::int32_t>(i + 1));
    }
    for (std::size_t i = 0; i < std::size(kAttributeSemanticNames); ++i) {
        m_attribute_semantics.emplace(kAttributeSemanticNames[i], static_cast<std::int32_t>(i + 1));
    }
}

std::int32_t OpenGLES20ResourceLoader::uniformSemanticOf(const std::string& name) const {
    const auto found = m_uniform_semantics.find(name);
    return found != m_uniform_semantics.end() ? found->second : UniformSemantic_Constant;
}

std::int32_t OpenGLES20ResourceLoader::attributeSemanticOf(const std::string& name) const {
    const auto found = m_attribute_semantics.find(name);
    return found != m_attribute_semantics.end() ? found->second : AttributeSemantic_Other;
}

std::string OpenGLES20ResourceLoader::injectDefines(const std::string& source,
                                                    const std::vector<std::string>& defines) {
    const std::vector<std::string> kept = nonEmpty(defines);
    if (kept.empty()) {
        return source;
    }
    const std::optional<VersionDirective> version = findVersion(source);
    std::string text;
    text.reserve(source.size() + 64 * kept.size());
    // The line the rest of the file starts on: the one of the directive, or the first.
    std::size_t line = 1;
    std::size_t rest = 0;
    if (version) {
        // The directive has to stay ahead of the defines, since GLSL allows only blanks and
        // comments before "#version".
        text.append(source, 0, version->end);
        text += '\n';
        line += static_cast<std::size_t>(
            std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(version->end), '\n'));
        rest = version->end;
    }
    for (const std::string& define : kept) {
        text += "#define ";
        text += define;
        text += '\n';
    }
    // "#line n" numbers the line after it n, as Mesa and glslang read it in every GLSL ES version.
    text += "#line ";
    text += std::to_string(line);
    text += '\n';
    text.append(source, rest, std::string::npos);
    return text;
}

bool OpenGLES20ResourceLoader::readShaderSource(std::string& text, const URI& file,
                                                const std::vector<std::string>& defines) {
    // Cleared first so that a file that cannot be opened and an empty one end in the same check,
    // whatever the caller passed in.
    text.clear();
    if (const std::shared_ptr<File> opened = FileSystem::instance().open(file)) {
        opened->readAll(text);
    }
    if (text.empty()) {
        return false;
    }
    text = injectDefines(text, defines);
    return true;
}

// Defines {"A", "B|C"} on "x.frag" give "x.frag?defines=A|B%7CC". Their order is kept, so the same
// defines in another order make another resource.
std::string OpenGLES20ResourceLoader::makeShaderPath(const URI& file,
                                                     const std::vector<std::string>& defines) {
    std::string path = file.path() + "?defines=";
    bool first = true;
    for (const std::string& define : nonEmpty(defines)) {
        if (!first) {
            path += '|';
        }
        path += escapeDefine(define);
        first = false;
    }
    return path;
}

// The vertex URI can itself contain "|" from its defines; the length in front tells where it ends,
// so two different pairs cannot produce the same URI.
URI OpenGLES20ResourceLoader::makeProgramUri(const URI& vertexShader, const URI& fragmentShader) {
    const std::string vertex = vertexShader.getURI();
    return URI("instance",
               "es20program/" + std::to_string(vertex.size()) + ":" + vertex + "|" + fragmentShader.getURI());
}

std::optional<std::uint32_t> OpenGLES20ResourceLoader::compileShader(std::int32_t stage,
                                                                     const std::string& text) {
    if (stage != OpenGLShader::Stage_Vertex && stage != OpenGLShader::Stage_Fragment) {
        return std::nullopt;
    }
    const GLuint shader =
        glCreateShader(stage == OpenGLShader::Stage_Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (shader == 0) {
        return std::nullopt;
    }
    // A null length array makes GL read up to the terminator, and GL copies the text during
    // glShaderSource, so the string need not outlive the call.
    const char* const source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        return shader;
    }
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminator while the written count does not, so the later
    // resize cuts the log to its real text. A length of 0 leaves it empty and the source is
    // printed instead.
    std::string log(static_cast<std::size_t>(std::max(length, 0)), '\0');
    GLsizei written = 0;
    if (length > 0) {
        glGetShaderInfoLog(shader, length, &written, log.data());
    }
    log.resize(static_cast<std::size_t>(std::max(written, 0)));
    if (log.empty()) {
        log = "\n" + text;
    }
    dbg::print("OpenGLES20ShaderLoader: Error loading shader: '%s'", log.c_str());
    glDeleteShader(shader);
    return std::nullopt;
}

// Rebuilds from the source URI, stage and defines the shader has kept, and stores 0 when compiling
// fails, so no stale name stays behind.
bool OpenGLES20ResourceLoader::compileInto(OpenGLES20Shader& shader) {
    std::string text;
    if (shader.getSourceUri()) {
        (void)readShaderSource(text, *shader.getSourceUri(), shader.getDefines());
    }
    const std::optional<std::uint32_t> name = compileShader(shader.getStage(), text);
    shader.setGLName(name.value_or(0));
    return name.has_value();
}

LoadResult OpenGLES20ResourceLoader::load(Resources& /*resources*/, const ResourceFetchFunction& fetch,
                                          const URI& requested, const URI& file, const LoadOptions& options,
                                          const casting::class_info& /*wanted*/) {
    if (requested == GPUProgramResource::EMPTY) {
        return loadProgram(fetch, options);
    }
    return loadShader(fetch, file, options);
}

LoadResult OpenGLES20ResourceLoader::loadProgram(const ResourceFetchFunction& fetch,
                                                 const LoadOptions& options) {
    // Both casts give null when the option is absent or of another type, and that ends the load
    // here.
    const auto* const programOptions = OpenGLGPUProgramOptions::fast_cast(optionObject(options));
    if (programOptions == nullptr) {
        dbg::print(
            "OpenGLES20ResourceLoader::load - ERROR - No OpenGLGPUProgramOptions provided for loading a "
            "OpenGLES20GPUProgram");
        return {};
    }
    // The stage is checked as well as the type, so two swapped shaders are refused before any GL
    // program is created.
    const auto vertex = casting::fast_cast<OpenGLES20Shader>(programOptions->m_vertex_shader);
    if (!vertex || vertex->getStage() != OpenGLShader::Stage_Vertex) {
        dbg::print(
            "OpenGLES20ResourceLoader::load - ERROR - No vertex shader or shader is not of correct type");
        return {};
    }
    const auto fragment = casting::fast_cast<OpenGLES20Shader>(programOptions->m_fragment_shader);
    if (!fragment || fragment->getStage() != OpenGLShader::Stage_Fragment) {
        dbg::print(
            "OpenGLES20ResourceLoader::load - ERROR - No fragment shader or shader is not of correct type");
        return {};
    }
    const URI uri = makeProgramUri(vertex->getURI(), fragment->getURI());
    // The last flag of the result is true for a resource that was already there and false for a
    // new one, which also carries the URI to file it under.
    if (std::shared_ptr<Resource> found = fetch(uri, OpenGLES20GPUProgram::staticClassInfo())) {
        return {std::move(found), std::nullopt, nullptr, false, true};
    }
    auto program = std::make_shared<OpenGLES20GPUProgram>(this, uri);
    const GLuint name = glCreateProgram();
    if (name == 0) {
        return {};
    }
    program->setGLName(name);
    if (!program->attachAndLink(programOptions->m_verbose, *vertex, *fragment)) {
        dbg::print(
            "OpenGLES20ResourceLoader::load - ERROR - Unable to link vertex shader (%s) and fragment "
            "shader(%s)",
            vertex->getURI().getURI().c_str(), fragment->getURI().getURI().c_str());
        if (!program->getInfoLog().empty()) {
            dbg::print("OpenGLES20ResourceLoader::load - ERROR - %s", program->getInfoLog().c_str());
        }
        return {};
    }
    // Reached only after a successful link. Both shaders are recorded on the program, as resume()
    // needs them to relink it.
    program->addDependency(vertex);
    program->addDependency(fragment);
    program->setShaders(vertex.get(), fragment.get());
    return {program, uri, nullptr, false, false};
}

LoadResult OpenGLES20ResourceLoader::loadShader(const ResourceFetchFunction& fetch, const URI& file,
                                                const LoadOptions& options) {
    const std::string extension = file.getExtension();
    if (extension != "vert" && extension != "frag" && extension != "glsl") {
        return {};
    }
    // The extension only sets a default: "glsl" means fragment unless options say otherwise, and
    // the options' type overrides even "vert".
    std::int32_t stage = extension == "vert" ? OpenGLShader::Stage_Vertex : OpenGLShader::Stage_Fragment;
    std::optional<std::string> entryPoint;
    std::vector<std::string> defines;
    if (const auto* const shaderOptions = OpenGLShaderOptions::fast_cast(optionObject(options))) {
        stage = shaderOptions->m_type;
        entryPoint = shaderOptions->m_entry_point;
        defines = nonEmpty(shaderOptions->m_defines);
        if (stage != OpenGLShader::Stage_Vertex && stage != OpenGLShader::Stage_Fragment) {
            dbg::print("OpenGLES20ShaderLoader::load - '%s' resolves to an unknown shader type",
                       file.getURI().c_str());
            return {};
        }
    }
    if (entryPoint && *entryPoint != "main") {
        dbg::print(
            "OpenGLES20ShaderLoader::load - '%s', '%s' is an invalid name for the program entry point, only "
            "'main' "
            "is supported",
            file.getURI().c_str(), entryPoint->c_str());
        return {};
    }
    // Built before the defines are moved into the shader; the code below reads them from the
    // shader instead.
    const URI canonical(file.scheme(), makeShaderPath(file, defines));
    if (std::shared_ptr<Resource> found = fetch(canonical, OpenGLES20Shader::staticClassInfo())) {
        return {std::move(found), std::nullopt, nullptr, false, true};
    }
    auto shader = std::make_shared<OpenGLES20Shader>(this, canonical, stage, file,
                                                     entryPoint.value_or(std::string()), std::move(defines));
    std::string text;
    if (!readShaderSource(text, file, shader->getDefines())) {
        return {};
    }
    const std::optional<std::uint32_t> name = compileShader(stage, text);
    if (!name) {
        return {};
    }
    shader->setGLName(*name);
    return {shader, canonical, nullptr, false, false};
}

void OpenGLES20ResourceLoader::suspend(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                       const std::shared_ptr<Resource>& resource) {
    if (!nukesOpenGLContext()) {
        return;
    }
    // Names are zeroed after deletion so that nothing later deletes them again; in a new context
    // the same number could belong to another object.
    if (auto* const program = OpenGLES20GPUProgram::fast_cast(resource.get())) {
        if (program->getGLName() != 0) {
            glDeleteProgram(program->getGLName());
            program->setGLName(0);
        }
    } else if (auto* const shader = OpenGLES20Shader::fast_cast(resource.get())) {
        if (shader->getGLName() != 0) {
            glDeleteShader(shader->getGLName());
            shader->setGLName(0);
        }
    }
}

void OpenGLES20ResourceLoader::resume(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                      const std::shared_ptr<Resource>& resource) {
    if (!nukesOpenGLContext()) {
        return;
    }
    // A program first gets a fresh, empty GL object and is then linked from its two shaders; a
    // shader is compiled from its file again, so edits to the file since loading take effect.
    if (auto* const program = OpenGLES20GPUProgram::fast_cast(resource.get())) {
        program->setGLName(glCreateProgram());
        if (program->getGLName() != 0 && program->getVertexShader() != nullptr &&
            program->getFragmentShader() != nullptr) {
            (void)program->attachAndLink(false, *program->getVertexShader(), *program->getFragmentShader());
        }
    } else if (auto* const shader = OpenGLES20Shader::fast_cast(resource.get())) {
        (void)compileInto(*shader);
    }
}

}  // namespace engine
