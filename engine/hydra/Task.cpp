#include "engine/hydra/Task.h"

KR_CLASS_IMPL(engine::hydra::Task, engine::class_base, "engine::hydra::Task")

namespace engine::hydra {

Task::~Task() {
    if (m_life_flag) {
        *m_life_flag = false;
    }
}

const std::shared_ptr<bool>& Task::lifeFlag() const {
    if (!m_life_flag) {
        m_life_flag = std::make_shared<bool>(true);
    }
    return m_life_flag;
}

}  // namespace engine::hydra
