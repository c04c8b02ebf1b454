#include "os/particles/CPyroException.h"

#include <utility>

namespace PyroParticles {

CPyroException::CPyroException(std::string text) : m_text(std::move(text)) {}

CPyroException::~CPyroException() = default;

}  // namespace PyroParticles
