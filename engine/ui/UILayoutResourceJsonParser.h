#pragma once
// Reads a UI layout file, one JSON object written by the layout editor (comments allowed):
//
//     {
//       "layers":     { "<any>": {"Name": "hud", "Visible In Game": true, "World_Height": 480, "Scale": 1},
//       ... }, "controls":   [ {"Name": "ok", "Type": 3, "Layer": "hud", "Position": {"x": 0, "y": 0, "z":
//       0}, ...}, ... ], "points":     { "<name>": {"Point": {"x": 0, "y": 0}}, ... }, "strings":    {
//       "<name>": {"Value": "..."}, ... }, "animations": [ {"Name": "in", "Animation_Control_Frames": [
//                          {"Animation_Control_Name": "ok", "Animation_Start_Frame": 0,
//                          "Animation_End_Frame": 10,
//                           "Animation_Frames": [ {"Animation_Frame_Number": 0, "Control_Position": {...},
//                           ...} ]} ]} ]
//     }
//
// "layers" (an object; its members in byte-wise order of their names) and "controls" (an array, in
// order) are required; the other three are read when they have their kind. Control keys are those of
// engine/ui/UIDescription.h and of the sub-description its "Type" selects. Values of the wrong kind
// keep the field's constructed value; absent strings, integers and numbers read as empty or 0, absent
// booleans, vectors and colours keep the constructed value. Vectors and colours are objects of "x",
// "y", "z" and "r", "g", "b", "a" numbers (a missing component is 0, null is an object without
// members); a number may be a boolean (1 or 0); an integer is a JSON integer within 32 bits.
//
// Layers, controls, points, strings, animations, tracks and frames must be JSON objects: anything else
// there refuses the whole file, as a missing file, malformed JSON, a root that is no object and
// "layers" or "controls" of the wrong kind do.

#include <memory>
#include <string>

#include "engine/core/URI.h"

namespace engine {

class ResourceLoader;
class UILayoutResource;

class UILayoutResourceJsonParser {
public:
    // The layout in the file at `uri`, made with `loader`; null, with a diagnostic, when it is refused.
    [[nodiscard]] static std::shared_ptr<UILayoutResource> parse(ResourceLoader* loader, const URI& uri);
    // The same for the file's bytes; `name` stands for the file in diagnostics.
    [[nodiscard]] static std::shared_ptr<UILayoutResource> parseBytes(ResourceLoader* loader,
                                                                      const std::string& bytes,
                                                                      const std::string& name);
};

}  // namespace engine
