#pragma once

#include "engine/core/casting/ClassInfo.h"

namespace kr::test {

class RegistrarProbeBase : public engine::class_base {
    KR_CLASS(RegistrarProbeBase, engine::class_base)
};

class RegistrarProbeDerived : public RegistrarProbeBase {
    KR_CLASS(RegistrarProbeDerived, RegistrarProbeBase)
};

}  // namespace kr::test
