#include "tests/support/Python.h"

#include <cstdio>
#include <string>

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

std::string toHex(const void* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<const unsigned char*>(data)[i];
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0xF]);
    }
    return hex;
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

namespace {

// The first `count` lines of `text`, each cut to `width` characters: scripts carry their inputs as long
// literal lists, which say nothing in a failure report.
std::string head(const std::string& text, std::size_t count, std::size_t width) {
    std::string out;
    std::size_t lines = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (lines < count) {
            const std::string line = text.substr(begin, end - begin);
            out += line.size() > width ? line.substr(0, width) + " ..." : line;
            out += '\n';
        }
        ++lines;
        begin = end + 1;
    }
    if (lines > count) {
        out += "(" + std::to_string(lines - count) + " more lines)\n";
    }
    return out;
}

// The last `count` characters of `text`, where a traceback ends with its reason.
std::string tail(const std::string& text, std::size_t count) {
    return text.size() > count ? "..." + text.substr(text.size() - count) : text;
}

}  // namespace

std::string runPython(const std::string& script) {
    TempDir dir;
    const std::string path = dir.write("script.py", script);
    const std::string errors = dir.file("stderr.txt");
    const ProcessResult result =
        runCommand(shellQuote(pythonPath()) + " " + shellQuote(path) + " 2>" + shellQuote(errors));
    if (result.exit_code != 0) {
        ADD_FAILURE() << "python exited with " << result.exit_code << ":\n"
                      << tail(dir.read("stderr.txt"), 1500) << "\nscript:\n"
                      << head(script, 12, 160);
    }
    return result.output;
}

}  // namespace kr::test
