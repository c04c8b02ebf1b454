# Third-party libraries, all from Debian packages (tools/debian-packages.txt).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The script VM: LuaJIT 2.1 through the Lua 5.1 C API. Never link PUC Lua beside it.
pkg_check_modules(luajit REQUIRED IMPORTED_TARGET luajit)
find_program(KR_LUAJIT luajit REQUIRED)

find_package(Boost 1.74 REQUIRED COMPONENTS regex)

# The engine's file formats: schemas compiled by protoc at build time, read and written with the lite
# runtime (engine/serialization/).
find_package(Protobuf REQUIRED)
if(NOT TARGET protobuf::protoc)
    message(FATAL_ERROR "protoc not found (Debian: protobuf-compiler)")
endif()

# Digests and the random source of the platform layer.
find_package(OpenSSL REQUIRED)
# The platform layer's JSON object tree.
pkg_check_modules(jansson REQUIRED IMPORTED_TARGET jansson)
# The resource system's JSON readers (atlas and animation descriptions).
find_package(jsoncpp CONFIG REQUIRED)
# The HTTP service's transfers.
find_package(CURL REQUIRED)
# OpenGL ES 2.0 and 1.1 from Mesa, reached through EGL (headless: the surfaceless platform).
find_package(OpenGL REQUIRED COMPONENTS EGL)
pkg_check_modules(glesv2 REQUIRED IMPORTED_TARGET glesv2)
# The fixed-function renderer's OpenGL ES 1.1 (libGLESv1_CM); its GL header never shares a unit with
# the ES 2.0 one.
pkg_check_modules(glesv1_cm REQUIRED IMPORTED_TARGET glesv1_cm)
# The message routing table of the entity core (header-only).
pkg_check_modules(libsparsehash REQUIRED IMPORTED_TARGET libsparsehash)
# The entity transforms' shortest-arc rotations and matrix-to-quaternion conversions (header-only).
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
# The entity worlds' 2D rigid bodies, colliders and joints.
find_package(box2d CONFIG REQUIRED)

# Graphics: OpenGL ES 2.0 and EGL from Mesa (llvmpipe renders headless), libpng for frames written out
# and pictures read, libjpeg-turbo (its extended output colour spaces) for JPEG pictures.
# FindOpenGL has no GLES2 component; pkg-config has it.
find_package(OpenGL REQUIRED COMPONENTS EGL)
pkg_check_modules(glesv2 REQUIRED IMPORTED_TARGET glesv2)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# The desktop window with its OpenGL ES context, mouse and finger input.
find_package(SDL2 CONFIG REQUIRED)

# System-font text (os/text/): FreeType reads fonts and draws and strokes their glyphs, fontconfig finds
# installed fonts by name.
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)

# Audio: OpenAL Soft mixes and plays (its loopback device renders into memory for the tests), FFmpeg
# decodes the audio files.
find_package(OpenAL REQUIRED)
pkg_check_modules(ffmpeg REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)

# TrueType text: FreeType opens the fonts, HarfBuzz shapes, Anti-Grain Geometry's FreeType font engine
# caches the glyph outlines and its rasteriser draws them (engine/text/). The font engine is a static
# library of its own, linked before AGG's.
find_package(Freetype REQUIRED)
find_package(harfbuzz CONFIG REQUIRED)
pkg_check_modules(libagg REQUIRED IMPORTED_TARGET libagg)
find_library(KR_AGG_FONT_FREETYPE aggfontfreetype_pic REQUIRED)

# Models: "gr2c" files are deflated with zlib (os/model/); the build tool reads glTF with TinyGLTF
# (tools/model/).
find_package(ZLIB REQUIRED)
find_package(TinyGLTF CONFIG REQUIRED)

# Debian's python3 with numpy: the game's content generators run in every build, and the tests
# compare against it.
find_program(KR_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KR_PYTHON)
    find_program(KR_PYTHON NAMES python3 REQUIRED)
endif()

if(KR_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    # Checks the shaders as GLSL ES 1.00 (tools/check_shaders.sh).
    find_program(KR_GLSLANG_VALIDATOR glslangValidator REQUIRED)
endif()
if(KR_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
    # Baselines the benchmarks time ours against: Bullet's dynamic AABB tree (btDbvt).
    pkg_check_modules(bullet REQUIRED IMPORTED_TARGET bullet)
endif()
