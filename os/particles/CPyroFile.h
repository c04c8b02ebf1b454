#pragma once
// The kit's effect file: the checked file data, the textures of its shapes, and its emitters by name.

#include <cstdint>
#include <memory>
#include <string_view>

#include "os/particles/CPyroParticleEmitter.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/PyroFileData.h"

namespace PyroParticles {

class PyroDrawingContext;

class CPyroFile final : public IPyroFile {
public:
    CPyroFile(std::shared_ptr<PyroDrawingContext> context, std::shared_ptr<const PyroFileData> data);
    ~CPyroFile() override;

    void createTextures() override;
    void destroyTextures() override;
    [[nodiscard]] std::uint32_t getEmitterCount() const override;
    [[nodiscard]] const char* getEmitterPrototypeName(std::uint32_t index) const override;
    [[nodiscard]] std::unique_ptr<IPyroParticleEmitter> createEmitter(std::string_view name) override;

    // The pixels of a disc shape (pyro.proto's Disc), R, G, B, A bytes bottom row first.
    [[nodiscard]] static std::vector<std::uint8_t> discPixels(std::uint32_t size, float hardness);

private:
    std::shared_ptr<PyroDrawingContext> m_context;
    std::shared_ptr<const PyroFileData> m_data;
    std::shared_ptr<CPyroParticleEmitter::Textures> m_textures;
};

}  // namespace PyroParticles
