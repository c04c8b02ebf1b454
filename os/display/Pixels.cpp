#include "os/display/Pixels.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <GLES2/gl2.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

namespace os::display {

namespace {

constexpr int kMaxSide = 16384;

struct PngErrors {
    char message[256] = "unknown libpng error";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Only plain data lives in this frame, so the long jump out of libpng skips no destructor.
bool encode(std::FILE* file, const Pixels& pixels, png_bytep* rows, PngChannels channels, PngErrors& errors) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, &onPngError, &onPngWarning);
    if (png == nullptr) {
        std::snprintf(errors.message, sizeof errors.message, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(errors.message, sizeof errors.message, "libpng could not start");
        return false;
    }
    // libpng reports its errors by long jump.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height),
                 8, channels == PngChannels::Rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    // The rows hold four bytes a pixel either way; an RGB file leaves out the fourth.
    png_write_png(png, info,
                  channels == PngChannels::Rgba ? PNG_TRANSFORM_IDENTITY : PNG_TRANSFORM_STRIP_FILLER_AFTER,
                  nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A new file of a name no other file has beside `path`, open for writing; -1 with errno otherwise.
// mkstemp would make it 0600; this one gets the mode any new file gets, as the renamed file keeps it.
int createBeside(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(serial++);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

Pixels readFramebuffer(int x, int y, int width, int height) {
    Pixels pixels;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        glGetString(GL_VERSION) == nullptr) {
        return pixels;
    }
    pixels.width = width;
    pixels.height = height;
    pixels.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Rows of RGBA bytes are whole words, so the default pack alignment of 4 adds no padding.
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
    return pixels;
}

bool writePNG(const std::string& path, const Pixels& pixels, std::string& error, PngChannels channels) {
    if (pixels.width < 1 || pixels.height < 1 ||
        pixels.rgba.size() !=
            static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4) {
        error = "no pixels to write";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(pixels.height));
    for (int row = 0; row < pixels.height; ++row) {
        // PNG rows go top first; GL's go bottom first.
        rows[static_cast<std::size_t>(row)] =
            const_cast<png_bytep>(pixels.at(0, pixels.height - 1 - row));  // libpng only reads them
    }
    std::string temporary;
    const int fd = createBeside(path, temporary);
    if (fd < 0) {
        error = "cannot create a file beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::FILE* const file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write '" + temporary + "': " + std::strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    PngErrors errors;
    bool ok = encode(file, pixels, rows.data(), channels, errors);
    if (!ok) {
        error = std::string("PNG encoding failed: ") + errors.message;
    }
    if (ok && (std::fflush(file) != 0 || fsync(fileno(file)) != 0)) {
        error = "cannot write '" + temporary + "': " + std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = "cannot write '" + temporary + "': " + std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename '" + temporary + "' to '" + path + "': " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

bool writeFramebufferPNG(const std::string& path, int width, int height, std::string& error,
                         PngChannels channels) {
    const Pixels pixels = readFramebuffer(0, 0, width, height);
    if (pixels.width == 0) {
        error = "no framebuffer of " + std::to_string(width) + "x" + std::to_string(height) + " to read";
        return false;
    }
    return writePNG(path, pixels, error, channels);
}

}  // namespace os::display
