/*
 * Records GL calls by replacing entries of the engine's two function tables with generated
 * wrappers. Creating a log saves both tables and installs the wrappers; each wrapper notes its
 * name and arguments in the active log, then either forwards to the saved entry or returns a
 * default value, as the log's mode says. Destroying the log puts the saved tables back. The
 * entries are plain function pointers that can carry no state, so the saved tables and the active
 * log are globals, without locking, and only one log may live at a time.
 */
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

// Copies of the tables from before the wrappers went in. Forwarding has to go through these: the
// live entry is the wrapper itself, and calling it would recurse without end.
GLFunctions g_saved;
FixedFunctionGLFunctions g_saved_fixed;
// The log that receives the calls; null while none lives.
GLCallLog* g_active = nullptr;

// Brings each argument to one type so that any call fits a vector<double>. Enums become their
// number (GL_TEXTURE_2D reads 3553) and a pointer becomes its address, so a byte offset of 12
// passed as a pointer reads 12. Data behind a pointer is not recorded, such as the floats given to
// glUniform4fv.
template <class T>
double asArgument(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
    } else {
        return static_cast<double>(value);
    }
}

// The shared block's members belong to both tables, so an entry is named by its table and member.
template <class Table, auto Member>
struct NameOf {
    // Set by install. It holds just the pointer, so the name must outlive the log, as the string
    // literals used below do.
    static inline const char* value = "";
};

// Declared without a general definition, here and for live below, so only the two specialised
// tables can be used.
template <class Table>
Table& saved();
template <>
GLFunctions& saved<GLFunctions>() {
    return g_saved;
}
template <>
FixedFunctionGLFunctions& saved<FixedFunctionGLFunctions>() {
    return g_saved_fixed;
}
template <class Table>
Table& live();
template <>
GLFunctions& live<GLFunctions>() {
    return engine::renderer::gl();
}
template <>
FixedFunctionGLFunctions& live<FixedFunctionGLFunctions>() {
    return engine::renderer::fixedFunctionGL();
}

// Left undefined, so installing over a member that is not a plain function pointer fails to
// compile.
template <class Field>
struct Wrap;

// Splits the entry's type into its return type and arguments, which gives `call` exactly the
// signature the table expects.
template <class R, class... A>
struct Wrap<R (*)(A...)> {
    template <class Table, auto Member>
    static R call(A... args) {
        // With no active log the call goes straight to the saved entry, which matters for a
        // wrapper pointer that was copied out of the table and is called after the log has gone.
        if (g_active != nullptr) {
            g_active->record(NameOf<Table, Member>::value, {asArgument(args)...});
            if (!g_active->forwards()) {
                // R() is zero or null, and is also valid for void. A swallowed glGetError thus
                // reports no error, while a swallowed glCheckFramebufferStatus returns 0, which is
                // not the "complete" status. Output arrays are left untouched: after a swallowed
                // glGenTextures the caller's names keep their earlier values.
                return R();
            }
        }
        // Reached in forwarding mode after the call has been recorded, so a call that crashes
        // inside GL is already in the log.
        return (saved<Table>().*Member)(args...);
    }
};

// Takes the function pointer type out of a pointer to member, since decltype(Member) also names
// the owning class. For shared entries that owner is SharedGLFunctions rather than either table,
// which is why the table is passed to install as a parameter of its own.
template <class MemberPointer>
struct FieldOf;

template <class Field, class Owner>
struct FieldOf<Field Owner::*> {
    using type = Field;
};

// Each pair of table and member gets its own instance of `call`, and that is how a bare function
// pointer knows which name to record and which saved entry to forward to. For useProgram, the name
// "glUseProgram" is stored under that pair and the live entry then points to the instance made for
// the same pair.
template <class Table, auto Member>
void install(const char* name) {
    NameOf<Table, Member>::value = name;
    live<Table>().*Member = &Wrap<typename FieldOf<decltype(Member)>::type>::template call<Table, Member>;
}

// The shared commands' entry points of either table; only the framebuffer entry is named apart.
template <class Table>
void installShared(const char* bindFramebuffer) {
    using engine::renderer::SharedGLFunctions;
    // The name differs because OpenGL ES 1 has framebuffers only through an OES extension. It is
    // also the one shared entry whose name tells which table a call came through.
    install<Table, &SharedGLFunctions::bindFramebuffer>(bindFramebuffer);
    install<Table, &SharedGLFunctions::clearColor>("glClearColor");
    install<Table, &SharedGLFunctions::clearDepthf>("glClearDepthf");
    install<Table, &SharedGLFunctions::clearStencil>("glClearStencil");
    install<Table, &SharedGLFunctions::clear>("glClear");
    install<Table, &SharedGLFunctions::viewport>("glViewport");
    install<Table, &SharedGLFunctions::scissor>("glScissor");
    install<Table, &SharedGLFunctions::depthMask>("glDepthMask");
    install<Table, &SharedGLFunctions::depthFunc>("glDepthFunc");
    install<Table, &SharedGLFunctions::blendFunc>("glBlendFunc");
    install<Table, &SharedGLFunctions::lineWidth>("glLineWidth");
    install<Table, &SharedGLFunctions::colorMask>("glColorMask");
    install<Table, &SharedGLFunctions::enable>("glEnable");
    install<Table, &SharedGLFunctions::disable>("glDisable");
    install<Table, &SharedGLFunctions::cullFace>("glCullFace");
    install<Table, &SharedGLFunctions::bindBuffer>("glBindBuffer");
    install<Table, &SharedGLFunctions::drawArrays>("glDrawArrays");
    install<Table, &SharedGLFunctions::drawElements>("glDrawElements");
    install<Table, &SharedGLFunctions::texParameteri>("glTexParameteri");
}

}  // namespace

// A second log made while one is alive would save the first one's wrappers as if they were the
// real entries, so the check comes before anything is copied. EXPECT_EQ marks the test as failed
// but does not stop the constructor.
GLCallLog::GLCallLog(Mode mode) : m_mode(mode) {
    EXPECT_EQ(g_active, nullptr) << "one GL call log at a time";
    // Both tables must be copied before the first install; copied later, they would hold wrappers,
    // which would then forward to themselves and be put back by the destructor.
    g_saved = engine::renderer::gl();
    g_saved_fixed = engine::renderer::fixedFunctionGL();
    g_active = this;
    // A member without an install line keeps its own function, so its calls are neither recorded
    // nor swallowed. An entry added to a table therefore needs a line here as well.
    installShared<GLFunctions>("glBindFramebuffer");
    install<GLFunctions, &GLFunctions::useProgram>("glUseProgram");
    install<GLFunctions, &GLFunctions::activeTexture>("glActiveTexture");
    install<GLFunctions, &GLFunctions::bindTexture>("glBindTexture");
    install<GLFunctions, &GLFunctions::enableVertexAttribArray>("glEnableVertexAttribArray");
    install<GLFunctions, &GLFunctions::disableVertexAttribArray>("glDisableVertexAttribArray");
    install<GLFunctions, &GLFunctions::vertexAttribPointer>("glVertexAttribPointer");
    install<GLFunctions, &GLFunctions::uniform1i>("glUniform1i");
    install<GLFunctions, &GLFunctions::uniform1f>("glUniform1f");
    install<GLFunctions, &GLFunctions::uniform2fv>("glUniform2fv");
    install<GLFunctions, &GLFunctions::uniform3fv>("glUniform3fv");
    install<GLFunctions, &GLFunctions::uniform4fv>("glUniform4fv");
    install<GLFunctions, &GLFunctions::uniform2iv>("glUniform2iv");
    install<GLFunctions, &GLFunctions::uniformMatrix4fv>("glUniformMatrix4fv");
    install<GLFunctions, &GLFunctions::genBuffers>("glGenBuffers");
    install<GLFunctions, &GLFunctions::deleteBuffers>("glDeleteBuffers");
    install<GLFunctions, &GLFunctions::bufferData>("glBufferData");
    install<GLFunctions, &GLFunctions::bufferSubData>("glBufferSubData");
    install<GLFunctions, &GLFunctions::genTextures>("glGenTextures");
    install<GLFunctions, &GLFunctions::deleteTextures>("glDeleteTextures");
    install<GLFunctions, &GLFunctions::pixelStorei>("glPixelStorei");
    install<GLFunctions, &GLFunctions::texImage2D>("glTexImage2D");
    install<GLFunctions, &GLFunctions::texSubImage2D>("glTexSubImage2D");
    install<GLFunctions, &GLFunctions::compressedTexImage2D>("glCompressedTexImage2D");
    install<GLFunctions, &GLFunctions::generateMipmap>("glGenerateMipmap");
    install<GLFunctions, &GLFunctions::getError>("glGetError");
    install<GLFunctions, &GLFunctions::genFramebuffers>("glGenFramebuffers");
    install<GLFunctions, &GLFunctions::deleteFramebuffers>("glDeleteFramebuffers");
    install<GLFunctions, &GLFunctions::framebufferTexture2D>("glFramebufferTexture2D");
    install<GLFunctions, &GLFunctions::checkFramebufferStatus>("glCheckFramebufferStatus");
    install<GLFunctions, &GLFunctions::genRenderbuffers>("glGenRenderbuffers");
    install<GLFunctions, &GLFunctions::deleteRenderbuffers>("glDeleteRenderbuffers");
    install<GLFunctions, &GLFunctions::bindRenderbuffer>("glBindRenderbuffer");
    install<GLFunctions, &GLFunctions::renderbufferStorage>("glRenderbufferStorage");
    install<GLFunctions, &GLFunctions::framebufferRenderbuffer>("glFramebufferRenderbuffer");
    // Both tables are wrapped whichever one the test uses, so code that goes through the other is
    // caught too.
    installShared<FixedFunctionGLFunctions>("glBindFramebufferOES");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::hint>("glHint");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::matrixMode>("glMatrixMode");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::loadMatrixf>("glLoadMatrixf");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::loadIdentity>("glLoadIdentity");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::color4f>("glColor4f");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::pointParameterfv>("glPointParameterfv");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::pointSize>("glPointSize");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::texEnvi>("glTexEnvi");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::texEnvfv>("glTexEnvfv");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::fogfv>("glFogfv");
    // Recorded under the same name as the entry of the other table, as is bindTexture below, so
    // count("glActiveTexture") adds up the calls made through both.
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::activeTexture>("glActiveTexture");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::clientActiveTexture>(
        "glClientActiveTexture");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::bindTexture>("glBindTexture");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::enableClientState>("glEnableClientState");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::disableClientState>("glDisableClientState");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::vertexPointer>("glVertexPointer");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::normalPointer>("glNormalPointer");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::colorPointer>("glColorPointer");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::texCoordPointer>("glTexCoordPointer");
    install<FixedFunctionGLFunctions, &FixedFunctionGLFunctions::pointSizePointerOES>(
        "glPointSizePointerOES");
}

// Assigns whole tables, so an entry that was replaced while the log lived, such as the genTextures
// of NamedTextures, is undone with the rest. Changes made to a table in that time and meant to
// last are lost.
GLCallLog::~GLCallLog() {
    engine::renderer::gl() = g_saved;
    engine::renderer::fixedFunctionGL() = g_saved_fixed;
    g_active = nullptr;
}

// Matches the whole name, so "glBindFramebuffer" does not count "glBindFramebufferOES".
std::size_t GLCallLog::count(const std::string& name) const {
    return static_cast<std::size_t>(std::count_if(m_calls.begin(), m_calls.end(),
                                                  [&name](const GLCall& call) { return call.name == name; }));
}

// Gives the names in call order with repeats kept, so a test can compare a whole sequence. The
// strings are copies and stay usable after the log has gone.
std::vector<std::string> GLCallLog::names() const {
    std::vector<std::string> names;
    names.reserve(m_calls.size());
    for (const GLCall& call : m_calls) {
        names.push_back(call.name);
    }
    return names;
}

// Called by the wrappers before they forward or swallow, so the log has the same entries in either
// mode.
void GLCallLog::record(const char* name, std::vector<double> args) {
    m_calls.push_back({name, std::move(args)});
}

}  // namespace kr::test
