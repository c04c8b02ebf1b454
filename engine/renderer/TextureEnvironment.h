#pragma once
// How a fixed-function texture unit combines its texture with the colour that reaches it: the texture
// environment mode, and for the combine mode the functions, sources and operands of the RGB and alpha
// parts, packed as two words of 4-bit fields, with an optional constant colour.
//
// Word A, from bit 0: mode, combine RGB function, combine alpha function, source 0 RGB, operand 0
// RGB, source 0 alpha, operand 0 alpha, source 1 RGB. Word B, from bit 0: operand 1 RGB, source 1
// alpha, operand 1 alpha, source 2 RGB, operand 2 RGB, source 2 alpha, operand 2 alpha, then 4 bits
// that are 0. Each field is a signed 4-bit number; one outside its table (below) is out of range.
// - mode: 0 ADD, 1 MODULATE, 2 DECAL, 3 BLEND, 4 REPLACE, 5 COMBINE;
// - function: 0 REPLACE, 1 MODULATE, 2 ADD, 3 ADD_SIGNED, 4 INTERPOLATE, 5 SUBTRACT;
// - source: 0 TEXTURE, 1 CONSTANT, 2 PRIMARY_COLOR, 3 PREVIOUS;
// - operand: 0 SRC_COLOR, 1 ONE_MINUS_SRC_COLOR, 2 SRC_ALPHA, 3 ONE_MINUS_SRC_ALPHA.
// The record is 28 bytes: word A, word B, a u8 colour flag and 3 bytes of padding, 4 floats.

#include <cstddef>
#include <cstdint>

namespace engine::renderer {

struct TextureEnvironment {
    enum Field : std::uint32_t {
        Field_Mode = 0,
        Field_CombineRGB,
        Field_CombineAlpha,
        Field_Source0RGB,
        Field_Operand0RGB,
        Field_Source0Alpha,
        Field_Operand0Alpha,
        Field_Source1RGB,
        Field_Operand1RGB,
        Field_Source1Alpha,
        Field_Operand1Alpha,
        Field_Source2RGB,
        Field_Operand2RGB,
        Field_Source2Alpha,
        Field_Operand2Alpha,
        FieldCount,
    };
    enum Mode : std::int32_t {
        Mode_Add = 0,
        Mode_Modulate,
        Mode_Decal,
        Mode_Blend,
        Mode_Replace,
        Mode_Combine
    };
    enum Function : std::int32_t {
        Function_Replace = 0,
        Function_Modulate,
        Function_Add,
        Function_AddSigned,
        Function_Interpolate,
        Function_Subtract,
    };
    enum Source : std::int32_t { Source_Texture = 0, Source_Constant, Source_PrimaryColor, Source_Previous };
    enum Operand : std::int32_t {
        Operand_SrcColor = 0,
        Operand_OneMinusSrcColor,
        Operand_SrcAlpha,
        Operand_OneMinusSrcAlpha,
    };

    // MODULATE, both combine functions MODULATE; sources TEXTURE, PREVIOUS, CONSTANT; operands
    // SRC_COLOR, SRC_COLOR, SRC_ALPHA for RGB and SRC_ALPHA for alpha; no colour.
    static constexpr std::uint32_t kDefaultWordA = 0x32000111U;
    static constexpr std::uint32_t kDefaultWordB = 0x02121230U;

    std::uint32_t word_a = kDefaultWordA;
    std::uint32_t word_b = kDefaultWordB;
    std::uint8_t has_color = 0;
    float color[4] = {0.0F, 0.0F, 0.0F, 0.0F};

    // The field's value, sign-extended from its 4 bits.
    [[nodiscard]] constexpr std::int32_t field(Field which) const {
        const std::uint32_t index = static_cast<std::uint32_t>(which);
        const std::uint32_t word = index < 8 ? word_a : word_b;
        const std::uint32_t nibble = (word >> (4 * (index % 8))) & 0xFU;
        return nibble >= 8 ? static_cast<std::int32_t>(nibble) - 16 : static_cast<std::int32_t>(nibble);
    }
    // Stores the low 4 bits of `value` in the field.
    constexpr void setField(Field which, std::int32_t value) {
        const std::uint32_t index = static_cast<std::uint32_t>(which);
        std::uint32_t& word = index < 8 ? word_a : word_b;
        const std::uint32_t shift = 4 * (index % 8);
        word = (word & ~(0xFU << shift)) | ((static_cast<std::uint32_t>(value) & 0xFU) << shift);
    }
    constexpr void setColor(float red, float green, float blue, float alpha) {
        has_color = 1;
        color[0] = red;
        color[1] = green;
        color[2] = blue;
        color[3] = alpha;
    }

    // Every field equal, and either both without a colour or both with four equal components.
    [[nodiscard]] constexpr bool operator==(const TextureEnvironment& other) const {
        for (std::uint32_t i = 0; i < FieldCount; ++i) {
            if (field(static_cast<Field>(i)) != other.field(static_cast<Field>(i))) {
                return false;
            }
        }
        if ((has_color != 0) != (other.has_color != 0)) {
            return false;
        }
        if (has_color == 0) {
            return true;
        }
        return color[0] == other.color[0] && color[1] == other.color[1] && color[2] == other.color[2] &&
               color[3] == other.color[3];
    }
};

static_assert(sizeof(TextureEnvironment) == 28 && offsetof(TextureEnvironment, word_b) == 4 &&
              offsetof(TextureEnvironment, has_color) == 8 && offsetof(TextureEnvironment, color) == 12);

}  // namespace engine::renderer
