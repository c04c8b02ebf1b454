#pragma once
// The kit's library.
//
// Version numbers are major << 16 | minor << 8 | build; this kit is 1.1.15 (65807). A library is made
// for the version its caller was written against: every 1.1 build is served (the interface has not
// changed within 1.1), any other major or minor version is refused. The flags choose what a vertex
// carries besides its position: kFlagVertexColor its colour, kFlagTexCoords its texture coordinate;
// other bits are refused. With both (3) a vertex is 24 bytes: position, colour, texture coordinate.
//
// A drawing pass holds at most the library's maximum of particles, 512 unless init says otherwise and
// never more than 16384, so that every vertex of a pass has a 16-bit index.

#include <cstdint>
#include <memory>

#include "os/particles/IPyroParticleLibrary.h"

namespace PyroParticles {

class PyroDrawingContext;

class CPyroParticleLibrary final : public IPyroParticleLibrary {
public:
    static constexpr std::uint32_t kVersion = (1U << 16U) | (1U << 8U) | 15U;
    static constexpr std::uint32_t kFlagVertexColor = 0x1;
    static constexpr std::uint32_t kFlagTexCoords = 0x2;
    static constexpr std::uint32_t kDefaultMaxParticlesPerPass = 512;
    static constexpr std::uint32_t kMostParticlesPerPass = 16384;

    // Throws CPyroException for a version or flags it does not serve.
    CPyroParticleLibrary(std::uint32_t version, std::uint32_t flags);
    ~CPyroParticleLibrary() override;

    void init(PyroGraphics::IDevice* device, std::uint32_t maxParticlesPerPass) override;
    [[nodiscard]] std::unique_ptr<IPyroFile> loadFile(IPyroFileIO& io) override;
    void beginFrame() override;
    [[nodiscard]] std::uint32_t getMaxParticlesPerPass() const override;
    void release() override;

    // The vertex format flags it asks the device for (VertexFormat.h).
    [[nodiscard]] std::uint32_t getVertexFormat() const;

private:
    std::shared_ptr<PyroDrawingContext> m_context;
};

}  // namespace PyroParticles
