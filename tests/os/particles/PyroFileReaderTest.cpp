#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "os/particles/CPyroException.h"
#include "os/particles/PyroFileReader.h"
#include "tests/support/MemoryPyroFileIO.h"
#include "tests/support/Protoc.h"
#include "tests/support/PyroFixtures.h"

namespace {

using PyroParticles::CPyroException;
using PyroParticles::PyroFileData;
using PyroParticles::PyroFileReader;

std::string encode(const std::string& text) {
    return kr::test::protocEncode("engine.serialization.protobuf.pyro.PyroFile", text);
}

// The reason the reader refuses the bytes, or "" when it accepts them.
std::string refusal(const std::string& bytes) {
    try {
        (void)PyroFileReader::read(bytes.data(), bytes.size());
    } catch (const CPyroException& error) {
        return error.getText();
    }
    return {};
}

std::string layer(const std::string& body) {
    return "emitters { name: \"e\" layers { " + body + " } }";
}

std::string repeated(const std::string& item, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += item + " ";
    }
    return text;
}

// Each case names the place and the reason, so that an author finds the field.
TEST(PyroFileReader, RefusesWhatTheFormatRefuses) {
    const struct {
        std::string text;
        const char* reason;  // a part of the refusal; null: accepted
    } cases[] = {
        {"", nullptr},
        {layer(""), nullptr},
        {layer("life { min: 2 }"), nullptr},
        {layer("life { min: 2 max: 1 }"), "emitter 0 (\"e\"): layer 0: life: max 1 is below min 2"},
        {layer("life { max: -1 }"), "max -1 is below min 0"},
        {layer("life { min: -1 }"), "life: min -1 is below 0"},
        {layer("life { min: inf }"), "life: min is not a finite number"},
        {layer("life { min: nan }"), "min is not a finite number"},
        {layer("speed_unknown_field_is_no_field: 1"), "bytes are not a PyroFile"},
        {layer("motion { speed { min: -3 max: -1 } }"), nullptr},
        {layer("motion { speed { min: 3 max: 1 } }"), "motion: speed: max 1 is below min 3"},
        {layer("motion { direction { x: 0 y: 0 z: 0 } }"), "the direction has no length"},
        {layer("motion { spread: 180 }"), nullptr},
        {layer("motion { spread: 180.5 }"), "spread 180.5 is outside 0 to 180"},
        {layer("motion { drag: -0.5 }"), "drag -0.5 is not a finite number of at least 0"},
        {layer("motion { gravity { x: 0 y: inf z: 0 } }"), "gravity is not a finite number"},
        {layer("emission { rate: 1000000 }"), nullptr},
        {layer("emission { rate: 1000001 }"), "rate 1e+06 is above 1e+06"},
        {layer("emission { start: -1 }"), "emission: start -1"},
        {layer("emission { bursts { time: -0.5 count: 1 } }"), "emission: burst 0: time -0.5"},
        {layer("emission { " + repeated("bursts { time: 0 count: 1 }", 1025) + "}"), "more than 1024 bursts"},
        {layer("max_particles: 0"), "max_particles 0 is outside 1 to 65536"},
        {layer("max_particles: 65537"), "max_particles 65537"},
        {"emitters { name: \"e\" layers { max_particles: 40000 } layers { max_particles: 30000 } }",
         "its layers take 70000 particles"},
        {layer("size { t: 0.5 value: 1 } size { t: 0.25 value: 2 }"), "size key 1: t 0.25 comes before"},
        {layer("size { t: 1.5 value: 1 }"), "size key 0: t 1.5 is outside 0 to 1"},
        {layer("size { t: 0 value: -1 }"), "size key 0: value -1"},
        {layer(repeated("size { t: 1 value: 1 }", 257)), "size: more than 256 keys"},
        {layer("color { t: 0 color { r: nan g: 1 b: 1 a: 1 } }"), "color key 0: r is not a finite number"},
        {layer(
             "color { t: 0.2 color { r: 1 g: 1 b: 1 a: 1 } } color { t: 0.2 color { r: 0 g: 0 b: 0 a: 0 } }"),
         nullptr},
        {layer("size_scale { min: -1 max: 1 }"), "size_scale: min -1 is below 0"},
        {layer("birth { radius { min: 2 max: 1 } }"), "birth: radius: max 1 is below min 2"},
        {layer("birth { box { x: -1 y: 0 z: 0 } }"), "the box has a side below 0"},
        {layer("shape: \"missing\""), "the file holds no shape named \"missing\""},
        {"emitters { name: \"\" }", "the name is empty"},
        {"emitters { name: \"a\\000b\" }", "the name holds a NUL byte"},
        {"shapes { name: \"a\\000\" }", "shape 0: the name holds a NUL byte"},
        {"emitters { name: \"e\" } emitters { name: \"e\" }",
         "emitter 1 (\"e\"): another emitter has the name"},
        {"emitters { name: \"e\" container_radius: -1 }", "container_radius -1"},
        {"emitters { name: \"e\" " + repeated("layers { max_particles: 1 }", 65) + "}",
         "more than 64 layers"},
        {"shapes { name: \"s\" } shapes { name: \"s\" }", "shape 1: another shape is named \"s\""},
        {"shapes { name: \"\" }", "shape 0: the name is empty"},
        {"shapes { name: \"s\" texture { } }", nullptr},
        {"shapes { name: \"s\" texture { encoded: \"\" } }", "the encoded picture has no bytes"},
        {"shapes { name: \"s\" texture { raw { width: 1 height: 1 rgba: \"abcd\" } } }", nullptr},
        {"shapes { name: \"s\" texture { raw { width: 1 height: 1 rgba: \"abc\" } } }",
         "the raw picture has 3 bytes, not 4"},
        {"shapes { name: \"s\" texture { raw { width: 0 height: 1 rgba: \"\" } } }",
         "size 0 x 1 is outside 1 to 4096"},
        {"shapes { name: \"s\" texture { raw { width: 4097 height: 1 rgba: \"\" } } }", "size 4097 x 1"},
        {"shapes { name: \"s\" texture { disc { size: 1025 } } }",
         "the disc's size 1025 is outside 1 to 1024"},
        {"shapes { name: \"s\" texture { disc { size: 8 hardness: 1.5 } } }",
         "hardness 1.5 is outside 0 to 1"},
    };
    for (const auto& c : cases) {
        // An unknown field name is not protobuf text at all: stand in bytes protoc would never write.
        const std::string bytes = c.text.find("unknown_field") != std::string::npos
                                      ? std::string("\x0a\x05\x12", 3)
                                      : encode(c.text);
        const std::string text = refusal(bytes);
        if (c.reason == nullptr) {
            EXPECT_EQ(text, "") << c.text;
        } else {
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.text << "\n -> " << text;
            EXPECT_EQ(text.rfind("pyro file refused: ", 0), 0U) << text;
        }
    }
}

// What the text leaves out takes the defaults the format gives.
TEST(PyroFileReader, FillsTheFormatsDefaults) {
    const std::string bytes = encode(
        "shapes { name: \"s\" } emitters { name: \"e\" layers { } layers { shape: \"s\" life { min: 3 } "
        "motion { "
        "direction { x: 3 y: 0 z: 4 } speed { min: 2 } gravity { x: 0 y: 4 z: 0 } } size { t: 0 value: 2 } "
        "size_scale { max: 1.5 } } }");
    const auto data = PyroFileReader::read(bytes.data(), bytes.size());
    ASSERT_EQ(data->emitters.size(), 1U);
    const PyroFileData::Emitter& emitter = data->emitters[0];
    EXPECT_FALSE(emitter.has_seed);
    EXPECT_FALSE(emitter.volumetric);
    const PyroFileData::Layer& plain = emitter.layers[0];
    EXPECT_EQ(plain.shape, -1);
    EXPECT_EQ(plain.blend, PyroFileData::Blend::Alpha);
    EXPECT_EQ(plain.max_particles, 256U);
    EXPECT_EQ(plain.life.min, 1.0F);
    EXPECT_EQ(plain.life.max, 1.0F);
    EXPECT_EQ(plain.size_scale.min, 1.0F);
    EXPECT_EQ(plain.size_scale.max, 1.0F);
    EXPECT_EQ(plain.direction, (PyroFileData::Vec3{0.0F, -1.0F, 0.0F}));
    EXPECT_EQ(plain.region, PyroFileData::Region::Point);
    EXPECT_EQ(plain.rate, 0.0F);
    const PyroFileData::Layer& given = emitter.layers[1];
    EXPECT_EQ(given.shape, 0);
    EXPECT_EQ(given.life.min, 3.0F);
    EXPECT_EQ(given.life.max, 3.0F);  // an absent max is the min
    EXPECT_EQ(given.size_scale.min, 0.0F);
    EXPECT_EQ(given.size_scale.max, 1.5F);
    EXPECT_FLOAT_EQ(given.direction[0], 0.6F);
    EXPECT_FLOAT_EQ(given.direction[2], 0.8F);
    // Without a given radius: the reach of the farthest layer, drag and air left out: speed x life +
    // gravity x life^2 / 2 + half the diagonal of the largest quad.
    const double expected = 2.0 * 3.0 + 0.5 * 4.0 * 9.0 + 2.0 * 1.5 * std::sqrt(0.5);
    EXPECT_NEAR(emitter.container_radius, expected, 1e-4);
}

// A file is read from its start to the end its reader reports, never past what the reader gives.
TEST(PyroFileReader, ReadsNoMoreThanTheFileHolds) {
    const std::string bytes = kr::test::pyroFixtureBytes("model");
    const std::string size = std::to_string(bytes.size());
    const struct {
        std::int64_t claimed;
        std::string reason;  // empty: accepted
    } cases[] = {
        {static_cast<std::int64_t>(bytes.size()), ""},
        {static_cast<std::int64_t>(bytes.size()) + 10,
         "it ends after " + size + " of its " + std::to_string(bytes.size() + 10) + " bytes"},
        {static_cast<std::int64_t>(bytes.size()) - 1, "the bytes are not a PyroFile message"},
        {-1, "a size of -1 bytes"},
        {(std::int64_t{64} << 20) + 1, "a size of 67108865 bytes is outside 0 to 67108864"},
        {std::numeric_limits<std::int64_t>::max(), "is outside 0 to 67108864"},
    };
    for (const auto& c : cases) {
        kr::test::MemoryPyroFileIO io(bytes, c.claimed);
        std::string text;
        try {
            (void)PyroFileReader::read(io);
        } catch (const CPyroException& error) {
            text = error.getText();
        }
        if (c.reason.empty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.claimed << " -> " << text;
        }
        // Nothing beyond the claimed size is ever asked for, and a size beyond the limit not at all.
        EXPECT_LE(io.largestRead(), static_cast<std::size_t>(std::max<std::int64_t>(0, c.claimed)));
        if (c.claimed > PyroFileReader::kMaxFileBytes) {
            EXPECT_EQ(io.largestRead(), 0U);
        }
    }
}

}  // namespace
