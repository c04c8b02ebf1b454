#include "engine/renderer/OpenGLShaderOptions.h"

KR_CLASS_IMPL(engine::OpenGLShaderOptions, engine::class_base, "engine::OpenGLShaderOptions")

namespace engine {

OpenGLShaderOptions::~OpenGLShaderOptions() = default;

}  // namespace engine
