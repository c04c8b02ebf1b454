#pragma once
// A picture the device made for the kit; the kit owns it, and destroying it lets the picture go.

namespace PyroParticles::PyroGraphics {

class ITexture {
public:
    ITexture() = default;
    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;
    virtual ~ITexture();
};

}  // namespace PyroParticles::PyroGraphics
