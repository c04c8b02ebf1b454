#include "tests/support/Protoc.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace kr::test {

namespace {

// The schema files, relative to the source tree (the path they import one another by).
std::vector<std::string> schemaFiles() {
    std::vector<std::string> files;
    const std::filesystem::path folder = std::filesystem::path(sourceDir()) / "engine/serialization/protobuf";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".proto") {
            files.push_back("engine/serialization/protobuf/" + entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string protocCommand(const std::string& mode, const std::string& type) {
    std::string command = shellQuote(KR_PROTOC) + " " + mode + "=" + shellQuote(type) +
                          " --proto_path=" + shellQuote(sourceDir());
    for (const std::string& file : schemaFiles()) {
        command += " " + shellQuote(file);
    }
    return command;
}

std::string run(const std::string& command, const std::string& input, const std::string& what) {
    TempDir dir;
    const std::string in = dir.write("in", input);
    const ProcessResult result =
        runCommand(command + " < " + shellQuote(in) + " 2> " + shellQuote(dir.file("errors")));
    EXPECT_EQ(result.exit_code, 0) << what << " failed: " << dir.read("errors");
    return result.output;
}

}  // namespace

std::string protocEncode(const std::string& type, const std::string& text) {
    return run(protocCommand("--encode", type), text, "protoc --encode=" + type + " of:\n" + text);
}

std::string protocDecode(const std::string& type, const std::string& bytes) {
    return run(protocCommand("--decode", type), bytes, "protoc --decode=" + type);
}

std::string pythonProtocHelpers() {
    std::string files = "[";
    for (const std::string& file : schemaFiles()) {
        files += "'" + file + "', ";
    }
    files += "]";
    return "import subprocess\n"
           "PROTOC = ['" KR_PROTOC "', '--proto_path=" KR_SOURCE_DIR "'] + " +
           files + "\n" +
           "def protoc(mode, type, data):\n"
           "    run = subprocess.run([PROTOC[0], mode + '=' + type] + PROTOC[1:], input=data,\n"
           "                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)\n"
           "    if run.returncode != 0:\n"
           "        raise RuntimeError('protoc %s=%s: %s' % (mode, type, run.stderr.decode()))\n"
           "    return run.stdout\n"
           "def encode(type, text):\n"
           "    return protoc('--encode', type, text.encode())\n"
           "def decode(type, data):\n"
           "    return protoc('--decode', type, data).decode()\n"
           "def varint(n):\n"
           "    out = bytearray()\n"
           "    while True:\n"
           "        byte = n & 0x7F\n"
           "        n >>= 7\n"
           "        if n:\n"
           "            out.append(byte | 0x80)\n"
           "        else:\n"
           "            out.append(byte)\n"
           "            return bytes(out)\n"
           "def frame(data):\n"
           "    return varint(len(data)) + data\n";
}

}  // namespace kr::test
