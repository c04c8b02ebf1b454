#pragma once
// Debian's protoc with the engine's schemas (every .proto of engine/serialization/protobuf/), so that
// tests check our messages against the reference encoder and decoder of the text format.

#include <string>

namespace kr::test {

// The binary encoding of a message given in protoc's text format; a text protoc refuses fails the test.
[[nodiscard]] std::string protocEncode(const std::string& type, const std::string& text);
// The text format of an encoded message, as protoc prints it; bytes protoc refuses fail the test.
[[nodiscard]] std::string protocDecode(const std::string& type, const std::string& bytes);

// Python source defining encode(type, text) -> bytes and decode(type, data) -> str over the same
// protoc, and varint(n) -> bytes and frame(data) -> bytes (a varint length, then the data), for test
// scripts that build or check files of several messages.
[[nodiscard]] std::string pythonProtocHelpers();

}  // namespace kr::test
