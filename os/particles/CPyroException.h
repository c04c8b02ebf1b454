#pragma once
// The one error the particle kit raises: a library it cannot make, a file it does not accept, an
// emitter name a file does not hold. The text says why.

#include <exception>
#include <string>

namespace PyroParticles {

class CPyroException : public std::exception {
public:
    explicit CPyroException(std::string text);
    ~CPyroException() override;

    [[nodiscard]] const char* what() const noexcept override { return m_text.c_str(); }
    [[nodiscard]] const std::string& getText() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace PyroParticles
