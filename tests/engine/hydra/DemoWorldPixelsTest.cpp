// The actor demo's scene built as an entity world and drawn through an entity camera: each part a
// game object with a drawn component (the sky plane, the hills' vertex-coloured mesh, the rails' line
// mesh, the stars' point sprites, a sprite component for every sprite), seen by an orthographic
// camera component that spans the demo's world. Its frame must match the numpy drawing that the
// actor demo's test holds the runner to, from the same description of the shipped demo script.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/DefaultCameraRenderStrategy.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/OrthographicCameraComponent.h"
#include "engine/hydra/SkyplaneRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/renderer/OpenGLTextureLoader.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"
#include "os/display/Pixels.h"
#include "tests/engine/hydra/CameraPixelsFixture.h"
#include "tests/support/DemoReference.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

using engine::hydra::GameObject;

// The description as lines of words and numbers that the test reads part by part.
constexpr const char* kFlatten = R"py(
import json, sys
d = json.load(open(sys.argv[1]))
s = d['scene']
def line(*words):
    print(' '.join(repr(float(w)) if isinstance(w, (int, float)) else str(w) for w in words))
line('view', s['world_width'], s['world_height'])
line('backdrop', *s.get('backdrop', [0, 0, 0]))
if 'sky' in s:
    line('sky', s['sky']['texture'], *s['sky'].get('color', [1, 1, 1]))
if 'hills' in s:
    v = s['hills']['vertices']
    line('hills', s['hills'].get('z', 0), str(len(v)), *v)
if 'rails' in s:
    r = s['rails']
    line('rails', r.get('z', 0), r.get('width', 1), *r.get('color', [1, 1, 1, 1]), str(len(r['segments'])), *r['segments'])
if 'stars' in s:
    r = s['stars']
    line('stars', r.get('z', 0), r.get('size', 1), *r.get('color', [1, 1, 1, 1]), str(len(r['points'])), *r['points'])
for sprite in d['sprites']:
    line('sprite', *sprite)
)py";

constexpr int kDemoWidth = 320;
constexpr int kDemoHeight = 480;
constexpr const char* kFrames = "6";
constexpr const char* kStep = "0.0625";

std::vector<float> readNumbers(std::istream& in, std::size_t count) {
    std::vector<float> out(count);
    for (float& value : out) {
        in >> value;
    }
    return out;
}

class DemoWorldTest : public CameraPixelsTest {
protected:
    [[nodiscard]] Vector2<int> viewSize() const override { return {kDemoWidth, kDemoHeight}; }

    // A game object at `at` drawing `vertices` (x, y, z each) as `primitive` through `material`.
    engine::hydra::MeshRenderComponent* flatPart(engine::hydra::World& world, const Vector3<float>& at,
                                                 std::uint32_t primitive, engine::Material::Builtin material,
                                                 const std::vector<float>& vertices) {
        GameObject* const object = world.createGameObject().get();
        object->ensureTransform()->setLocalPosition(at);
        auto mesh = engine::Resources::instance().get<engine::ManualStaticMeshResource>(
            engine::URI("builtin", "manual_static_mesh"));
        EXPECT_NE(mesh, nullptr);
        if (!mesh) {
            return nullptr;
        }
        std::vector<std::uint16_t> indices;
        Vector3<float> low(vertices[0], vertices[1], vertices[2]);
        Vector3<float> high = low;
        for (std::size_t i = 0; i + 3 <= vertices.size(); i += 3) {
            indices.push_back(static_cast<std::uint16_t>(indices.size()));
            low = {std::min(low.x, vertices[i]), std::min(low.y, vertices[i + 1]),
                   std::min(low.z, vertices[i + 2])};
            high = {std::max(high.x, vertices[i]), std::max(high.y, vertices[i + 1]),
                    std::max(high.z, vertices[i + 2])};
        }
        mesh->setData(primitive, engine::VertexDescription::predefinedVertex(), vertices.data(),
                      static_cast<std::uint32_t>(vertices.size() * sizeof(float)), indices.data(),
                      static_cast<std::uint32_t>(indices.size() * sizeof(std::uint16_t)),
                      static_cast<std::uint32_t>(indices.size()), 2);
        mesh->setBounds(engine::BoundingBox(low, high));
        auto* const component = object->addComponent<engine::hydra::MeshRenderComponent>();
        EXPECT_NE(component, nullptr);
        if (component != nullptr) {
            component->setMesh(mesh);
            component->setMaterial(engine::Material::builtinURI(material));
        }
        return component;
    }
};

TEST_F(DemoWorldTest, TheShippedDemoAsAWorldMatchesTheActorDemosDrawing) {
    if (!context) {
        GTEST_SKIP();
    }
    // What the device facts of an ES 2.0 context say, as the runner's do: the sky's 3 x 6 picture is
    // stored as it is.
    const ScopedDeviceSetting npot("opengl.textures.limited_non_power_of_two_supported", true);
    const std::string demo = std::string(sourceDir()) + "/demo";
    ASSERT_TRUE(FolderArchonDb::mountFolder("assets", demo + "/assets"));
    const TempDir dir;
    std::string error;
    ASSERT_TRUE(describeDemo(dir, demo + "/scripts/demo.lua", kFrames, kStep, error)) << error;
    dir.write("flatten.py", kFlatten);
    const ProcessResult flat =
        runCommand(shellQuote(pythonPath()) + " " + shellQuote(dir.file("flatten.py")) + " " +
                   shellQuote(dir.file("description.json")));
    ASSERT_EQ(flat.exit_code, 0) << flat.output;

    engine::hydra::World* const world = addWorld();
    ASSERT_NE(world, nullptr);
    auto* const camera =
        world->createGameObject().get()->addComponent<engine::hydra::OrthographicCameraComponent>();
    ASSERT_NE(camera, nullptr);
    auto* const strategy = engine::hydra::DefaultCameraRenderStrategy::fast_cast(camera->getRenderStrategy());
    ASSERT_NE(strategy, nullptr);

    // The camera at the origin looks down -z: the see-through parts, lower z farther, are drawn
    // lowest first as the demo says. The hills stand behind all of them, as the demo draws them.
    constexpr float kHillsBehind = 10;
    int parts = 0;
    std::istringstream lines(flat.output);
    std::string kind;
    while (lines >> kind) {
        if (kind == "view") {
            const std::vector<float> size = readNumbers(lines, 2);
            camera->setWorldSize({size[0], size[1]});
        } else if (kind == "backdrop") {
            const std::vector<float> c = readNumbers(lines, 3);
            strategy->setClearColor({c[0], c[1], c[2], 1});
        } else if (kind == "sky") {
            std::string texture;
            lines >> texture;
            const std::vector<float> c = readNumbers(lines, 3);
            auto* const sky =
                world->createGameObject().get()->addComponent<engine::hydra::SkyplaneRenderComponent>();
            ASSERT_NE(sky, nullptr);
            sky->setTexture(engine::URI(texture));
            ASSERT_NE(sky->getTexture(), nullptr) << texture;
            sky->setColor({c[0], c[1], c[2], 1});
            ++parts;
        } else if (kind == "hills") {
            const float z = readNumbers(lines, 1)[0];
            std::size_t count = 0;
            lines >> count;
            const std::vector<float> v = readNumbers(lines, count);
            std::vector<float> corners;
            for (std::size_t i = 0; i + 5 <= v.size(); i += 5) {
                corners.insert(corners.end(), {v[i], v[i + 1], 0, v[i + 2], v[i + 3], v[i + 4]});
            }
            ASSERT_NE(triangles(*world, {0, 0, z - kHillsBehind}, corners), nullptr);
            ++parts;
        } else if (kind == "rails" || kind == "stars") {
            const bool rails = kind == "rails";
            const std::vector<float> head = readNumbers(lines, 6);
            std::size_t count = 0;
            lines >> count;
            const std::vector<float> numbers = readNumbers(lines, count);
            std::vector<float> vertices;
            for (std::size_t i = 0; i + 2 <= numbers.size(); i += 2) {
                vertices.insert(vertices.end(), {numbers[i], numbers[i + 1], 0});
            }
            engine::hydra::MeshRenderComponent* const part = flatPart(
                *world, {0, 0, head[0]},
                rails ? engine::MeshResource::LineList : engine::MeshResource::PointList,
                rails ? engine::Material::DefaultLines : engine::Material::DefaultPointSprites, vertices);
            ASSERT_NE(part, nullptr);
            ASSERT_NE(part->getMaterialBinding(), nullptr);
            part->getMaterialBinding()->setNamedConstant(rails ? "width" : "point_size", head[1]);
            if (!rails) {
                part->setTexture(engine::whiteTextureURI());
            }
            part->setColor({head[2], head[3], head[4], head[5]});
            ++parts;
        } else if (kind == "sprite") {
            const std::vector<float> s = readNumbers(lines, 8);
            ASSERT_NE(sprite(*world, {s[0], s[1], s[2]}, {s[3], s[3]}, {s[4], s[5], s[6], s[7]}), nullptr);
            ++parts;
        } else {
            FAIL() << "unknown part " << kind;
        }
    }
    ASSERT_EQ(parts, 4 + 12);
    frame(0.05);
    frame(0.05);

    ASSERT_TRUE(os::display::writeFramebufferPNG(dir.file("frame.png"), kDemoWidth, kDemoHeight, error,
                                                 os::display::PngChannels::OpaqueRgb))
        << error;
    const DemoFrameReport report =
        compareDemoFrame(dir, demo + "/assets/sky.png", dir.file("frame.png"), "exact");
    ASSERT_TRUE(report.ran) << report.output;
    EXPECT_GT(report.compared, 320L * 480L * 3 / 4) << report.output;
    EXPECT_EQ(report.mismatched, 0) << report.output;
    for (const auto& [name, pixels] : report.parts) {
        EXPECT_GE(pixels, 20L) << name << "\n" << report.output;
    }
    EXPECT_EQ(static_cast<int>(report.parts.size()), parts) << report.output;
    world->destroy();
    frame(0.05);
    engine::Resources::instance().unload("assets", ".*");
}

}  // namespace
}  // namespace kr::test
