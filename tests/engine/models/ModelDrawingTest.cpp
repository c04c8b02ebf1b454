// Models drawn headless through the model loader: glTF files written by posed_models.py and converted by
// the build tool, loaded as "gr2" and "gr2c" resources, drawn by the ES 2.0 built-in materials and read
// back; numpy draws the same models as glTF defines them (posed_models.py compare).

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Vector4.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/GrannyStaticBatchMeshResource.h"
#include "engine/models/SkeletonMeshResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialLoader.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "os/model/Animation.h"
#include "os/model/FileInfo.h"
#include "os/model/LocalPose.h"
#include "os/model/MeshBinding.h"
#include "os/model/ModelInstance.h"
#include "os/model/WorldPose.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
#include "tests/support/RenderStream.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"
#include "tools/model/GltfConverter.h"

namespace {

using engine::Resources;
using engine::URI;
namespace r = engine::renderer;

// Width and height of the GL context, the viewport and the frame read back. The three must agree,
// since the comparison script is told this one size.
constexpr int kSize = 96;
// Clip space shows x and y from -2 to 2.
constexpr float kScale = 0.5F;
// The draw and clear colours are also passed to the comparison script, so a change here reaches
// both sides.
constexpr float kColor[3] = {0.9F, 0.6F, 0.2F};
constexpr float kClear[3] = {0.1F, 0.2F, 0.4F};

const std::string kScript = std::string(kr::test::sourceDir()) + "/tests/engine/models/posed_models.py";

// The kit's row-vector matrix as the engine's column-vector one.
engine::Matrix4 engineMatrix(const os::model::Matrix4x4& kit) {
    // The two conventions are transposes of each other. A row-vector matrix keeps its translation
    // in elements 12 to 14, and element 12 lands in matrix(0, 3), the last column.
    engine::Matrix4 matrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            matrix(row, column) = kit[static_cast<std::size_t>(column * 4 + row)];
        }
    }
    return matrix;
}

// Owns a headless GL context, a folder of freshly converted models and the opaque material. SetUp
// creates them in the order of their dependence, and TearDown releases them in reverse.
class ModelDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // The context comes first because loading materials and meshes creates GL objects, which
        // needs a current context.
        context = kr::test::makeCurrentGLContext(kSize, kSize);
        ASSERT_NE(context, nullptr);
        // Mounts the demo's engine folder, from which the built-in materials take their shaders.
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "engine", std::string(kr::test::sourceDir()) + "/demo/engine"));
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(Resources::instance());
        const kr::test::ProcessResult written = kr::test::runCommand(
            kr::test::shellQuote(kr::test::pythonPath()) + " " + kr::test::shellQuote(kScript) + " write " +
            kr::test::shellQuote(dir.path()));
        ASSERT_EQ(written.exit_code, 0) << written.output;
        // The two encodings cover both resource types: figure is written plain as .gr2, and props
        // deflated as .gr2c.
        for (const auto& [name, encoding] : {std::pair{"figure", os::model::FileEncoding::Plain},
                                             std::pair{"props", os::model::FileEncoding::Deflated}}) {
            const auto converted =
                kr::tools::GltfConverter::convertFile(dir.file(std::string(name) + ".gltf"), encoding);
            ASSERT_TRUE(converted.ok) << converted.error;
            dir.write(std::string(name) + (encoding == os::model::FileEncoding::Plain ? ".gr2" : ".gr2c"),
                      converted.file);
        }
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("posed", dir.path()));
        // Loading the material through its URI exercises the loaders installed above. The fixture
        // keeps a reference, as the queue entries store just a raw pointer.
        opaque = Resources::instance().get<engine::Material>(URI("builtin", "material/default_opaque"));
        ASSERT_NE(opaque, nullptr);
    }

    void TearDown() override {
        // The material is let go first, so the unloads below are not held up by the fixture's own
        // reference.
        opaque.reset();
        Resources& resources = Resources::instance();
        resources.unload("posed", ".*");
        resources.unload("builtin", "material/default_.*");
        resources.unload("engine", "shader/.*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        // Pending releases are carried out while the context is still current; after its reset the
        // GL objects could no longer be deleted.
        resources.flush();
        context.reset();
    }

    // Draws the entries over the cleared frame and reads it back; `draws` counts the indexed draws.
    // Through an ES 2.0 renderer of its own unless `renderer` is given.
    os::display::Pixels drawFrame(std::vector<r::RenderQueueEntry*> entries, int* draws = nullptr,
                                  r::Renderer* renderer = nullptr) {
        // Commands are first collected in a batch and executed at the end, so the draws can be
        // counted from the recording without asking GL.
        r::RenderBatch batch;
        (void)batch.push(r::BindDefaultFramebufferCommand{});
        r::ViewportCommand viewport;
        viewport.width = kSize;
        viewport.height = kSize;
        (void)batch.push(viewport);
        r::ClearCommand clear;
        clear.clear_color = 1;
        clear.red = kClear[0];
        clear.green = kClear[1];
        clear.blue = kClear[2];
        clear.alpha = 1.0F;
        clear.clear_depth = 1;
        clear.depth = 1.0F;
        (void)batch.push(clear);
        r::RenderPassState pass;
        const engine::Matrix4 identity;
        // With an identity projection, an entry's model_view alone takes vertices to clip space. A
        // scale of 0.5 brings x = 2 to the edge at 1.
        std::memcpy(pass.transforms.projection, &identity, sizeof pass.transforms.projection);
        for (r::RenderQueueEntry* entry : entries) {
            // This writes into the caller's entries, so an entry keeps the colour after the call.
            entry->color = {kColor[0], kColor[1], kColor[2], 1.0F};
        }
        opaque->render(batch, pass, entries);
        if (draws != nullptr) {
            *draws = 0;
            // The batch also holds state and clear commands; just the indexed draws are counted.
            // The count is reset first, so it does not add up over frames.
            for (const kr::test::RecordedCommand& command : kr::test::commandsOf(batch)) {
                *draws += command.opcode == r::Op_DrawElements ? 1 : 0;
            }
        }
        if (renderer != nullptr) {
            // A renderer passed in lives on between frames, which the tests of repeated frames and
            // of context loss need. Otherwise a new one is made and destroyed for this frame.
            renderer->execute(batch);
        } else {
            r::OpenGLES20Renderer own;
            own.execute(batch);
        }
        // The pixels stay in the context's framebuffer after the local renderer is gone, so
        // reading them here is still valid.
        return os::display::readFramebuffer(0, 0, kSize, kSize);
    }

    // numpy's verdict on a frame: the pixels clear of every silhouette edge must all match.
    void expectFrameShows(const os::display::Pixels& pixels, const std::string& model,
                          const std::string& time, int coveredAtLeast) {
        // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
        ASSERT_EQ(pixels.width, kSize);
        dir.write("frame.rgba", std::string(pixels.rgba.begin(), pixels.rgba.end()));
        std::ostringstream command;
        // The arguments are positional: model, time, frame file, width, height, scale, then three
        // drawing and three clear colour values. The script reads them in this order.
        command << kr::test::shellQuote(kr::test::pythonPath()) << " " << kr::test::shellQuote(kScript)
                << " compare " << model << " " << time << " " << kr::test::shellQuote(dir.file("frame.rgba"))
                << " " << kSize << " " << kSize << " " << kScale;
        for (const float c : kColor) {
            command << " " << c;
        }
        for (const float c : kClear) {
            command << " " << c;
        }
        // Merging standard error into the output makes a Python traceback show up in the failure
        // message.
        const kr::test::ProcessResult compared = kr::test::runCommand(command.str() + " 2>&1");
        ASSERT_EQ(compared.exit_code, 0) << compared.output;
        std::istringstream report(compared.output);
        std::string word;
        long pixelsCompared = 0;
        // Starts at -1 so that an empty report fails: the first extraction puts the stream in a
        // failed state, the later ones leave their variables alone, and -1 is not 0.
        long mismatched = -1;
        long covered = 0;
        report >> word >> pixelsCompared >> word >> mismatched >> word >> covered;
        EXPECT_EQ(mismatched, 0) << model << " at " << time << ": " << compared.output;
        // At least three quarters of the frame must have been compared, that is more than 6,912 of
        // 9,216 pixels, so skipping edge pixels cannot hollow out the check.
        EXPECT_GT(pixelsCompared, kSize * kSize * 3 / 4) << compared.output;
        // A minimum of covered pixels keeps a frame without the model from passing.
        EXPECT_GE(covered, coveredAtLeast) << compared.output;
    }

    std::unique_ptr<os::display::HeadlessGLContext> context;
    kr::test::TempDir dir;
    std::shared_ptr<engine::Material> opaque;
};

// The figure's one skinned mesh, drawn with the palette of a pose the kit sampled.
struct SkinnedDraw {
    // The shared pointers keep alive what the entry refers to by raw pointer. The struct must
    // therefore outlive any drawFrame call that uses its entry.
    std::shared_ptr<engine::SkeletonResource> skeleton;
    std::shared_ptr<engine::SkeletonMeshSource> source;
    std::shared_ptr<engine::SkeletonMeshResource> proxy;
    std::shared_ptr<engine::MaterialBinding> binding;
    r::RenderQueueEntry entry;

    // The palette of the mesh's bones in the pose: three rows per bone.
    void pose(const os::model::WorldPose& world) {
        const engine::GrannyModel::MeshEntry& mesh = skeleton->getModel().meshes.at(0);
        // Sized by the bones the mesh is bound to, which need not be all bones of the skeleton.
        std::vector<os::model::Matrix3x4> palette(static_cast<std::size_t>(mesh.binding->boneCount()));
        // toBoneIndices maps the mesh's own bone numbers to the skeleton's, so the palette comes
        // out in the order the vertices index it.
        os::model::buildIndexedComposites3x4(world, mesh.binding->toBoneIndices(), palette);
        std::vector<Vector4<float>> rows;
        for (const os::model::Matrix3x4& bone : palette) {
            for (int row = 0; row < 3; ++row) {
                const float* r = bone.data() + row * 4;
                // Each 3x4 matrix becomes three four-component vectors, because the constant is
                // set as an array of vectors. Two bones give six rows.
                rows.emplace_back(r[0], r[1], r[2], r[3]);
            }
        }
        // Sets the palette on the binding without drawing; the next drawFrame uses it. Until pose
        // is called again the binding keeps these values.
        binding->setNamedConstant("bone_matrices", rows.data(), rows.size());
    }
};

// How many pixels of two frames differ by more than 4 in a channel.
int differingPixels(const os::display::Pixels& a, const os::display::Pixels& b) {
    if (a.width != b.width || a.height != b.height) {
        // Frames of different size count as one more than all pixels of the first, a value no real
        // comparison can reach, so upper limits on the result fail.
        return a.width * a.height + 1;
    }
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                // A difference of exactly 4 still passes. The break counts a pixel once however
                // many channels differ, and alpha is not looked at.
                if (std::abs(int{a.at(x, y)[c]} - int{b.at(x, y)[c]}) > 4) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

// The skinned figure at its rest pose and bent half way through "bend", each as numpy blends its two
// joints; then, after the drawing context was lost and made anew, the same bent frame again.
TEST_F(ModelDrawing, ASkinnedFigureDrawsItsRestAndBentPosesAsNumpyBlendsThem) {
    SkinnedDraw figure;
    figure.skeleton = Resources::instance().get<engine::SkeletonResource>(URI("posed://figure.gr2"));
    ASSERT_NE(figure.skeleton, nullptr);
    figure.source = figure.skeleton->getMeshSource(engine::SkeletonResource::defaultVertexDescription());
    ASSERT_NE(figure.source, nullptr);
    figure.proxy = figure.source->getMeshProxy(0);
    ASSERT_NE(figure.proxy, nullptr);
    // The figure's mesh depends on two joints, so it must get the deformable proxy and not the
    // rigid one, which a single bone matrix would serve.
    EXPECT_EQ(figure.proxy->classInfo().m_name, std::string("engine::DeformableSkeletalMeshProxy"));
    figure.binding = opaque->createBinding();
    figure.entry.mesh = figure.proxy.get();
    figure.entry.material = opaque.get();
    figure.entry.binding = figure.binding.get();
    figure.entry.model_view = engine::Matrix4::scaling(kScale, kScale, kScale);
    // The file's mesh data went once its one model was on the GPU: a rebuild must read the file again.
    EXPECT_TRUE(figure.skeleton->getFile()->isMeshDataReleased());

    // The rest pose is built on demand, so this call has to come before getRestWorldPose is used.
    figure.skeleton->ensureRestWorldPose(nullptr);
    ASSERT_NE(figure.skeleton->getRestWorldPose(), nullptr);
    figure.pose(*figure.skeleton->getRestWorldPose());
    expectFrameShows(drawFrame({&figure.entry}), "figure", "rest", 800);

    const os::model::Model& model = *figure.skeleton->getModel().model;
    const os::model::FileInfo& info = figure.skeleton->getFile()->getFileInfo();
    ASSERT_EQ(info.animations.size(), 1U);
    os::model::ModelInstance instance(model);
    ASSERT_NE(instance.playAnimation(0, info.animations[0]), nullptr);
    // The clock value matches the time "1" given to the script below; the two must change together
    // for the frames to agree.
    instance.setClock(1);
    const int bones = figure.skeleton->boneCount();
    os::model::LocalPose local(bones);
    os::model::WorldPose world(bones);
    // Fills the local pose from the animation and the world pose from that. Just the world pose is
    // needed for the palette.
    instance.sampleAnimationsAccelerated(bones, nullptr, local, world);
    figure.pose(world);
    const os::display::Pixels bent = drawFrame({&figure.entry});
    expectFrameShows(bent, "figure", "1", 800);

    // Makes the suspend below treat the GL context as lost. The setting lasts until the end of the
    // test, so it also covers the resume.
    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    // Suspend and flush run while the old context is still current, and resume waits until the new
    // one is, because it creates the GL objects again.
    Resources::instance().suspend();
    Resources::instance().flush();
    context.reset();
    context = kr::test::makeCurrentGLContext(kSize, kSize);
    ASSERT_NE(context, nullptr);
    Resources::instance().resume();
    // The source holds a token just while it is being restored. One left over would keep the file
    // that was read again in memory.
    EXPECT_FALSE(figure.source->holdsResumeToken());
    EXPECT_EQ(figure.skeleton->getFile()->getResumeFile(), nullptr) << "the file read for the resume is gone";
    // The world pose lives in main memory and survived the loss, so the palette can be set again
    // without sampling the animation.
    figure.pose(world);
    const os::display::Pixels again = drawFrame({&figure.entry});
    // Byte equality is expected, as the same data goes through the same renderer. The script then
    // confirms the frame independently.
    EXPECT_EQ(again.rgba, bent.rgba);
    expectFrameShows(again, "figure", "1", 800);
}

// The figure drawn by the fixed-function renderer on an ES 1.1 context, which has no skinning of its
// own: the rest and bent poses as numpy blends the joints and as the ES 2.0 shader draws them. An
// unchanged palette does not blend the mesh again, a new one does; after a loss of the context the
// bent frame comes back the same.
TEST_F(ModelDrawing, TheFixedFunctionRendererBlendsTheFigureAsTheShaderDoes) {
    // Loads the figure and prepares its entry for the given material. A failed ASSERT returns from
    // the lambda alone, which is why callers check HasFatalFailure afterwards. The entry keeps a
    // raw material pointer, so the caller must hold the material.
    const auto figureAt = [](SkinnedDraw& figure, std::shared_ptr<engine::Material> material) {
        figure.skeleton = Resources::instance().get<engine::SkeletonResource>(URI("posed://figure.gr2"));
        ASSERT_NE(figure.skeleton, nullptr);
        figure.source = figure.skeleton->getMeshSource(engine::SkeletonResource::defaultVertexDescription());
        ASSERT_NE(figure.source, nullptr);
        figure.proxy = figure.source->getMeshProxy(0);
        ASSERT_NE(figure.proxy, nullptr);
        figure.binding = material->createBinding();
        ASSERT_NE(figure.binding, nullptr);
        figure.entry.mesh = figure.proxy.get();
        figure.entry.material = material.get();
        figure.entry.binding = figure.binding.get();
        figure.entry.model_view = engine::Matrix4::scaling(kScale, kScale, kScale);
        figure.skeleton->ensureRestWorldPose(nullptr);
        ASSERT_NE(figure.skeleton->getRestWorldPose(), nullptr);
    };
    // Samples the animation at clock 1 and returns the world pose by itself; the instance and the
    // local pose are needed just for the sampling.
    const auto bentPose = [](const engine::SkeletonResource& skeleton) {
        const os::model::FileInfo& info = skeleton.getFile()->getFileInfo();
        os::model::ModelInstance instance(*skeleton.getModel().model);
        EXPECT_NE(instance.playAnimation(0, info.animations.at(0)), nullptr);
        instance.setClock(1);
        const int bones = skeleton.boneCount();
        os::model::LocalPose local(bones);
        auto world = std::make_unique<os::model::WorldPose>(bones);
        instance.sampleAnimationsAccelerated(bones, nullptr, local, *world);
        return world;
    };

    // The shader's frames.
    os::display::Pixels shaderRest;
    os::display::Pixels shaderBent;
    {
        // The version must be set before the figure is loaded, because it decides whether the mesh
        // keeps a copy of its geometry for skinning on the CPU.
        const kr::test::ScopedDeviceSetting shaders("opengl.version.major", 2);
        SkinnedDraw figure;
        figureAt(figure, opaque);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(figure.proxy->getSkinnableGeometry(), nullptr) << "the GPU skins: no copy is kept";
        figure.pose(*figure.skeleton->getRestWorldPose());
        shaderRest = drawFrame({&figure.entry});
        figure.pose(*bentPose(*figure.skeleton));
        shaderBent = drawFrame({&figure.entry});
    }
    // The first figure went with its scope, and dropping the material removes the fixture's
    // reference. The model and material can then be loaded anew for ES 1.1; a resource left from
    // the first half would lack the geometry copy needed there.
    opaque.reset();
    Resources& resources = Resources::instance();
    resources.unload("posed", ".*");
    resources.unload("builtin", "material/default_.*");
    resources.unloadUnreferencedResources();
    resources.flush();
    context.reset();

    const kr::test::ScopedDeviceSetting version("opengl.version.major", 1);
    // The last argument asks for a context of major version 1, in line with the setting above.
    context = kr::test::makeCurrentGLContext(kSize, kSize, 1);
    ASSERT_NE(context, nullptr);
    // Kept for several frames, so that the upload counts below describe one renderer drawing
    // repeatedly.
    auto fixedFunction = std::make_unique<r::FixedFunctionOpenGLRenderer>();
    // The loader is called directly because SetUp installed the shader loaders in Resources, and
    // going through them would give a shader material.
    opaque = std::static_pointer_cast<engine::Material>(
        engine::OpenGLFixedFunctionMaterialLoader::instance()
            .load(resources, {}, URI("builtin", "material/default_opaque"), URI(), {},
                  engine::Material::staticClassInfo())
            .resource);
    ASSERT_NE(opaque, nullptr);
    SkinnedDraw figure;
    figureAt(figure, opaque);
    ASSERT_FALSE(HasFatalFailure());
    // The concrete binding type is needed to reach the skinned vertices and their upload counter.
    auto* const binding = engine::OpenGLFixedFunctionMaterialBinding::fast_cast(figure.binding.get());
    ASSERT_NE(binding, nullptr);
    // The counterpart of the null check in the shader half: without this copy there is nothing to
    // blend on the CPU.
    ASSERT_NE(figure.proxy->getSkinnableGeometry(), nullptr);

    figure.pose(*figure.skeleton->getRestWorldPose());
    const os::display::Pixels rest = drawFrame({&figure.entry}, nullptr, fixedFunction.get());
    expectFrameShows(rest, "figure", "rest", 800);
    // Both blend in single precision; a rounding apart may at most flip a pixel on an edge.
    EXPECT_LE(differingPixels(rest, shaderRest), 4) << "against the shader's rest frame";

    const std::unique_ptr<os::model::WorldPose> bent = bentPose(*figure.skeleton);
    figure.pose(*bent);
    int draws = 0;
    // Blending on the CPU must not split the mesh, so the figure still takes one indexed draw.
    const os::display::Pixels bentFrame = drawFrame({&figure.entry}, &draws, fixedFunction.get());
    EXPECT_EQ(draws, 1);
    expectFrameShows(bentFrame, "figure", "1", 800);
    EXPECT_LE(differingPixels(bentFrame, shaderBent), 4) << "against the shader's bent frame";
    // Guards the comparisons above: if the pose had no effect, both halves could agree on an
    // unbent figure.
    EXPECT_GT(differingPixels(bentFrame, rest), 100) << "the pose moved the figure";
    // One upload for the rest pose and one for the bent pose.
    EXPECT_EQ(binding->skinnedVertices().uploadCount(), 2U);

    // The same palette handed again, as every frame of a pose that holds still does.
    figure.pose(*bent);
    // Setting equal values again must not count as a change, so the frame is the same and the
    // counter stays at 2.
    EXPECT_EQ(drawFrame({&figure.entry}, nullptr, fixedFunction.get()).rgba, bentFrame.rgba);
    EXPECT_EQ(binding->skinnedVertices().uploadCount(), 2U);

    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    resources.suspend();
    resources.flush();
    // The renderer belongs to the old context and goes before it. A new one is made further down,
    // once the new context is current.
    fixedFunction.reset();
    context.reset();
    context = kr::test::makeCurrentGLContext(kSize, kSize, 1);
    ASSERT_NE(context, nullptr);
    resources.resume();
    fixedFunction = std::make_unique<r::FixedFunctionOpenGLRenderer>();
    figure.pose(*bent);
    EXPECT_EQ(drawFrame({&figure.entry}, nullptr, fixedFunction.get()).rgba, bentFrame.rgba);
    // The palette has not changed, but the uploaded vertices went with the context. They have to
    // be uploaded once more, which raises the counter from 2 to 3.
    EXPECT_EQ(binding->skinnedVertices().uploadCount(), 3U);
}

// The props' three rigid meshes as one static batch draw what their mesh-source proxies draw one by one
// (at the rest pose, each through its bone's matrix), in one draw instead of three; both as numpy places
// the meshes at their nodes. After a loss of the context the batch draws the same again.
TEST_F(ModelDrawing, AStaticBatchDrawsWhatItsMeshesDrawOneByOneInOneDraw) {
    const auto file = Resources::instance().get<engine::GrannyFileResource>(URI("posed://props.gr2c"));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->getModels().size(), 1U);
    const engine::GrannyFileResource::ModelWithMetadata* record = file->getModels()[0].get();
    ASSERT_EQ(record->meshes.size(), 3U);

    // One by one.
    const auto skeleton = file->getSkeletonResource(*record);
    ASSERT_NE(skeleton, nullptr);
    const auto source = skeleton->getMeshSource(engine::VertexDescription::predefinedVertexTexCoords());
    ASSERT_NE(source, nullptr);
    // Has to run before the loop, which reads each bone's matrix from the rest pose.
    skeleton->ensureRestWorldPose(nullptr);
    std::vector<std::shared_ptr<engine::SkeletonMeshResource>> proxies;
    // Created at full size, so the addresses stored in singles stay valid; growing the vector
    // later could move the entries.
    std::vector<r::RenderQueueEntry> single(3);
    std::vector<r::RenderQueueEntry*> singles;
    // One binding serves all entries, as rigid meshes need no palette and are told apart by their
    // model_view alone.
    const auto binding = opaque->createBinding();
    for (int m = 0; m < 3; ++m) {
        proxies.push_back(source->getMeshProxy(m));
        ASSERT_NE(proxies.back(), nullptr);
        EXPECT_EQ(proxies.back()->classInfo().m_name, std::string("engine::RigidSkeletalMeshProxy"));
        // A rigid mesh follows a single bone, the first in its list.
        const int bone = record->meshes[static_cast<std::size_t>(m)].boneIndices[0];
        ASSERT_LT(bone, skeleton->boneCount());
        single[static_cast<std::size_t>(m)].mesh = proxies.back().get();
        single[static_cast<std::size_t>(m)].material = opaque.get();
        single[static_cast<std::size_t>(m)].binding = binding.get();
        // With column vectors the right-hand matrix acts first: a vertex is placed by its bone and
        // then scaled to clip space. Swapping the factors would leave the translation unscaled.
        single[static_cast<std::size_t>(m)].model_view =
            engine::Matrix4::scaling(kScale, kScale, kScale) *
            engineMatrix(skeleton->getRestWorldPose()->composites()[static_cast<std::size_t>(bone)]);
        singles.push_back(&single[static_cast<std::size_t>(m)]);
    }
    int singleDraws = 0;
    const os::display::Pixels oneByOne = drawFrame(singles, &singleDraws);
    EXPECT_EQ(singleDraws, 3);
    expectFrameShows(oneByOne, "props", "rest", 600);

    // As a batch.
    const std::vector<const engine::GrannyFileResource::ModelWithMetadata*> models{record};
    // The file is reached through its own URI and builds the batch with the real built-in
    // material, so the entry's material must be the very object the fixture holds.
    const std::vector<engine::StaticBatchEntry> batches =
        file->buildStaticBatchMeshes(models, engine::GrannyMeshBuilder::staticLayout());
    ASSERT_EQ(batches.size(), 1U);
    EXPECT_EQ(batches[0].material, opaque);
    EXPECT_NE(engine::GrannyStaticBatchMeshResource::fast_cast(batches[0].mesh.get()), nullptr);
    r::RenderQueueEntry merged;
    merged.mesh = batches[0].mesh.get();
    merged.material = opaque.get();
    merged.binding = binding.get();
    // Just the scale and no bone matrix: the static batch already has its vertices where the rest
    // pose puts them.
    merged.model_view = engine::Matrix4::scaling(kScale, kScale, kScale);
    int batchDraws = 0;
    const os::display::Pixels together = drawFrame({&merged}, &batchDraws);
    EXPECT_EQ(batchDraws, 1);
    // Equality to the byte also requires that the meshes are drawn in an order giving the same
    // visible surfaces, whether by one draw or three.
    EXPECT_EQ(together.rgba, oneByOne.rgba);
    expectFrameShows(together, "props", "rest", 600);

    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    // The same order as for the skinned figure: suspend and flush under the old context, replace
    // it, then resume under the new one.
    Resources::instance().suspend();
    Resources::instance().flush();
    context.reset();
    context = kr::test::makeCurrentGLContext(kSize, kSize);
    ASSERT_NE(context, nullptr);
    Resources::instance().resume();
    // The batch and the separate proxies have buffers of their own, so both are drawn again to
    // show that each was restored.
    EXPECT_EQ(drawFrame({&merged}).rgba, together.rgba);
    EXPECT_EQ(drawFrame(singles).rgba, oneByOne.rgba);
}

}  // namespace
