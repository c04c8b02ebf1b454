#include "os/particles/CPyroFile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "os/particles/CPyroException.h"
#include "os/particles/PyroDrawingContext.h"
#include "os/particles/graphics/CBitmap.h"
#include "os/particles/graphics/IDevice.h"
#include "os/particles/graphics/ITexture.h"

namespace PyroParticles {

namespace {

std::unique_ptr<PyroGraphics::ITexture> makeTexture(PyroGraphics::IDevice& device,
                                                    const PyroFileData::Shape& shape) {
    std::unique_ptr<PyroGraphics::CBitmap> bitmap;
    std::vector<std::uint8_t> disc;
    int answer = -1;
    switch (shape.source) {
        case PyroFileData::Shape::Source::Encoded:
            answer = device.createBitmap(bitmap, shape.bytes.data(),
                                         static_cast<std::uint32_t>(shape.bytes.size()), 0,
                                         PyroGraphics::kBitmapEncoded);
            break;
        case PyroFileData::Shape::Source::Raw:
            answer = device.createBitmap(bitmap, shape.bytes.data(), shape.width, shape.height, 0);
            break;
        case PyroFileData::Shape::Source::Disc:
            disc = CPyroFile::discPixels(shape.width, shape.hardness);
            answer = device.createBitmap(bitmap, disc.data(), shape.width, shape.height, 0);
            break;
        case PyroFileData::Shape::Source::None:
            return nullptr;
    }
    if (answer != 0 || !bitmap) {
        return nullptr;
    }
    std::unique_ptr<PyroGraphics::ITexture> texture;
    if (device.createTexture(texture, *bitmap) != 0) {
        return nullptr;
    }
    return texture;
}

}  // namespace

CPyroFile::CPyroFile(std::shared_ptr<PyroDrawingContext> context, std::shared_ptr<const PyroFileData> data)
    : m_context(std::move(context)),
      m_data(std::move(data)),
      m_textures(std::make_shared<CPyroParticleEmitter::Textures>()) {}

CPyroFile::~CPyroFile() {
    destroyTextures();
}

void CPyroFile::createTextures() {
    destroyTextures();
    PyroGraphics::IDevice* const device = m_context->getDevice();
    if (device == nullptr) {
        return;
    }
    m_textures->reserve(m_data->shapes.size());
    for (const PyroFileData::Shape& shape : m_data->shapes) {
        m_textures->push_back(makeTexture(*device, shape));
    }
}

void CPyroFile::destroyTextures() {
    m_textures->clear();
}

std::uint32_t CPyroFile::getEmitterCount() const {
    return static_cast<std::uint32_t>(m_data->emitters.size());
}

const char* CPyroFile::getEmitterPrototypeName(std::uint32_t index) const {
    if (index >= m_data->emitters.size()) {
        return nullptr;
    }
    return m_data->emitters[index].name.c_str();
}

std::unique_ptr<IPyroParticleEmitter> CPyroFile::createEmitter(std::string_view name) {
    const auto found = std::find_if(m_data->emitters.begin(), m_data->emitters.end(),
                                    [name](const PyroFileData::Emitter& e) { return e.name == name; });
    if (found == m_data->emitters.end()) {
        throw CPyroException("the file holds no emitter named \"" + std::string(name) + "\"");
    }
    const std::uint32_t seed = found->has_seed ? found->seed : m_context->nextSeed();
    return std::make_unique<CPyroParticleEmitter>(
        m_context, m_data, static_cast<std::size_t>(found - m_data->emitters.begin()), m_textures, seed);
}

std::vector<std::uint8_t> CPyroFile::discPixels(std::uint32_t size, float hardness) {
    std::vector<std::uint8_t> pixels(std::size_t{size} * size * 4, 255);
    for (std::uint32_t row = 0; row < size; ++row) {
        for (std::uint32_t column = 0; column < size; ++column) {
            const double x = (column + 0.5) / size * 2.0 - 1.0;
            const double y = (row + 0.5) / size * 2.0 - 1.0;
            const double r = std::sqrt(x * x + y * y);
            double alpha = 0.0;
            if (hardness >= 1.0F) {
                alpha = r <= 1.0 ? 1.0 : 0.0;
            } else {
                alpha = std::clamp((1.0 - r) / (1.0 - hardness), 0.0, 1.0);
            }
            pixels[(std::size_t{row} * size + column) * 4 + 3] =
                static_cast<std::uint8_t>(std::lround(alpha * 255.0));
        }
    }
    return pixels;
}

}  // namespace PyroParticles
