#include "os/particles/CPyroParticleLibrary.h"

#include <string>
#include <utility>

#include "os/particles/CPyroException.h"
#include "os/particles/CPyroFile.h"
#include "os/particles/PyroDrawingContext.h"
#include "os/particles/PyroFileReader.h"
#include "os/particles/graphics/IDevice.h"
#include "os/particles/graphics/IVertexBuffer2.h"
#include "os/particles/graphics/VertexFormat.h"

namespace PyroParticles {

namespace {

std::string versionText(std::uint32_t version) {
    return std::to_string(version >> 16U) + "." + std::to_string((version >> 8U) & 0xFFU) + "." +
           std::to_string(version & 0xFFU);
}

std::uint32_t formatOf(std::uint32_t flags) {
    std::uint32_t format = PyroGraphics::kVertexPosition;
    if ((flags & CPyroParticleLibrary::kFlagVertexColor) != 0) {
        format |= PyroGraphics::kVertexColor;
    }
    if ((flags & CPyroParticleLibrary::kFlagTexCoords) != 0) {
        format |= PyroGraphics::kVertexTexCoord;
    }
    return format;
}

}  // namespace

CPyroParticleLibrary::CPyroParticleLibrary(std::uint32_t version, std::uint32_t flags) {
    if ((version >> 8U) != (kVersion >> 8U)) {
        throw CPyroException("PyroParticles " + versionText(kVersion) + " serves version 1.1, not " +
                             versionText(version));
    }
    const std::uint32_t known = kFlagVertexColor | kFlagTexCoords;
    if ((flags & ~known) != 0) {
        throw CPyroException("PyroParticles " + versionText(kVersion) + " knows no flags " +
                             std::to_string(flags & ~known));
    }
    m_context = std::make_shared<PyroDrawingContext>(formatOf(flags));
}

CPyroParticleLibrary::~CPyroParticleLibrary() {
    release();
}

void CPyroParticleLibrary::init(PyroGraphics::IDevice* device, std::uint32_t maxParticlesPerPass) {
    if (device == nullptr) {
        throw CPyroException("PyroParticles: init without a device");
    }
    if (m_context->getDevice() != nullptr) {
        throw CPyroException("PyroParticles: the library was initialised before");
    }
    const std::uint32_t capacity =
        maxParticlesPerPass == 0 ? kDefaultMaxParticlesPerPass : maxParticlesPerPass;
    if (capacity > kMostParticlesPerPass) {
        throw CPyroException("PyroParticles: " + std::to_string(capacity) + " particles a pass, more than " +
                             std::to_string(kMostParticlesPerPass));
    }
    std::unique_ptr<PyroGraphics::IVertexBuffer2> buffer;
    if (device->createVertexBuffer(buffer, capacity * 4, 1, m_context->getFormatFlags()) != 0 || !buffer) {
        throw CPyroException("PyroParticles: the device made no vertex buffer");
    }
    m_context->attach(device, std::move(buffer), capacity, device->isRGBA() != 0);
}

std::unique_ptr<IPyroFile> CPyroParticleLibrary::loadFile(IPyroFileIO& io) {
    return std::make_unique<CPyroFile>(m_context, PyroFileReader::read(io));
}

void CPyroParticleLibrary::beginFrame() {
    m_context->beginPass();
}

std::uint32_t CPyroParticleLibrary::getMaxParticlesPerPass() const {
    return m_context->getCapacity();
}

void CPyroParticleLibrary::release() {
    if (m_context) {
        m_context->detach();
    }
}

std::uint32_t CPyroParticleLibrary::getVertexFormat() const {
    return m_context->getFormatFlags();
}

}  // namespace PyroParticles
