/*
 * Defines the class record of the abstract file; subclasses do the reading.
 */
#include "engine/files/File.h"

KR_CLASS_IMPL(engine::File, engine::class_base, "engine::File")
