#pragma once
// Script classes of the actors: ActorBase with its properties, resources, tree, lifecycle and
// actions, SpriteActor, and the games (Game, WindowGame, SingleTouchWindowGame, BasicGame,
// RootGame); and the readers of the script tables that actors take: spawn descriptions and texture
// options. The engine binding root runs this after the actions and before every class that derives
// from ActorBase (cameras, widgets).

#include <lua.hpp>

#include "engine/resources/TextureOptions.h"
#include "engine/scene/ActorDescription.h"

namespace engine::lua {

void registerActorBindings(lua_State* L);

// The spawn description in the script table at `index`, field by field from the defaults: "label",
// "texture", "mesh" and "material" take strings only, "location", "scale" and "rotation" exactly a
// v3f, "color" exactly a colorf, "force_color", "hidden" and "hidden_recursive" booleans only,
// "delta_time_factor" a number or a numeric string. A present field of another kind gives its
// type's zero (an empty string, (0, 0, 0), (0, 0, 0, 0), false, 0); "scale" and "rotation" count as
// given whenever they are present. Absent fields keep the defaults.
[[nodiscard]] ActorDescription readActorDescription(lua_State* L, int index);

// Texture load options from the script table at `index`: "format" a number (or numeric string),
// truncated and held to 0 to 5 (5, chosen from the picture, when absent; 0 when present and no
// number), "mipmaps" and "force_power_of_two" booleans only (false otherwise).
[[nodiscard]] TextureOptions readTextureOptions(lua_State* L, int index);

}  // namespace engine::lua
