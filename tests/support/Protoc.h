#pragma once
// Debian's protoc with the engine's schemas (every .proto of engine/serialization/protobuf/), so that
// tests check our messages against the reference encoder and decoder of the text format.

#include <string>
#include <vector>

namespace kr::test {

// One field as protoc describes it, read from its descriptor set by a script of ours.
struct ProtocField {
    std::string message;  // the full type name of the message that holds it
    std::string name;
    int number = 0;
    char label = 'o';  // 'o' optional, 'r' required, '*' repeated
    // protoc's type number (FieldDescriptorProto.Type: 2 float, 5 int32, 8 bool, 9 string, 11 message...)
    int type = 0;
    std::string type_name;      // the message or enum type, without the leading dot; empty otherwise
    std::string default_value;  // as the schema gives it; empty when it gives none
    bool packed = false;
};

struct ProtocSchemas {
    std::vector<std::string> messages;  // full type names, nested types included
    std::vector<ProtocField> fields;
};

// Every schema of engine/serialization/protobuf/ as protoc compiles it (computed once).
[[nodiscard]] const ProtocSchemas& protocSchemas();

// A message's fields in number order, one token each: the number, the label ('o', 'r', '*'), the type
// (s string, y bytes, b bool, i int32, u uint32, f float, d double, e enum, m message), "=" and the
// default when the schema gives one, ":" and the type's name for a message or an enum (relative to
// engine.serialization.protobuf and to a sub-package of it), "p" when packed. For example
// "1rs 2oe=KIND_1:Joint.Kind 3*m:v2f". `message` is the full type name.
[[nodiscard]] std::string protocSignature(const std::string& message);

// The binary encoding of a message given in protoc's text format; a text protoc refuses fails the test.
[[nodiscard]] std::string protocEncode(const std::string& type, const std::string& text);
// The text format of an encoded message, as protoc prints it; bytes protoc refuses fail the test.
[[nodiscard]] std::string protocDecode(const std::string& type, const std::string& bytes);

// Python source defining encode(type, text) -> bytes and decode(type, data) -> str over the same
// protoc, and varint(n) -> bytes and frame(data) -> bytes (a varint length, then the data), for test
// scripts that build or check files of several messages.
[[nodiscard]] std::string pythonProtocHelpers();

}  // namespace kr::test
