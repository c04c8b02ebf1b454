#include "tests/support/Python.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/support/TempDir.h"

namespace kr::test {

const char* pythonPath() {
    return KR_PYTHON;
}
const char* luajitPath() {
    return KR_LUAJIT;
}
const char* sourceDir() {
    return KR_SOURCE_DIR;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

ProcessResult runCommand(const std::string& command) {
    ProcessResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string runPython(const std::string& script) {
    TempDir dir;
    const std::string path = dir.write("script.py", script);
    const ProcessResult result = runCommand(shellQuote(pythonPath()) + " " + shellQuote(path));
    EXPECT_EQ(result.exit_code, 0) << "python failed on:\n" << script;
    return result.output;
}

}  // namespace kr::test
