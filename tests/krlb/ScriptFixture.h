#pragma once
// A fresh VM per test with the standard libraries, and the texts the binding library reports.
// With KR_TEST_TRACE_COMPILER=off in the environment the VM's trace compiler is off, and the
// binding reads fields as it does in such VMs (CTest runs the binding's tests both ways).

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "krlb/Error.h"
#include "krlb/TraceCompiler.h"
#include "tests/support/ScriptChunks.h"

namespace kr::test {

// Turns the trace compiler of the VM of `L` off when KR_TEST_TRACE_COMPILER=off is in the
// environment, for the fixtures whose VM is made elsewhere (the process-wide script state).
inline void applyTraceCompilerChoice(lua_State* L) {
    const char* const compiler = std::getenv("KR_TEST_TRACE_COMPILER");
    if (compiler != nullptr && std::strcmp(compiler, "off") == 0) {
        (void)krlb::setTraceCompiler(L, false);
    }
}

class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        applyTraceCompilerChoice(L);
        s_bindingErrors.clear();
        s_scriptErrors.clear();
        m_saved_binding = krlb::bindingErrorCallback;
        m_saved_script = krlb::scriptErrorCallback;
        krlb::bindingErrorCallback = [](const char* text) { s_bindingErrors.emplace_back(text); };
        krlb::scriptErrorCallback = [](const char* text) { s_scriptErrors.emplace_back(text); };
    }

    void TearDown() override {
        closeState();
        krlb::bindingErrorCallback = m_saved_binding;
        krlb::scriptErrorCallback = m_saved_script;
    }

    void closeState() {
        if (L != nullptr) {
            lua_close(L);
            L = nullptr;
        }
    }

    // Runs `code`; the error text, or empty on success. Results are dropped.
    std::string run(const std::string& code) { return runChunk(L, code); }

    // Runs `code` that must succeed and return one value, converted with tostring.
    std::string eval(const std::string& code) { return evalChunk(L, code); }

    void collect() { lua_gc(L, LUA_GCCOLLECT, 0); }

    lua_State* L = nullptr;
    static inline std::vector<std::string> s_bindingErrors;
    static inline std::vector<std::string> s_scriptErrors;

private:
    krlb::ErrorCallback m_saved_binding = nullptr;
    krlb::ErrorCallback m_saved_script = nullptr;
};

}  // namespace kr::test
