/*
 * Defines the class record of the abstract controller; subclasses implement both operations.
 */
#include "engine/files/ArchonController.h"

KR_CLASS_IMPL(engine::ArchonController, engine::class_base, "engine::ArchonController")
