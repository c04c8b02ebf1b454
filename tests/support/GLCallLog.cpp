#include "tests/support/GLCallLog.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "engine/renderer/FixedFunctionGLFunctions.h"
#include "engine/renderer/GLFunctions.h"

namespace kr::test {

namespace {

using engine::renderer::FixedFunctionGLFunctions;
using engine::renderer::GLFunctions;

GLFunctions g_saved;
FixedFunctionGLFunctions g_saved_fixed;
GLCallLog* g_active = nullptr;

template <class T>
double asArgument(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
    } else {
        return static_cast<double>(value);
    }
}

template <auto Member>
struct NameOf {
    static inline const char* value = "";
};

// The saved table that a member of either table belongs to.
template <class Field>
GLFunctions& saved(Field GLFunctions::* /*member*/) {
    return g_saved;
}
template <class Field>
FixedFunctionGLFunctions& saved(Field FixedFunctionGLFunctions::* /*member*/) {
    return g_saved_fixed;
}
GLFunctions& live(const GLFunctions* /*table*/) {
    return engine::renderer::gl();
}
FixedFunctionGLFunctions& live(const FixedFunctionGLFunctions* /*table*/) {
    return engine::renderer::fixedFunctionGL();
}

template <class Field>
struct Wrap;

template <class R, class... A>
struct Wrap<R (*)(A...)> {
    template <auto Member>
    static R call(A... args) {
        if (g_active != nullptr) {
            g_active->record(NameOf<Member>::value, {asArgument(args)...});
            if (!g_active->forwards()) {
                return R();
            }
        }
        return (saved(Member).*Member)(args...);
    }
};

template <class MemberPointer>
struct FieldOf;

template <class Field, class Table>
struct FieldOf<Field Table::*> {
    using type = Field;
    using table = Table;
};

template <auto Member>
void install(const char* name) {
    NameOf<Member>::value = name;
    using Of = FieldOf<decltype(Member)>;
    live(static_cast<const typename Of::table*>(nullptr)).*Member =
        &Wrap<typename Of::type>::template call<Member>;
}

}  // namespace

GLCallLog::GLCallLog(Mode mode) : m_mode(mode) {
    EXPECT_EQ(g_active, nullptr) << "one GL call log at a time";
    g_saved = engine::renderer::gl();
    g_saved_fixed = engine::renderer::fixedFunctionGL();
    g_active = this;
    install<&GLFunctions::bindFramebuffer>("glBindFramebuffer");
    install<&GLFunctions::clearColor>("glClearColor");
    install<&GLFunctions::clearDepthf>("glClearDepthf");
    install<&GLFunctions::clearStencil>("glClearStencil");
    install<&GLFunctions::clear>("glClear");
    install<&GLFunctions::viewport>("glViewport");
    install<&GLFunctions::scissor>("glScissor");
    install<&GLFunctions::depthMask>("glDepthMask");
    install<&GLFunctions::depthFunc>("glDepthFunc");
    install<&GLFunctions::blendFunc>("glBlendFunc");
    install<&GLFunctions::lineWidth>("glLineWidth");
    install<&GLFunctions::colorMask>("glColorMask");
    install<&GLFunctions::enable>("glEnable");
    install<&GLFunctions::disable>("glDisable");
    install<&GLFunctions::cullFace>("glCullFace");
    install<&GLFunctions::bindBuffer>("glBindBuffer");
    install<&GLFunctions::drawArrays>("glDrawArrays");
    install<&GLFunctions::drawElements>("glDrawElements");
    install<&GLFunctions::texParameteri>("glTexParameteri");
    install<&GLFunctions::useProgram>("glUseProgram");
    install<&GLFunctions::activeTexture>("glActiveTexture");
    install<&GLFunctions::bindTexture>("glBindTexture");
    install<&GLFunctions::enableVertexAttribArray>("glEnableVertexAttribArray");
    install<&GLFunctions::disableVertexAttribArray>("glDisableVertexAttribArray");
    install<&GLFunctions::vertexAttribPointer>("glVertexAttribPointer");
    install<&GLFunctions::uniform1i>("glUniform1i");
    install<&GLFunctions::uniform1f>("glUniform1f");
    install<&GLFunctions::uniform2fv>("glUniform2fv");
    install<&GLFunctions::uniform3fv>("glUniform3fv");
    install<&GLFunctions::uniform4fv>("glUniform4fv");
    install<&GLFunctions::uniform2iv>("glUniform2iv");
    install<&GLFunctions::uniformMatrix4fv>("glUniformMatrix4fv");
    install<&GLFunctions::genBuffers>("glGenBuffers");
    install<&GLFunctions::deleteBuffers>("glDeleteBuffers");
    install<&GLFunctions::bufferData>("glBufferData");
    install<&GLFunctions::bufferSubData>("glBufferSubData");
    install<&GLFunctions::genTextures>("glGenTextures");
    install<&GLFunctions::deleteTextures>("glDeleteTextures");
    install<&GLFunctions::pixelStorei>("glPixelStorei");
    install<&GLFunctions::texImage2D>("glTexImage2D");
    install<&GLFunctions::texSubImage2D>("glTexSubImage2D");
    install<&GLFunctions::compressedTexImage2D>("glCompressedTexImage2D");
    install<&GLFunctions::generateMipmap>("glGenerateMipmap");
    install<&GLFunctions::getError>("glGetError");
    install<&GLFunctions::genFramebuffers>("glGenFramebuffers");
    install<&GLFunctions::deleteFramebuffers>("glDeleteFramebuffers");
    install<&GLFunctions::framebufferTexture2D>("glFramebufferTexture2D");
    install<&GLFunctions::checkFramebufferStatus>("glCheckFramebufferStatus");
    install<&GLFunctions::genRenderbuffers>("glGenRenderbuffers");
    install<&GLFunctions::deleteRenderbuffers>("glDeleteRenderbuffers");
    install<&GLFunctions::bindRenderbuffer>("glBindRenderbuffer");
    install<&GLFunctions::renderbufferStorage>("glRenderbufferStorage");
    install<&GLFunctions::framebufferRenderbuffer>("glFramebufferRenderbuffer");
    install<&FixedFunctionGLFunctions::bindFramebufferOES>("glBindFramebufferOES");
    install<&FixedFunctionGLFunctions::clearColor>("glClearColor");
    install<&FixedFunctionGLFunctions::clearDepthf>("glClearDepthf");
    install<&FixedFunctionGLFunctions::clearStencil>("glClearStencil");
    install<&FixedFunctionGLFunctions::clear>("glClear");
    install<&FixedFunctionGLFunctions::viewport>("glViewport");
    install<&FixedFunctionGLFunctions::scissor>("glScissor");
    install<&FixedFunctionGLFunctions::depthMask>("glDepthMask");
    install<&FixedFunctionGLFunctions::depthFunc>("glDepthFunc");
    install<&FixedFunctionGLFunctions::blendFunc>("glBlendFunc");
    install<&FixedFunctionGLFunctions::lineWidth>("glLineWidth");
    install<&FixedFunctionGLFunctions::colorMask>("glColorMask");
    install<&FixedFunctionGLFunctions::enable>("glEnable");
    install<&FixedFunctionGLFunctions::disable>("glDisable");
    install<&FixedFunctionGLFunctions::cullFace>("glCullFace");
    install<&FixedFunctionGLFunctions::bindBuffer>("glBindBuffer");
    install<&FixedFunctionGLFunctions::drawArrays>("glDrawArrays");
    install<&FixedFunctionGLFunctions::drawElements>("glDrawElements");
    install<&FixedFunctionGLFunctions::texParameteri>("glTexParameteri");
    install<&FixedFunctionGLFunctions::hint>("glHint");
    install<&FixedFunctionGLFunctions::matrixMode>("glMatrixMode");
    install<&FixedFunctionGLFunctions::loadMatrixf>("glLoadMatrixf");
    install<&FixedFunctionGLFunctions::loadIdentity>("glLoadIdentity");
    install<&FixedFunctionGLFunctions::color4f>("glColor4f");
    install<&FixedFunctionGLFunctions::pointParameterfv>("glPointParameterfv");
    install<&FixedFunctionGLFunctions::pointSize>("glPointSize");
    install<&FixedFunctionGLFunctions::texEnvi>("glTexEnvi");
    install<&FixedFunctionGLFunctions::texEnvfv>("glTexEnvfv");
    install<&FixedFunctionGLFunctions::fogfv>("glFogfv");
    install<&FixedFunctionGLFunctions::activeTexture>("glActiveTexture");
    install<&FixedFunctionGLFunctions::clientActiveTexture>("glClientActiveTexture");
    install<&FixedFunctionGLFunctions::bindTexture>("glBindTexture");
    install<&FixedFunctionGLFunctions::enableClientState>("glEnableClientState");
    install<&FixedFunctionGLFunctions::disableClientState>("glDisableClientState");
    install<&FixedFunctionGLFunctions::vertexPointer>("glVertexPointer");
    install<&FixedFunctionGLFunctions::normalPointer>("glNormalPointer");
    install<&FixedFunctionGLFunctions::colorPointer>("glColorPointer");
    install<&FixedFunctionGLFunctions::texCoordPointer>("glTexCoordPointer");
    install<&FixedFunctionGLFunctions::pointSizePointerOES>("glPointSizePointerOES");
}

GLCallLog::~GLCallLog() {
    engine::renderer::gl() = g_saved;
    engine::renderer::fixedFunctionGL() = g_saved_fixed;
    g_active = nullptr;
}

std::size_t GLCallLog::count(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(m_calls.begin(), m_calls.end(),
                                                  [&name](const GLCall& call) { return call.name == name; }));
}

std::vector<std::string> GLCallLog::names() const {
    std::vector<std::string> names;
    names.reserve(m_calls.size());
    for (const GLCall& call : m_calls) {
        names.push_back(call.name);
    }
    return names;
}

void GLCallLog::record(const char* name, std::vector<double> args) {
    m_calls.push_back({name, std::move(args)});
}

}  // namespace kr::test
