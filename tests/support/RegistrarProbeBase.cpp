#include "tests/support/RegistrarProbe.h"

KR_CLASS_IMPL(kr::test::RegistrarProbeBase, engine::class_base, "kr::test::RegistrarProbeBase")
