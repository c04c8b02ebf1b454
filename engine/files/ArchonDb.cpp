/*
 * Defines the class record of the abstract database; subclasses implement its operations.
 */
#include "engine/files/ArchonDb.h"

KR_CLASS_IMPL(engine::ArchonDb, engine::class_base, "engine::ArchonDb")
