#pragma once
// A colour as the drawing takes it: red, green, blue and alpha from 0 to 1, not premultiplied.
// Components outside that range are clamped when drawn (NaN counts as 0).

namespace os::text {

struct Rgba {
    float r = 0.0F;
    float g = 0.0F;
    float b = 0.0F;
    float a = 0.0F;
};

}  // namespace os::text
