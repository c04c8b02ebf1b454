#pragma once
// Reads effect files: the bytes of one PyroFile message (engine/serialization/protobuf/pyro.proto,
// whose header lists what is refused), checked whole before anything is made of them.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "os/particles/PyroFileData.h"

namespace PyroParticles {

class IPyroFileIO;

class PyroFileReader {
public:
    // The largest file read (the protobuf reader's limit).
    static constexpr std::int64_t kMaxFileBytes = std::int64_t{64} << 20;
    static constexpr std::size_t kMaxEmitters = 4096;
    static constexpr std::size_t kMaxShapes = 1024;
    static constexpr std::size_t kMaxLayers = 64;
    static constexpr std::size_t kMaxKeys = 256;
    static constexpr std::size_t kMaxBursts = 1024;
    static constexpr std::uint32_t kMaxParticlesPerEmitter = 65536;
    static constexpr float kMaxRate = 1.0e6F;
    static constexpr std::uint32_t kMaxTextureSide = 4096;
    static constexpr std::uint32_t kMaxDiscSize = 1024;

    // Throws CPyroException with the reason.
    [[nodiscard]] static std::shared_ptr<const PyroFileData> read(const void* data, std::size_t size);
    // The bytes from the start to the end of `io`, read whole; throws when they cannot be.
    [[nodiscard]] static std::shared_ptr<const PyroFileData> read(IPyroFileIO& io);
};

}  // namespace PyroParticles
