#pragma once
// What the particle kit draws through. The host implements it: the kit creates its vertex buffer, its
// pictures and their textures through it, and for each range of quads it draws sets the blend mode and
// the texture, writes the quads' vertices into the vertex buffer and asks for the range to be drawn.
// Every operation answers 0 when it did what was asked; anything else is a failure the kit works
// around (a picture without a texture, a range not drawn).
//
// A quad is four vertices around its rim (top left, bottom left, bottom right, top right as the camera
// sees it, counter-clockwise), drawn as the triangles (0, 2, 3) and (0, 1, 2): quad i of a buffer starts
// at vertex 4i.

#include <cstdint>
#include <memory>

namespace PyroParticles::PyroGraphics {

class CBitmap;
class ITexture;
class IVertexBuffer2;

// The factor codes of setBlendMode. Alpha weighs by the source's alpha as a source factor and by one
// minus it as a destination factor, so that (Alpha, Alpha) is plain alpha blending, (Alpha, One)
// additive, (One, Alpha) premultiplied and (One, One) unweighted additive blending.
enum BlendFactor : int {
    BlendFactor_Zero = 0,
    BlendFactor_One = 1,
    BlendFactor_Color = 2,
    BlendFactor_InverseColor = 3,
    BlendFactor_Alpha = 4,
};

// The createBitmap flag for an encoded picture.
inline constexpr std::uint32_t kBitmapEncoded = 0x1;

class IDevice {
public:
    IDevice() = default;
    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;
    virtual ~IDevice();

    // For the quads drawn next.
    virtual int setBlendMode(int source, int destination) = 0;
    // A buffer for `vertexCount` vertices laid out as `formatFlags` says (VertexFormat.h), which the kit
    // rewrites every drawing pass (`usage` 1).
    virtual int createVertexBuffer(std::unique_ptr<IVertexBuffer2>& out, std::uint32_t vertexCount,
                                   std::uint32_t usage, std::uint32_t formatFlags) = 0;
    virtual int createTexture(std::unique_ptr<ITexture>& out, const CBitmap& bitmap) = 0;
    // With kBitmapEncoded in `flags`: a PNG or JPEG file's bytes, `lengthOrWidth` of them (`height` is
    // not used), decoded. Otherwise R, G, B, A bytes of `lengthOrWidth` x `height` pixels, bottom row
    // first, which the bitmap may borrow: the kit keeps them until the texture is made.
    virtual int createBitmap(std::unique_ptr<CBitmap>& out, const void* data, std::uint32_t lengthOrWidth,
                             std::uint32_t height, std::uint32_t flags) = 0;
    // For the quads drawn next; null draws them without a picture. Only stage 0 is used.
    virtual int setTexture(int stage, ITexture* texture) = 0;
    // Quads firstQuad to firstQuad + quadCount - 1 of the buffer, as last written.
    virtual int drawQuads(IVertexBuffer2& buffer, std::uint32_t firstQuad, std::uint32_t quadCount) = 0;
    // 1 when a vertex's colour bytes go R, G, B, A; 0 for B, G, R, A.
    virtual int isRGBA() = 0;
};

}  // namespace PyroParticles::PyroGraphics
