#include "tests/support/Protoc.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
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

const ProtocSchemas& protocSchemas() {
    // protoc's descriptor set, decoded here from the wire format so that nothing of the engine's
    // protobuf code takes part: "M\t<type>" and "F\t<type>\t<name>\t<number>\t<label>\t<type number>\t
    // <type name>\t<default>\t<packed>" lines.
    static const ProtocSchemas schemas = [] {
        const std::string output = runPython(pythonProtocHelpers() + R"(
import os, subprocess, tempfile

def varint_at(data, i):
    value, shift = 0, 0
    while True:
        byte = data[i]
        i += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, i

def records(data):
    i = 0
    while i < len(data):
        tag, i = varint_at(data, i)
        number, wire = tag >> 3, tag & 7
        if wire == 0:
            value, i = varint_at(data, i)
        elif wire == 2:
            size, i = varint_at(data, i)
            value, i = data[i:i + size], i + size
        elif wire == 1:
            value, i = data[i:i + 8], i + 8
        elif wire == 5:
            value, i = data[i:i + 4], i + 4
        else:
            raise RuntimeError('wire type %d' % wire)
        yield number, value

LABELS = {1: 'o', 2: 'r', 3: '*'}

def message(prefix, data):
    fields = list(records(data))
    name = prefix + '.' + next(v.decode() for n, v in fields if n == 1)
    print('M\t' + name)
    for number, value in fields:
        if number == 2:
            field = dict(records(value))
            packed = dict(records(field[8])).get(2, 0) if 8 in field else 0
            print('\t'.join(['F', name, field[1].decode(), str(field[3]), LABELS[field[4]], str(field[5]),
                             field.get(6, b'.').decode()[1:], field.get(7, b'').decode(), str(packed)]))
        elif number == 3:
            message(name, value)

with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, 'set')
    subprocess.run(PROTOC + ['--include_imports', '--descriptor_set_out=' + path], check=True)
    data = open(path, 'rb').read()
for number, file in records(data):
    package = dict(records(file))[2].decode()
    for n, value in records(file):
        if n == 4:
            message(package, value)
)");
        ProtocSchemas result;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> parts;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) {
                parts.push_back(cell);
            }
            if (parts.size() == 2 && parts[0] == "M") {
                result.messages.push_back(parts[1]);
            } else if (parts.size() == 9 && parts[0] == "F") {
                result.fields.push_back(ProtocField{parts[1], parts[2], std::stoi(parts[3]), parts[4][0],
                                                    std::stoi(parts[5]), parts[6], parts[7],
                                                    parts[8] == "1"});
            } else {
                ADD_FAILURE() << "unexpected line from the schema script: " << line;
            }
        }
        return result;
    }();
    return schemas;
}

std::string protocSignature(const std::string& message) {
    std::vector<ProtocField> fields;
    for (const ProtocField& field : protocSchemas().fields) {
        if (field.message == message) {
            fields.push_back(field);
        }
    }
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    const auto typeLetter = [](int type) {
        switch (type) {
            case 1:
                return 'd';
            case 2:
                return 'f';
            case 5:
                return 'i';
            case 8:
                return 'b';
            case 9:
                return 's';
            case 11:
                return 'm';
            case 12:
                return 'y';
            case 13:
                return 'u';
            case 14:
                return 'e';
            default:
                return '?';
        }
    };
    std::string signature;
    for (const ProtocField& field : fields) {
        if (!signature.empty()) {
            signature += ' ';
        }
        signature += std::to_string(field.number) + field.label + typeLetter(field.type);
        if (!field.default_value.empty()) {
            signature += "=" + field.default_value;
        }
        if (!field.type_name.empty()) {
            std::string name = field.type_name;
            const std::string base = "engine.serialization.protobuf.";
            if (name.starts_with(base)) {
                name.erase(0, base.size());
            }
            // A sub-package is a lower-case part before a dot ("splat.Collider.Kind").
            const std::size_t dot = name.find('.');
            if (dot != std::string::npos && std::islower(static_cast<unsigned char>(name[0])) != 0) {
                name.erase(0, dot + 1);
            }
            signature += ":" + name;
        }
        if (field.packed) {
            signature += 'p';
        }
    }
    return signature;
}

}  // namespace kr::test
