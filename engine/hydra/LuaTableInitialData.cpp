/*
 * Defines the class information for this carrier of a script table.
 */
#include "engine/hydra/LuaTableInitialData.h"

KR_CLASS_IMPL(engine::hydra::LuaTableInitialData, engine::class_base, "engine::hydra::LuaTableInitialData")
