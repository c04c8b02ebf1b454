#include "os/particles/PyroFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/pyro.pb.h"
#include "os/particles/CPyroException.h"
#include "os/particles/IPyroFileIO.h"

namespace PyroParticles {

namespace {

namespace pb = engine::serialization::protobuf::pyro;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Names the place of every refusal, so that an author finds the field at once.
class Checker {
public:
    explicit Checker(std::string where) : m_where(std::move(where)) {}

    [[nodiscard]] Checker at(const std::string& part) const { return Checker(m_where + ": " + part); }

    [[noreturn]] void refuse(const std::string& what) const {
        throw CPyroException("pyro file refused: " + m_where + ": " + what);
    }

    void require(bool holds, const std::string& what) const {
        if (!holds) {
            refuse(what);
        }
    }

    float finite(float value, const char* field) const {
        require(std::isfinite(value), std::string(field) + " is not a finite number");
        return value;
    }

    float atLeastZero(float value, const char* field) const {
        require(std::isfinite(value) && value >= 0.0F,
                std::string(field) + " " + number(value) + " is not a finite number of at least 0");
        return value;
    }

    PyroFileData::Vec3 vector(const engine::serialization::protobuf::v3f& v, const char* field) const {
        return {finite(v.x(), field), finite(v.y(), field), finite(v.z(), field)};
    }

    // min absent: 0; max absent: min.
    PyroFileData::Range range(bool present, const pb::Range& range, PyroFileData::Range fallback,
                              const char* field, bool nonNegative) const {
        if (!present) {
            return fallback;
        }
        const Checker place = at(field);
        PyroFileData::Range result;
        result.min = range.has_min() ? place.finite(range.min(), "min") : 0.0F;
        result.max = range.has_max() ? place.finite(range.max(), "max") : result.min;
        place.require(result.max >= result.min,
                      "max " + number(result.max) + " is below min " + number(result.min));
        if (nonNegative) {
            place.require(result.min >= 0.0F, "min " + number(result.min) + " is below 0");
        }
        return result;
    }

    template <class Key, class Value>
    void ascending(const google::protobuf::RepeatedPtrField<Key>& keys, const char* field,
                   Value value) const {
        require(static_cast<std::size_t>(keys.size()) <= PyroFileReader::kMaxKeys,
                std::string(field) + ": more than " + std::to_string(PyroFileReader::kMaxKeys) + " keys");
        float previous = 0.0F;
        for (int i = 0; i < keys.size(); ++i) {
            const Checker place = at(std::string(field) + " key " + std::to_string(i));
            const float t = place.finite(keys.Get(i).t(), "t");
            place.require(t >= 0.0F && t <= 1.0F, "t " + number(t) + " is outside 0 to 1");
            place.require(t >= previous, "t " + number(t) + " comes before the key ahead of it");
            previous = t;
            value(place, keys.Get(i));
        }
    }

private:
    std::string m_where;
};

PyroFileData::Shape readShape(const Checker& check, const pb::Shape& shape) {
    PyroFileData::Shape result;
    result.name = shape.name();
    check.require(!result.name.empty(), "the name is empty");
    check.require(result.name.find('\0') == std::string::npos, "the name holds a NUL byte");
    if (!shape.has_texture()) {
        return result;
    }
    const pb::Texture& texture = shape.texture();
    switch (texture.source_case()) {
        case pb::Texture::kEncoded:
            check.require(!texture.encoded().empty(), "the encoded picture has no bytes");
            result.source = PyroFileData::Shape::Source::Encoded;
            result.bytes = texture.encoded();
            break;
        case pb::Texture::kRaw: {
            const pb::RawImage& raw = texture.raw();
            check.require(raw.width() >= 1 && raw.width() <= PyroFileReader::kMaxTextureSide &&
                              raw.height() >= 1 && raw.height() <= PyroFileReader::kMaxTextureSide,
                          "the raw picture's size " + std::to_string(raw.width()) + " x " +
                              std::to_string(raw.height()) + " is outside 1 to " +
                              std::to_string(PyroFileReader::kMaxTextureSide));
            const std::size_t expected = std::size_t{raw.width()} * raw.height() * 4;
            check.require(raw.rgba().size() == expected, "the raw picture has " +
                                                             std::to_string(raw.rgba().size()) +
                                                             " bytes, not " + std::to_string(expected));
            result.source = PyroFileData::Shape::Source::Raw;
            result.bytes = raw.rgba();
            result.width = raw.width();
            result.height = raw.height();
            break;
        }
        case pb::Texture::kDisc: {
            const pb::Disc& disc = texture.disc();
            check.require(disc.size() >= 1 && disc.size() <= PyroFileReader::kMaxDiscSize,
                          "the disc's size " + std::to_string(disc.size()) + " is outside 1 to " +
                              std::to_string(PyroFileReader::kMaxDiscSize));
            const float hardness = check.finite(disc.hardness(), "the disc's hardness");
            check.require(hardness >= 0.0F && hardness <= 1.0F,
                          "the disc's hardness " + number(hardness) + " is outside 0 to 1");
            result.source = PyroFileData::Shape::Source::Disc;
            result.width = disc.size();
            result.height = disc.size();
            result.hardness = hardness;
            break;
        }
        case pb::Texture::SOURCE_NOT_SET:
            break;
    }
    return result;
}

PyroFileData::Layer readLayer(const Checker& check, const pb::Layer& layer,
                              const std::vector<PyroFileData::Shape>& shapes) {
    PyroFileData::Layer result;
    result.name = layer.name();
    if (!layer.shape().empty()) {
        const auto found = std::find_if(shapes.begin(), shapes.end(), [&layer](const PyroFileData::Shape& s) {
            return s.name == layer.shape();
        });
        check.require(found != shapes.end(), "the file holds no shape named \"" + layer.shape() + "\"");
        result.shape = static_cast<int>(found - shapes.begin());
    }
    result.blend = static_cast<PyroFileData::Blend>(layer.blend());
    result.max_particles = layer.max_particles();
    check.require(
        result.max_particles >= 1 && result.max_particles <= PyroFileReader::kMaxParticlesPerEmitter,
        "max_particles " + std::to_string(result.max_particles) + " is outside 1 to " +
            std::to_string(PyroFileReader::kMaxParticlesPerEmitter));

    const pb::Emission& emission = layer.emission();
    const Checker emitting = check.at("emission");
    result.start = emitting.atLeastZero(emission.start(), "start");
    result.duration = emitting.atLeastZero(emission.duration(), "duration");
    result.rate = emitting.atLeastZero(emission.rate(), "rate");
    emitting.require(result.rate <= PyroFileReader::kMaxRate,
                     "rate " + number(result.rate) + " is above " + number(PyroFileReader::kMaxRate));
    emitting.require(static_cast<std::size_t>(emission.bursts_size()) <= PyroFileReader::kMaxBursts,
                     "more than " + std::to_string(PyroFileReader::kMaxBursts) + " bursts");
    for (int i = 0; i < emission.bursts_size(); ++i) {
        const pb::Burst& burst = emission.bursts(i);
        const float time = emitting.at("burst " + std::to_string(i)).atLeastZero(burst.time(), "time");
        result.bursts.push_back({time, burst.count()});
    }

    result.life = check.range(layer.has_life(), layer.life(), {1.0F, 1.0F}, "life", true);

    const pb::Birth& birth = layer.birth();
    const Checker born = check.at("birth");
    result.region = static_cast<PyroFileData::Region>(birth.region());
    result.radius = born.range(birth.has_radius(), birth.radius(), {}, "radius", true);
    if (birth.has_box()) {
        result.box = born.vector(birth.box(), "box");
        born.require(result.box[0] >= 0.0F && result.box[1] >= 0.0F && result.box[2] >= 0.0F,
                     "the box has a side below 0");
    }

    const pb::Motion& motion = layer.motion();
    const Checker moving = check.at("motion");
    if (motion.has_direction()) {
        const PyroFileData::Vec3 d = moving.vector(motion.direction(), "direction");
        const double length = std::sqrt(double{d[0]} * d[0] + double{d[1]} * d[1] + double{d[2]} * d[2]);
        moving.require(length > 0.0 && std::isfinite(length), "the direction has no length");
        result.direction = {static_cast<float>(d[0] / length), static_cast<float>(d[1] / length),
                            static_cast<float>(d[2] / length)};
    }
    result.spread = moving.finite(motion.spread(), "spread");
    moving.require(result.spread >= 0.0F && result.spread <= 180.0F,
                   "spread " + number(result.spread) + " is outside 0 to 180");
    result.radial = motion.radial();
    result.speed = moving.range(motion.has_speed(), motion.speed(), {}, "speed", false);
    if (motion.has_gravity()) {
        result.gravity = moving.vector(motion.gravity(), "gravity");
    }
    result.drag = moving.atLeastZero(motion.drag(), "drag");

    check.ascending(layer.size(), "size", [&result](const Checker& place, const pb::FloatKey& key) {
        result.size.push_back({key.t(), place.atLeastZero(key.value(), "value")});
    });
    result.size_scale =
        check.range(layer.has_size_scale(), layer.size_scale(), {1.0F, 1.0F}, "size_scale", true);
    result.rotation = check.range(layer.has_rotation(), layer.rotation(), {}, "rotation", false);
    result.spin = check.range(layer.has_spin(), layer.spin(), {}, "spin", false);
    check.ascending(layer.color(), "color", [&result](const Checker& place, const pb::ColorKey& key) {
        const auto& c = key.color();
        result.color.push_back({key.t(),
                                {place.finite(c.r(), "r"), place.finite(c.g(), "g"), place.finite(c.b(), "b"),
                                 place.finite(c.a(), "a")}});
    });
    return result;
}

float largestKey(const std::vector<PyroFileData::FloatKey>& keys) {
    float largest = keys.empty() ? 1.0F : 0.0F;
    for (const PyroFileData::FloatKey& key : keys) {
        largest = std::max(largest, key.value);
    }
    return largest;
}

// How far from the emitter's position a layer's particles can reach, drag and air left out: the birth
// region, the flight at the fastest speed and the fall under gravity over the longest life, and half
// the diagonal of the largest quad.
double reach(const PyroFileData::Layer& layer) {
    double region = 0.0;
    if (layer.region == PyroFileData::Region::Sphere) {
        region = layer.radius.max;
    } else if (layer.region == PyroFileData::Region::Box) {
        region = 0.5 * std::hypot(double{layer.box[0]}, double{layer.box[1]}, double{layer.box[2]});
    }
    const double life = layer.life.max;
    const double speed = std::max(std::fabs(double{layer.speed.min}), std::fabs(double{layer.speed.max}));
    const double gravity =
        std::hypot(double{layer.gravity[0]}, double{layer.gravity[1]}, double{layer.gravity[2]});
    const double quad = double{largestKey(layer.size)} * layer.size_scale.max * std::sqrt(0.5);
    return region + speed * life + 0.5 * gravity * life * life + quad;
}

PyroFileData::Emitter readEmitter(const Checker& check, const pb::Emitter& emitter,
                                  const std::vector<PyroFileData::Shape>& shapes) {
    PyroFileData::Emitter result;
    result.name = emitter.name();
    result.has_seed = emitter.has_seed();
    result.seed = emitter.seed();
    result.volumetric = emitter.volumetric();
    check.require(static_cast<std::size_t>(emitter.layers_size()) <= PyroFileReader::kMaxLayers,
                  "more than " + std::to_string(PyroFileReader::kMaxLayers) + " layers");
    std::uint64_t particles = 0;
    double estimate = 0.0;
    for (int i = 0; i < emitter.layers_size(); ++i) {
        result.layers.push_back(readLayer(check.at("layer " + std::to_string(i)), emitter.layers(i), shapes));
        particles += result.layers.back().max_particles;
        estimate = std::max(estimate, reach(result.layers.back()));
    }
    check.require(particles <= PyroFileReader::kMaxParticlesPerEmitter,
                  "its layers take " + std::to_string(particles) + " particles, more than " +
                      std::to_string(PyroFileReader::kMaxParticlesPerEmitter));
    if (emitter.has_container_radius()) {
        result.container_radius = check.atLeastZero(emitter.container_radius(), "container_radius");
    } else {
        result.container_radius =
            std::isfinite(estimate) ? static_cast<float>(std::min<double>(estimate, 3.0e38)) : 3.0e38F;
    }
    return result;
}

}  // namespace

std::shared_ptr<const PyroFileData> PyroFileReader::read(const void* data, std::size_t size) {
    if (size > static_cast<std::size_t>(kMaxFileBytes)) {
        throw CPyroException("pyro file refused: " + std::to_string(size) + " bytes, more than " +
                             std::to_string(kMaxFileBytes));
    }
    pb::PyroFile file;
    if (!engine::serialization::parseFromArray(file, data, static_cast<int>(size))) {
        throw CPyroException("pyro file refused: the bytes are not a PyroFile message");
    }
    auto result = std::make_shared<PyroFileData>();
    const Checker root("file");
    root.require(static_cast<std::size_t>(file.shapes_size()) <= kMaxShapes,
                 "more than " + std::to_string(kMaxShapes) + " shapes");
    root.require(static_cast<std::size_t>(file.emitters_size()) <= kMaxEmitters,
                 "more than " + std::to_string(kMaxEmitters) + " emitters");
    std::unordered_set<std::string> names;
    for (int i = 0; i < file.shapes_size(); ++i) {
        const Checker place = root.at("shape " + std::to_string(i));
        result->shapes.push_back(readShape(place, file.shapes(i)));
        place.require(names.insert(result->shapes.back().name).second,
                      "another shape is named \"" + result->shapes.back().name + "\"");
    }
    names.clear();
    for (int i = 0; i < file.emitters_size(); ++i) {
        const pb::Emitter& emitter = file.emitters(i);
        const Checker place = root.at("emitter " + std::to_string(i) + " (\"" + emitter.name() + "\")");
        place.require(!emitter.name().empty(), "the name is empty");
        // Names travel as C strings (IPyroFile::getEmitterPrototypeName): one cut short would name
        // another emitter or none.
        place.require(emitter.name().find('\0') == std::string::npos, "the name holds a NUL byte");
        place.require(names.insert(emitter.name()).second, "another emitter has the name");
        result->emitters.push_back(readEmitter(place, emitter, result->shapes));
    }
    return result;
}

std::shared_ptr<const PyroFileData> PyroFileReader::read(IPyroFileIO& io) {
    if (io.seek(0, IPyroFileIO::Origin_End) != 0) {
        throw CPyroException("pyro file refused: its end cannot be found");
    }
    const std::int64_t size = io.tell();
    if (size < 0 || size > kMaxFileBytes) {
        throw CPyroException("pyro file refused: a size of " + std::to_string(size) +
                             " bytes is outside 0 to " + std::to_string(kMaxFileBytes));
    }
    if (io.seek(0, IPyroFileIO::Origin_Start) != 0) {
        throw CPyroException("pyro file refused: its start cannot be found");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    const std::size_t got = size == 0 ? 0 : io.read(bytes.data(), bytes.size());
    if (got != bytes.size()) {
        throw CPyroException("pyro file refused: it ends after " + std::to_string(got) + " of its " +
                             std::to_string(bytes.size()) + " bytes");
    }
    return read(bytes.data(), bytes.size());
}

}  // namespace PyroParticles
