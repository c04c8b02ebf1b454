#include "tests/support/RecordingMaterial.h"

#include <sstream>

namespace kr::test {

namespace {

template <class... T>
std::string line(const char* type, const std::string& name, const T&... values) {
    std::ostringstream out;
    out << type << " " << name;
    ((out << " " << values), ...);
    return out.str();
}

}  // namespace

void RecordingMaterialBinding::setNamedConstant(const std::string& name, int value) {
    constants.push_back(line("i32", name, value));
}
void RecordingMaterialBinding::setNamedConstant(const std::string& name, float value) {
    constants.push_back(line("f32", name, value));
}
void RecordingMaterialBinding::setNamedConstant(const std::string& name, const Color<float>& value) {
    constants.push_back(line("colorf", name, value.r, value.g, value.b, value.a));
}
void RecordingMaterialBinding::setNamedConstant(const std::string& name, const Vector2<float>& value) {
    constants.push_back(line("v2f", name, value.x, value.y));
}
void RecordingMaterialBinding::setNamedConstant(const std::string& name, const Vector3<float>& value) {
    constants.push_back(line("v3f", name, value.x, value.y, value.z));
}
void RecordingMaterialBinding::setNamedConstant(const std::string& name, const Vector4<float>* values,
                                                std::size_t count) {
    std::ostringstream out;
    out << "v4f[] " << name;
    for (std::size_t i = 0; i < count; ++i) {
        out << " " << values[i].x << "," << values[i].y << "," << values[i].z << "," << values[i].w;
    }
    constants.push_back(out.str());
}

std::shared_ptr<engine::MaterialBinding> RecordingMaterial::createBinding() {
    return std::make_shared<RecordingMaterialBinding>(
        std::static_pointer_cast<engine::Material>(weak_from_this().lock()));
}

void RecordingMaterial::apply(engine::renderer::RenderBatch& /*batch*/,
                              const engine::renderer::RenderPassState& /*pass*/,
                              const engine::MaterialBinding& /*binding*/) {}

void RecordingMaterial::render(engine::renderer::RenderBatch& /*batch*/,
                               const engine::renderer::RenderPassState& /*pass*/,
                               const std::vector<engine::renderer::RenderQueueEntry*>& /*entries*/) {}

std::shared_ptr<engine::Material> RecordingMaterial::clone() {
    auto copy = std::make_shared<RecordingMaterial>(getLoader());
    copy->properties = properties;
    return copy;
}

}  // namespace kr::test
