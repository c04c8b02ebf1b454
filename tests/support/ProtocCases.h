#pragma once
// Messages of the engine's schemas checked against protoc: what protoc writes from a text, the engine
// reads (or refuses, when a required field is missing at any depth), and what the engine writes back
// is byte for byte what protoc wrote and decodes to the same text.

#include <span>

namespace kr::test {

struct ProtocCase {
    // The type name after "engine.serialization.protobuf." ("splat.Collider", "v2i").
    const char* type;
    // The message in protoc's text format.
    const char* text;
    // Whether serialization::parseFromArray accepts protoc's encoding of it.
    bool parses;
};

void expectProtocRoundTrips(std::span<const ProtocCase> cases);

}  // namespace kr::test
