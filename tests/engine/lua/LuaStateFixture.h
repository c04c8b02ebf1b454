#pragma once
// A freshly initialised script state of its own per test, and what its scripts report.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"

namespace kr::test {

class LuaStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_state = engine::lua::LuaState::create();
        ASSERT_TRUE(m_state->initialize(true));
        L = m_state->state();
    }

    void TearDown() override { m_state.reset(); }

    // tostring of the value of `expression`; a failure is reported with the script's message.
    std::string eval(const std::string& expression) {
        const std::string code = "return tostring(" + expression + ")";
        dbg::PrintCapture capture;
        const int top = lua_gettop(L);
        std::string result;
        if (!m_state->executeString(code.c_str(), 1)) {
            ADD_FAILURE() << "script failed: " << expression << "\n  " << joined(capture.messages());
        } else {
            result = lua_tostring(L, -1);
        }
        lua_settop(L, top);
        return result;
    }

    // What running `code` reports, without the "unknown_code_N:line: " that every chunk's messages
    // start with; empty when it runs through.
    std::string errorOf(const std::string& code) {
        dbg::PrintCapture capture;
        if (m_state->executeString(code.c_str(), 0)) {
            return {};
        }
        std::string text = joined(capture.messages());
        if (text.rfind("unknown_code_", 0) == 0) {
            const std::size_t line = text.find(':');
            const std::size_t end = line == std::string::npos ? line : text.find(": ", line + 1);
            if (end != std::string::npos) {
                text.erase(0, end + 2);
            }
        }
        return text;
    }

    void expectResults(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [expression, expected] : cases) {
            EXPECT_EQ(eval(expression), expected) << expression;
        }
    }

    void expectErrors(const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [code, expected] : cases) {
            EXPECT_EQ(errorOf(code), expected) << code;
        }
    }

    static std::string joined(const std::vector<std::string>& messages) {
        std::string text;
        for (const auto& m : messages) {
            text += text.empty() ? m : "\n" + m;
        }
        return text;
    }

    std::unique_ptr<engine::lua::LuaState> m_state;
    lua_State* L = nullptr;
};

}  // namespace kr::test
