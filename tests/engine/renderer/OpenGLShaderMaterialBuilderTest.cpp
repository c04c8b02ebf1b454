/*
 * Tests the builder that assembles a shader material step by step: properties, named constants,
 * render passes and the programs bound to them, then commit, which hands the material out and
 * leaves the builder empty. The first edit on an empty builder starts a copy of the default
 * transparent material, while loading a program starts none. Passes must be added before programs
 * can be bound to them, and they are numbered from 1 for the caller but stored from 0. Most tests
 * use stub programs and a resource manager of their own; the fixture at the end loads real GLSL
 * through the shared manager and compares a drawn quad with a numpy reference.
 */
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/HashString.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLGPUProgramResource.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"
#include "engine/renderer/OpenGLShaderMaterialBuilder.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/ResourceObserver.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using engine::GPUProgramResource;
using engine::Material;
using engine::MaterialProperties;
using engine::OpenGLGPUProgramResource;
using engine::OpenGLShaderMaterial;
using engine::OpenGLShaderMaterialBuilder;
using engine::ShaderConstantArray;
using engine::ShaderProgramBindOptions;
using engine::ShaderRequest;
using engine::URI;
using engine::VertexDescription;
using engine::renderer::DefaultMaterialProperties;
namespace r = engine::renderer;

// A manager of the test's own that remembers every resource it was told about.
class WatchedResources final : public engine::Resources {
public:
    class Observer final : public engine::ResourceObserver {
    public:
        void onResourceAdded(const std::shared_ptr<engine::Resource>& resource) override {
            added.push_back(resource);
        }
        // Weak, so that watching a resource does not keep it alive or change the reference counts
        // the tests look at.
        std::vector<std::weak_ptr<engine::Resource>> added;
    };

    // The observer has to exist before it is registered, hence the initializer list and the call
    // in the body.
    WatchedResources() : observer(std::make_shared<Observer>()) { addObserver(observer); }

    // The watched resources filed under `uri`, in the order they were added.
    [[nodiscard]] std::vector<std::shared_ptr<engine::Resource>> found(const URI& uri) const {
        std::vector<std::shared_ptr<engine::Resource>> result;
        for (const auto& weak : observer->added) {
            // Resources that have died since they were added are skipped. The URI is read now
            // rather than when the resource was reported, so what counts is the name it carries at
            // the time of the call.
            if (auto resource = weak.lock(); resource && resource->getURI() == uri) {
                result.push_back(std::move(resource));
            }
        }
        return result;
    }

    std::shared_ptr<Observer> observer;
};

class GLProgram final : public OpenGLGPUProgramResource {
public:
    // Carries no shaders and binds nothing, yet reports itself linked, so passes can be given
    // programs without compiling any GLSL.
    GLProgram() : OpenGLGPUProgramResource(nullptr, URI(), &bindNothing) {}
    [[nodiscard]] bool isLinked() const override { return true; }

private:
    static void bindNothing(const OpenGLGPUProgramResource& /*program*/, r::RenderBatch& /*batch*/) {}
};

// A program of some other renderer.
class OtherProgram final : public GPUProgramResource {
public:
    OtherProgram() : GPUProgramResource(nullptr, URI()) {}
    // Linked as well, so when the builder refuses this program the reason can only be its type.
    [[nodiscard]] bool isLinked() const override { return true; }
};

class PlainResource final : public engine::Resource {};

// A material of another kind than the shader materials.
class PlainMaterial final : public Material {
public:
    // The name differs from the default preset's, so properties taken over from this material by
    // mistake would show up in expectDefaultCopy().
    PlainMaterial() : Material(nullptr) { properties.name = "plain"; }
    [[nodiscard]] std::shared_ptr<engine::MaterialBinding> createBinding() override { return nullptr; }
    void apply(r::RenderBatch& /*batch*/, const r::RenderPassState& /*pass*/,
               const engine::MaterialBinding& /*binding*/) override {}
    void render(r::RenderBatch& /*batch*/, const r::RenderPassState& /*pass*/,
                const std::vector<r::RenderQueueEntry*>& /*entries*/) override {}
    [[nodiscard]] std::shared_ptr<Material> clone() override { return std::make_shared<PlainMaterial>(); }
};

std::string defaultCopyName() {
    return DefaultMaterialProperties::transparent().name + " (copy)";
}

// Every render-state field of the default preset, under the copy's name.
void expectDefaultCopy(const OpenGLShaderMaterial& material) {
    // The literal pins the name itself; the comparison below derives it from the preset and covers
    // the remaining properties at once.
    EXPECT_EQ(material.properties.name, "default/transparent (copy)");
    EXPECT_EQ(material.properties,
              MaterialProperties(defaultCopyName(), DefaultMaterialProperties::transparent()));
    EXPECT_EQ(material.getLoader(), &engine::OpenGLShaderMaterialLoader::instance());
}

TEST(OpenGLShaderMaterialBuilder, EveryEditOfAnEmptyBuilderStartsACopyOfTheDefaultMaterial) {
    using Edit = std::function<void(OpenGLShaderMaterialBuilder&)>;
    // The lambdas in the table capture `plain` and `array` by reference, so both are declared
    // ahead of it and outlive every call.
    const std::shared_ptr<Material> plain = std::make_shared<PlainMaterial>();
    const ShaderConstantArray array{{{1, 2, 3, 4}}};
    struct Case {
        const char* label;
        Edit edit;
        // How many constants the material holds after the single edit. Refused edits expect 0 but
        // still expect a material: a null or empty name adds nothing, yet the default copy has
        // been started.
        std::size_t constants;
    };
    const Case cases[] = {
        {"copyNamedConstantsFrom(null)", [](auto& b) { b.copyNamedConstantsFrom(nullptr); }, 0},
        {"copyNamedConstantsFrom(plain)", [&](auto& b) { b.copyNamedConstantsFrom(plain); }, 0},
        {"addNamedConstant(i32)", [](auto& b) { b.addNamedConstant("k", 1); }, 1},
        {"addNamedConstant(f32)", [](auto& b) { b.addNamedConstant("k", 1.0F); }, 1},
        {"addNamedConstant(colorf)",
         [](auto& b) {
             b.addNamedConstant("k", Color<float>{1, 1, 1, 1});
         },
         1},
        {"addNamedConstant(v2f)",
         [](auto& b) {
             b.addNamedConstant("k", Vector2<float>{1, 2});
         },
         1},
        {"addNamedConstant(v3f)",
         [](auto& b) {
             b.addNamedConstant("k", Vector3<float>{1, 2, 3});
         },
         1},
        {"addNamedConstant(v4f[])", [&](auto& b) { b.addNamedConstant("k", array); }, 1},
        {"addNamedConstant(null name)", [](auto& b) { b.addNamedConstant(nullptr, 1); }, 0},
        {"addNamedConstant(empty name)", [](auto& b) { b.addNamedConstant("", 1.0F); }, 0},
        {"clearNamedConstants", [](auto& b) { b.clearNamedConstants(); }, 0},
        {"addRenderPass", [](auto& b) { EXPECT_EQ(b.addRenderPass(), 1U); }, 0},
        {"clearRenderPasses", [](auto& b) { b.clearRenderPasses(); }, 0},
        {"bindGPUProgram(null)", [](auto& b) { EXPECT_FALSE(b.bindGPUProgram(nullptr, 1, {})); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh manager and builder per case keep each edit the very first one, which is the
        // situation under test.
        WatchedResources resources;
        OpenGLShaderMaterialBuilder builder(resources);
        c.edit(builder);
        ASSERT_NE(builder.getMaterial(), nullptr);
        expectDefaultCopy(*builder.getMaterial());
        EXPECT_EQ(builder.getMaterial()->getNamedConstants().size(), c.constants);
    }

    // Copying from no material, or from one of another kind, starts none (loading programs neither:
    // BuilderPrograms below).
    WatchedResources resources;
    // In contrast to copyNamedConstantsFrom() in the table, copyFrom() with an unusable source
    // returns null and leaves the builder empty.
    OpenGLShaderMaterialBuilder builder(resources);
    EXPECT_EQ(builder.copyFrom(std::shared_ptr<Material>()), nullptr);
    EXPECT_EQ(builder.copyFrom(plain), nullptr);
    EXPECT_EQ(builder.getMaterial(), nullptr);
}

TEST(OpenGLShaderMaterialBuilder, CommitHandsTheMaterialOutAsAnInstanceUnderItsName) {
    WatchedResources resources;
    OpenGLShaderMaterialBuilder builder(resources);
    // Committing without any edit counts as an edit of its own: it starts the default copy and
    // hands it straight out.
    const std::shared_ptr<OpenGLShaderMaterial> first = builder.commit();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(builder.getMaterial(), nullptr);
    expectDefaultCopy(*first);
    EXPECT_TRUE(first->getNamedConstants().empty());
    EXPECT_TRUE(first->getRenderPasses().empty());
    EXPECT_EQ(first->getURI(), URI("instance", "shader_builder_material/default/transparent (copy)"));
    EXPECT_EQ(resources.found(first->getURI()), std::vector<std::shared_ptr<engine::Resource>>{first});
    // The manager counts the committed material among its instances and not among its alive
    // entries.
    EXPECT_EQ(resources.getInstanceCount(), 1U);
    EXPECT_EQ(resources.getAliveEntryCount(), 0U);

    // The copied properties name it; two builders committing one name share the URI, and the
    // manager watches both materials.
    MaterialProperties glow = DefaultMaterialProperties::opaque();
    // Copying from bare properties keeps the name as it is, which is why the URI below ends in
    // "effects/glow"; copying from a material appends " (copy)".
    glow.name = "effects/glow";
    // Both materials are held here until the lookup below, because the observer has only weak
    // references and found() would skip a released one.
    std::shared_ptr<OpenGLShaderMaterial> named[2];
    for (auto& material : named) {
        OpenGLShaderMaterialBuilder other(resources);
        // The pointer leads into the material under construction, not to a copy: the offset
        // written through it turns up in the committed material, while `glow` stays unchanged.
        MaterialProperties* properties = other.copyFrom(glow);
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(*properties, glow);
        properties->z_depth_offset = 0.5F;  // edited in place until commit
        material = other.commit();
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->properties.z_depth_offset, 0.5F);
        EXPECT_EQ(material->properties.render_queue, glow.render_queue);
    }
    EXPECT_NE(named[0], named[1]);
    const URI glowURI("instance", "shader_builder_material/effects/glow");
    EXPECT_EQ(named[0]->getURI(), glowURI);
    EXPECT_EQ(resources.found(glowURI), (std::vector<std::shared_ptr<engine::Resource>>{named[0], named[1]}));

    // After a commit the next edit starts afresh.
    builder.addNamedConstant("k", 1);
    ASSERT_NE(builder.getMaterial(), nullptr);
    EXPECT_NE(builder.getMaterial(), first);
    // The new constant went into a second material. Had the builder kept its hold on the committed
    // one, `first` would now have one constant.
    EXPECT_TRUE(first->getNamedConstants().empty());
}

TEST(OpenGLShaderMaterialBuilder, ConstantsOfAnExistingNameAreReplacedAndNewOnesAppended) {
    WatchedResources resources;
    OpenGLShaderMaterialBuilder builder(resources);
    // Seven additions leave four constants. "tint" takes slot 0 and "weights" slot 1; the second
    // "tint" replaces slot 0 in place; "Tint" becomes slot 2 and "offset" slot 3; the last two
    // calls replace slots 1 and 3. A replacement takes over both type and value and keeps the
    // position.
    builder.addNamedConstant("tint", 1);
    builder.addNamedConstant("weights", ShaderConstantArray{{{1, 2, 3, 4}, {5, 6, 7, 8}}});
    builder.addNamedConstant("tint", Color<float>{0.5F, 0.25F, 1, 1});  // same name, another type
    builder.addNamedConstant("Tint", 2.0F);                             // names compare exactly
    builder.addNamedConstant("offset", Vector2<float>{3, 4});
    builder.addNamedConstant("weights", ShaderConstantArray{});
    builder.addNamedConstant("offset", Vector3<float>{1, 2, 3});

    dbg::PrintCapture capture;
    // One element above the limit of 1023. The constant is dropped as a whole, which the size
    // check against four expected entries confirms.
    builder.addNamedConstant("huge", ShaderConstantArray{std::vector<Vector4<float>>(1024)});
    EXPECT_TRUE(
        capture.contains("OpenGLShaderMaterialBuilder::addNamedConstant - WARNING - 'huge' refuses 1024 "
                         "elements (at most 1023)"));

    const auto& constants = builder.getMaterial()->getNamedConstants();
    // `tag` is the index of the alternative held by the default value's variant, `value_type` the
    // type the shader side expects. They are separate: a colour has a tag of its own but the value
    // type V4F.
    struct Expected {
        const char* name;
        std::size_t tag;
        std::int32_t value_type;
    };
    const Expected expected[] = {
        {"tint", engine::ShaderConstantTag_Color, engine::ShaderValueType_V4F},
        {"weights", engine::ShaderConstantTag_V4FArray, engine::ShaderValueType_V4FArray},
        {"Tint", engine::ShaderConstantTag_F32, engine::ShaderValueType_F32},
        {"offset", engine::ShaderConstantTag_V3F, engine::ShaderValueType_V3F},
    };
    ASSERT_EQ(constants.size(), std::size(expected));
    for (std::size_t i = 0; i < constants.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(constants[i].name, expected[i].name);
        // The hash has to belong to the stored name, including for constants that were replaced
        // rather than appended.
        EXPECT_EQ(constants[i].name_hash, r::hashString(expected[i].name));
        EXPECT_EQ(constants[i].default_value.index(), expected[i].tag);
        EXPECT_EQ(constants[i].value_type, expected[i].value_type);
    }
    EXPECT_EQ(std::get<Color<float>>(constants[0].default_value), (Color<float>{0.5F, 0.25F, 1, 1}));
    EXPECT_TRUE(std::get<ShaderConstantArray>(constants[1].default_value).elements.empty());

    // Copied from another shader material they replace the whole list; a plain material changes nothing.
    auto source = std::make_shared<OpenGLShaderMaterial>(nullptr, MaterialProperties());
    source->addNamedConstant(OpenGLShaderMaterial::makeNamedConstant("fog_density", 0.25F));
    builder.copyNamedConstantsFrom(std::make_shared<PlainMaterial>());
    // Still the four from above: a source that is no shader material has no constants to offer,
    // and that does not count as an empty list.
    EXPECT_EQ(builder.getMaterial()->getNamedConstants().size(), 4U);
    builder.copyNamedConstantsFrom(source);
    // One and not five, so the source's list replaces the old one instead of being merged into it.
    ASSERT_EQ(builder.getMaterial()->getNamedConstants().size(), 1U);
    EXPECT_EQ(builder.getMaterial()->getNamedConstants()[0].name, "fog_density");
    builder.clearNamedConstants();
    EXPECT_TRUE(builder.getMaterial()->getNamedConstants().empty());
    // Clearing the builder's list leaves the source's alone, so the constants were copied and are
    // not shared between the two materials.
    EXPECT_EQ(source->getNamedConstants().size(), 1U);
}

TEST(OpenGLShaderMaterialBuilder, CopyFromAShaderMaterialTakesAClone) {
    auto program = std::make_shared<GLProgram>();
    MaterialProperties properties = DefaultMaterialProperties::opaque();
    properties.name = "walls";
    auto source = std::make_shared<OpenGLShaderMaterial>(nullptr, properties);
    source->addNamedConstant(OpenGLShaderMaterial::makeNamedConstant("tint", Color<float>{1, 0, 0, 1}));
    source->addRenderPass();
    // The material itself numbers passes from 0, so this is the pass addRenderPass() just created;
    // the builder's bindGPUProgram() would call it pass 1.
    ASSERT_TRUE(source->setPassDefaultProgram(0, program));

    WatchedResources resources;
    OpenGLShaderMaterialBuilder builder(resources);
    MaterialProperties* copied = builder.copyFrom(source);
    const std::shared_ptr<OpenGLShaderMaterial> clone = builder.getMaterial();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, source);
    // The result points at the clone's own properties, so edits through it reach the clone and
    // leave `source` untouched.
    EXPECT_EQ(copied, &clone->properties);
    EXPECT_EQ(clone->properties, MaterialProperties("walls (copy)", properties));
    EXPECT_EQ(clone->getNamedConstants().size(), 1U);
    ASSERT_EQ(clone->getRenderPasses().size(), 1U);
    // The pass refers to its program by raw pointer. The clone therefore needs the dependency
    // checked next, or the program could be destroyed while the pass still points at it.
    EXPECT_EQ(clone->getRenderPasses()[0].default_program, program.get());
    EXPECT_TRUE(clone->hasDependency(program));

    // A material of another kind leaves the one under construction as it was.
    EXPECT_EQ(builder.copyFrom(std::make_shared<PlainMaterial>()), &clone->properties);
    // The two refusals differ in their result: a material of another kind returns the current
    // properties, a null material returns null. Neither replaces the clone.
    EXPECT_EQ(builder.copyFrom(std::shared_ptr<Material>()), nullptr);
    EXPECT_EQ(builder.getMaterial(), clone);
    EXPECT_EQ(clone->properties.name, "walls (copy)");
}

TEST(OpenGLShaderMaterialBuilder, ProgramsBindToOneBasedPassesByLayoutAndAsDefault) {
    auto program = std::make_shared<GLProgram>();
    const VertexDescription layout = VertexDescription::predefinedVertexColor();
    ShaderProgramBindOptions byLayout;
    byLayout.vertex_layout = layout;
    ShaderProgramBindOptions asDefault;
    asDefault.is_default = true;
    // Starts from the layout options, so this one bind fills the layout map and the default slot
    // together.
    ShaderProgramBindOptions both = byLayout;
    both.is_default = true;
    struct Case {
        const char* label;
        std::shared_ptr<GPUProgramResource> program;
        unsigned pass;
        ShaderProgramBindOptions options;
        // `bound` is the expected result of the call, `mapped` whether the pass lists the program
        // under the layout, and `isDefault` whether it became the fallback. A bind that fails must
        // leave all traces out, the dependency included.
        bool bound;
        bool mapped;
        bool isDefault;
    };
    const Case cases[] = {
        {"by layout", program, 1, byLayout, true, true, false},
        {"as default", program, 1, asDefault, true, false, true},
        {"both", program, 1, both, true, true, true},
        {"neither", program, 1, {}, false, false, false},
        {"pass 0", program, 0, both, false, false, false},
        {"pass beyond the last", program, 2, both, false, false, false},
        {"no program", nullptr, 1, both, false, false, false},
        {"another renderer's program", std::make_shared<OtherProgram>(), 1, both, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WatchedResources resources;
        OpenGLShaderMaterialBuilder builder(resources);
        // One pass exists in each case, so 1 is the only valid number; 0 and 2 test both sides of
        // the range.
        ASSERT_EQ(builder.addRenderPass(), 1U);
        EXPECT_EQ(builder.bindGPUProgram(c.program, c.pass, c.options), c.bound);
        // Repeating a bind gives the same answer and adds nothing, so the counts below stay at 1.
        EXPECT_EQ(builder.bindGPUProgram(c.program, c.pass, c.options), c.bound);  // kept once
        OpenGLShaderMaterial& material = *builder.getMaterial();
        const auto& pass = material.getRenderPasses()[0];
        EXPECT_EQ(pass.programs.count(layout), c.mapped ? 1U : 0U);
        EXPECT_EQ(pass.programs.size(), c.mapped ? 1U : 0U);
        EXPECT_EQ(pass.default_program, c.isDefault ? program.get() : nullptr);
        // One dependency even when the program is bound by layout and as default, and twice over.
        EXPECT_EQ(material.getDependencyCount(), c.bound ? 1U : 0U);
    }

    WatchedResources resources;
    OpenGLShaderMaterialBuilder builder(resources);
    EXPECT_EQ(builder.addRenderPass(), 1U);
    EXPECT_EQ(builder.addRenderPass(), 2U);
    // Pass 2 for the caller is index 1 in the list; the first pass must remain without a default.
    EXPECT_TRUE(builder.bindGPUProgram(program, 2, asDefault));
    EXPECT_EQ(builder.getMaterial()->getRenderPasses()[0].default_program, nullptr);
    EXPECT_EQ(builder.getMaterial()->getRenderPasses()[1].default_program, program.get());
}

TEST(OpenGLShaderMaterialBuilder, ClearingPassesDropsTheirProgramsButNoOtherDependency) {
    WatchedResources resources;
    OpenGLShaderMaterialBuilder builder(resources);
    const auto texture = std::make_shared<PlainResource>();
    const auto other = std::make_shared<PlainResource>();
    const auto first = std::make_shared<GLProgram>();
    const auto second = std::make_shared<GLProgram>();
    ShaderProgramBindOptions asDefault;
    asDefault.is_default = true;
    ShaderProgramBindOptions byLayout;
    byLayout.vertex_layout = VertexDescription::predefinedVertex();
    builder.addRenderPass();
    builder.addRenderPass();
    // A second handle on the material still under construction, so that it can be given
    // dependencies directly and inspected after the clear.
    const std::shared_ptr<OpenGLShaderMaterial> material = builder.getMaterial();
    // Four dependencies, so that they have moved out of the inline slots, programs between the others.
    material->addDependency(texture);
    // One program is bound as default and the other by layout, so the clear has to find programs
    // in both places. The dependencies now run texture, first, second, other once the last is
    // added.
    ASSERT_TRUE(builder.bindGPUProgram(first, 1, asDefault));
    ASSERT_TRUE(builder.bindGPUProgram(second, 2, byLayout));
    material->addDependency(other);
    ASSERT_EQ(material->getDependencyCount(), 4U);

    builder.clearRenderPasses();
    EXPECT_TRUE(material->getRenderPasses().empty());
    ASSERT_EQ(material->getDependencyCount(), 2U);
    // The survivors keep their relative order: removing the two programs from the middle moves
    // `other` from index 3 to index 1.
    EXPECT_EQ(material->getDependency(0), texture);
    EXPECT_EQ(material->getDependency(1), other);
    EXPECT_EQ(first.use_count(), 1);  // only the test holds the programs now
    EXPECT_EQ(second.use_count(), 1);
    // Numbering starts over, since a pass number is just the position in the list.
    EXPECT_EQ(builder.addRenderPass(), 1U);
}

// ---------------------------------------------------------------------------------------------
// Programs from GLSL files, and a material of the shipped sources drawn on llvmpipe

class BuilderPrograms : public kr::test::HeadlessGLTest {
protected:
    // Runs once for all tests of the fixture: the folder and both mounts are shared, while the
    // loaded resources are dropped after each test in TearDown().
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        // A unit square around the origin, split along the diagonal from corner 1 to corner 3. The
        // numpy reference repeats these corners and this split, so the two must be changed
        // together.
        s_dir->write("quad.obj",
                     "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\nf 1 2 3\nf 1 3 4\n");
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("buildermeshes", s_dir->path()));
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "buildershaders", std::string(kr::test::sourceDir()) + "/demo/engine"));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void TearDown() override {
        // The shared manager outlives each test, so what a test loaded is dropped by pattern here,
        // before the base class tears down its part. Linked programs are filed under "instance",
        // apart from the mounted folders, and need a pattern of their own.
        engine::Resources::instance().unload("buildershaders", ".*");
        engine::Resources::instance().unload("buildermeshes", ".*");
        engine::Resources::instance().unload("instance", "es20program/.*");
        engine::Resources::instance().flush();
        HeadlessGLTest::TearDown();
    }

    static URI shader(const char* name) { return URI("buildershaders", std::string("shader/es20/") + name); }

    static kr::test::TempDir* s_dir;
};

kr::test::TempDir* BuilderPrograms::s_dir = nullptr;

TEST_F(BuilderPrograms, ProgramsLoadWithTheRequestedDefinesOrFailWithTheReason) {
    OpenGLShaderMaterialBuilder builder;
    ShaderRequest vertex;
    // The empty string sits between two real names to show that skipping it leaves no gap: the URI
    // lists "VARYING_COLOR|UNUSED_NAME" and not a doubled separator.
    vertex.defines = {"VARYING_COLOR", "", "UNUSED_NAME"};
    const ShaderRequest fragment;
    const auto program = engine::casting::fast_cast<engine::OpenGLES20GPUProgram>(builder.loadGPUProgram(
        shader("default_notex.vert"), vertex, shader("default_notex.frag"), fragment, false));
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->isLinked());
    // Loading returns the program without touching the material, so it can be done before or
    // between edits without starting a default copy.
    EXPECT_EQ(builder.getMaterial(), nullptr);
    // Every non-empty define reaches the shader, the empty one is skipped.
    ASSERT_NE(program->getVertexShader(), nullptr);
    EXPECT_EQ(program->getVertexShader()->getURI(),
              URI("buildershaders", "shader/es20/default_notex.vert?defines=VARYING_COLOR|UNUSED_NAME"));
    // With no defines the suffix stays, as an empty "?defines=", and the link error in the table
    // below names its shaders the same way.
    EXPECT_EQ(program->getFragmentShader()->getURI(),
              URI("buildershaders", "shader/es20/default_notex.frag?defines="));

    struct Case {
        const char* label;
        URI vertex;
        std::string vertex_entry;
        URI fragment;
        // Texts that must all be printed. A bad entry point gives two, the loader's reason and
        // then the builder's; in the last case both stages load and only linking them fails.
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"missing vertex shader",
         shader("missing.vert"),
         "",
         shader("default_notex.frag"),
         {"OpenGLShaderMaterialBuilder::loadGPUProgram - WARNING - the vertex shader "
          "'buildershaders://shader/es20/missing.vert' did not load"}},
        {"missing fragment shader",
         shader("default_notex.vert"),
         "",
         shader("missing.frag"),
         {"OpenGLShaderMaterialBuilder::loadGPUProgram - WARNING - the fragment shader "
          "'buildershaders://shader/es20/missing.frag' did not load"}},
        {"entry point other than main",
         shader("default_notex.vert"),
         "start",
         shader("default_notex.frag"),
         {"OpenGLES20ShaderLoader::load - 'buildershaders://shader/es20/default_notex.vert', 'start' is an "
          "invalid "
          "name for the program entry point, only 'main' is supported",
          "OpenGLShaderMaterialBuilder::loadGPUProgram - WARNING - the vertex shader "
          "'buildershaders://shader/es20/default_notex.vert' did not load"}},
        {"stages that do not link",
         shader("default_notex.vert"),
         "",
         shader("default.frag"),
         {"OpenGLES20ResourceLoader::load - ERROR - Unable to link vertex shader "
          "(buildershaders://shader/es20/default_notex.vert?defines=) and fragment "
          "shader(buildershaders://shader/es20/default.frag?defines=)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ShaderRequest request;
        // An empty entry point is accepted, as the linking case shows, since both of its stages
        // load with it; "start" is refused.
        request.entry_point = c.vertex_entry;
        dbg::PrintCapture capture;
        // One builder serves every case, so this also shows that a failed load leaves nothing
        // behind that disturbs the next.
        EXPECT_EQ(builder.loadGPUProgram(c.vertex, request, c.fragment, fragment, false), nullptr);
        for (const std::string& message : c.messages) {
            EXPECT_TRUE(capture.contains(message)) << message;
        }
        EXPECT_EQ(builder.getMaterial(), nullptr);
    }
}

// A fogged quad of the textured default shaders: a material built from scratch with the fog constants,
// one pass bound by the quad's layout, drawn over a grey clear. numpy shades it with the linear fog of
// the interpolated view distance and blends it over the clear at pixel centres.
TEST_F(BuilderPrograms, AMaterialOfTheShippedShadersDrawsAFoggedQuadAsNumpyShadesIt) {
    engine::Resources& resources = engine::Resources::instance();
    const auto mesh = resources.get<engine::MeshResource>(URI("buildermeshes://quad.obj"));
    ASSERT_NE(mesh, nullptr);

    OpenGLShaderMaterialBuilder builder;
    ShaderRequest fog;
    // Both stages get the same define, because the vertex shader has to write the view distance
    // that the fragment shader reads.
    fog.defines = {"FOG"};
    const std::shared_ptr<GPUProgramResource> program =
        builder.loadGPUProgram(shader("default.vert"), fog, shader("default.frag"), fog, false);
    ASSERT_NE(program, nullptr);
    builder.addNamedConstant("fog_falloff_mode", 0);
    builder.addNamedConstant("fog_density", 0.5F);
    // The distances at which the fog starts and ends, `start` and `end` in the script. The density
    // set above has no counterpart there, as linear fog does not use it.
    builder.addNamedConstant("fog_distances", Vector2<float>{10, 30});
    builder.addNamedConstant("fog_color", Color<float>{0, 0, 1, 1});
    ASSERT_EQ(builder.addRenderPass(), 1U);
    ShaderProgramBindOptions options;
    // The layout comes from the mesh itself, so the lookup at draw time matches. No default
    // program is bound, hence a mismatch would draw nothing instead of falling back.
    options.vertex_layout = mesh->getVertexDescription();
    ASSERT_TRUE(builder.bindGPUProgram(program, 1, options));
    const std::shared_ptr<OpenGLShaderMaterial> material = builder.commit();
    ASSERT_NE(material, nullptr);

    const std::shared_ptr<engine::MaterialBinding> binding = material->createBinding();
    ASSERT_NE(binding, nullptr);
    // The script uses this colour and not the blue default, so a draw that ignored the binding
    // would fail the comparison.
    binding->setNamedConstant("fog_color", Color<float>{0.1F, 0.8F, 0.3F, 1});  // over the default
    // The entry holds plain pointers; binding, material and mesh are kept by the shared pointers
    // above until the batch has been executed.
    r::RenderQueueEntry entry;
    entry.binding = binding.get();
    entry.material = material.get();
    entry.mesh = mesh.get();
    entry.color = {0.9F, 0.5F, 0.2F, 0.75F};
    entry.sort_depth = 1;
    // Row by row, with the translation in the last column. The quad's x runs from -15 + 6 = -9 to
    // 15 + 6 = 21, its y from -7 - 3 = -10 to 7 - 3 = 4, and its z is -5. The corner distances
    // from the eye are about 14.4, 23.8, 22.0 and 11.0, all inside the fog range of 10 to 30, so
    // every pixel is partly fogged.
    const float modelView[16] = {30, 0, 0, 6, 0, 14, 0, -3, 0, 0, 1, -5, 0, 0, 0, 1};
    std::copy(std::begin(modelView), std::end(modelView), entry.model_view.m);
    r::RenderPassState pass;
    const float near = 1;
    const float far = 10;
    // An orthographic projection in which one eye unit is one pixel, with the eye's origin at the
    // centre of the viewport. The depth -5 maps to 10/9 - 11/9 = -1/9, well inside the clip range
    // of -1 to 1.
    const float projection[16] = {2.0F / kWidth,
                                  0,
                                  0,
                                  0,
                                  0,
                                  2.0F / kHeight,
                                  0,
                                  0,
                                  0,
                                  0,
                                  -2 / (far - near),
                                  -(far + near) / (far - near),
                                  0,
                                  0,
                                  0,
                                  1};
    std::copy(std::begin(projection), std::end(projection), pass.transforms.projection);

    // Commands run in the order they are pushed: target, viewport and clear have to come before
    // the quad, since it is blended over the clear colour.
    r::RenderBatch batch;
    (void)batch.push(r::BindDefaultFramebufferCommand{});
    r::ViewportCommand viewport;
    viewport.width = kWidth;
    viewport.height = kHeight;
    (void)batch.push(viewport);
    r::ClearCommand clear;
    clear.clear_color = 1;
    // The same grey as `clear` in the script; 0.2 * 255 = 51 is the value the count of shaded
    // pixels tests against.
    clear.red = clear.green = clear.blue = 0.2F;
    clear.alpha = 1;
    clear.clear_depth = 1;
    clear.depth = 1;
    (void)batch.push(clear);
    std::vector<r::RenderQueueEntry*> entries{&entry};
    // Only records commands into the batch; nothing reaches the framebuffer until the renderer
    // executes it.
    material->render(batch, pass, entries);
    r::OpenGLES20Renderer renderer;
    renderer.execute(batch);
    // Read after execution and starting at the lower left corner, which is the row order in which
    // the script prints its cells.
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.width, kWidth);

    // Each pixel as "r,g,b", or "?" within a hundredth of a pixel of the quad's edges; rows bottom first.
    std::ostringstream script;
    // The viewport size is streamed in ahead of the fixed text, so the reference follows kWidth
    // and kHeight. The other numbers are written out again in the script and must be kept equal to
    // those above.
    script << "import numpy as np\nW, H = " << kWidth << ", " << kHeight << "\n"
           << R"(
M = np.array([[30, 0, 0, 6], [0, 14, 0, -3], [0, 0, 1, -5], [0, 0, 0, 1]], dtype=np.float64)
near, far = 1.0, 10.0
P = np.array([[2 / W, 0, 0, 0], [0, 2 / H, 0, 0], [0, 0, -2 / (far - near), -(far + near) / (far - near)],
              [0, 0, 0, 1]])
corners = np.array([[-0.5, -0.5, 0, 1], [0.5, -0.5, 0, 1], [0.5, 0.5, 0, 1], [-0.5, 0.5, 0, 1]]).T
eye = M @ corners
distance = np.linalg.norm(eye[:3], axis=0)
clip = P @ eye
window = (clip[:2] / clip[3] + 1) / 2 * np.array([[W], [H]])
lo, hi = window.min(axis=1), window.max(axis=1)
ys, xs = np.mgrid[0:H, 0:W] + 0.5
# The view distance is a varying: linear over each of the OBJ's triangles (1 2 3) and (1 3 4).
u, v = (xs - lo[0]) / (hi[0] - lo[0]), (ys - lo[1]) / (hi[1] - lo[1])
d1, d2, d3, d4 = distance
at = np.where(v < u, d1 + u * (d2 - d1) + v * (d3 - d2), d1 + u * (d3 - d4) + v * (d4 - d1))
start, end = 10.0, 30.0
visible = np.clip((end - at) / (end - start), 0, 1)[..., None]
fog = np.array([0.1, 0.8, 0.3])
colour = np.array([0.9, 0.5, 0.2])
alpha = 0.75
shaded = fog + (colour - fog) * visible
clear = np.array([0.2, 0.2, 0.2])
inside = (xs > lo[0]) & (xs < hi[0]) & (ys > lo[1]) & (ys < hi[1])
near_edge = (np.minimum(np.abs(xs - lo[0]), np.abs(xs - hi[0])) < 0.01) | \
            (np.minimum(np.abs(ys - lo[1]), np.abs(ys - hi[1])) < 0.01)
image = np.where(inside[..., None], shaded * alpha + clear * (1 - alpha), clear)
out = np.rint(image * 255).astype(int)
print(' '.join('?' if n else ','.join(map(str, p)) for n, p in zip(near_edge.ravel(), out.reshape(-1, 3))))
)";
    std::istringstream reference(kr::test::runPython(script.str()));
    int wrong = 0;
    int shadedPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::string cell;
            reference >> cell;
            // Stops at the first missing cell, so a script that failed or printed too little is
            // not mistaken for a match.
            ASSERT_FALSE(cell.empty());
            if (cell == "?") {
                continue;
            }
            int want[3] = {};
            char comma = 0;
            std::istringstream values(cell);
            // The comma between the numbers is read into a throwaway character, because the stream
            // would otherwise stop there.
            values >> want[0] >> comma >> want[1] >> comma >> want[2];
            const std::uint8_t* p = pixels.at(x, y);
            bool same = true;
            for (int c = 0; c < 3; ++c) {
                // Two steps of 255 per channel allow for the GPU's interpolation and rounding.
                // Alpha is not compared.
                same = same && std::abs(p[c] - want[c]) <= 2;
            }
            wrong += same ? 0 : 1;
            // Counts what the reference expects, not what was drawn. Red tells quad from clear:
            // with these distances it lies between about 79 and 177 inside the quad, and is 51
            // outside.
            shadedPixels += want[0] != 51 ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The quad covers 30 by 14 pixels, 420 in all. The count guards the comparison itself: a
    // reference without a quad, or with its pixels skipped as "?", could otherwise pass with
    // nothing wrong.
    EXPECT_EQ(shadedPixels, 30 * 14);
}

}  // namespace
