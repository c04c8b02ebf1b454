#include "tests/support/RegistrarProbe.h"

KR_CLASS_IMPL(kr::test::RegistrarProbeDerived, kr::test::RegistrarProbeBase,
              "kr::test::RegistrarProbeDerived")
