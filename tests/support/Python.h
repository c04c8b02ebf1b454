#pragma once
// Runs Debian's python3 (with numpy) so that tests can compare with an independent implementation.

#include <cstddef>
#include <string>

namespace kr::test {

struct ProcessResult {
    int exit_code = -1;
    std::string output;  // standard output
};

// Runs `script` with python3 and returns its standard output; a non-zero exit fails the test.
[[nodiscard]] std::string runPython(const std::string& script);

// Runs a shell command and collects its standard output.
[[nodiscard]] ProcessResult runCommand(const std::string& command);

// The bytes that a script printed as hexadecimal digits ("-" or nothing for no bytes).
[[nodiscard]] std::string fromHex(const std::string& hex);
// Lower-case hexadecimal digits of bytes, as Python's hex() and md5sum print them.
[[nodiscard]] std::string toHex(const void* data, std::size_t size);

// Quotes text for a shell command line.
[[nodiscard]] std::string shellQuote(const std::string& text);

[[nodiscard]] const char* pythonPath();
[[nodiscard]] const char* luajitPath();
[[nodiscard]] const char* sourceDir();

}  // namespace kr::test
