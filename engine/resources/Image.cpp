#include "engine/resources/Image.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"

KR_CLASS_IMPL(engine::Image, engine::class_base, "engine::Image")

namespace engine {

namespace {

constexpr std::size_t kSignatureBytes = 8;

// The pixel byte count for a size and depth, or 0 when it breaks a limit or is not whole bytes.
std::uint64_t checkedByteCount(std::int64_t width, std::int64_t height, std::uint64_t bitsPerPixel) {
    if (width < 1 || height < 1 || bitsPerPixel == 0 || width > Image::kMaxDimension ||
        height > Image::kMaxDimension) {
        return 0;
    }
    const std::uint64_t bits =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * bitsPerPixel;
    if (bits % 8 != 0 || bits / 8 > Image::kMaxBytes) {
        return 0;
    }
    return bits / 8;
}

// No deflate stream expands its input more than this: a PNG's pixel rows need at least their size
// over it in compressed bytes.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Whether `size` bytes can hold a PNG of the declared size and depth: its filtered rows (a filter
// byte and the packed samples of each row) must fit into the file's compressed data.
bool pngFitsInto(std::uint64_t width, std::uint64_t height, std::uint64_t bitsPerPixel, std::size_t size) {
    const std::uint64_t rowBytes = (width * bitsPerPixel + 7) / 8 + 1;
    return rowBytes * height <= static_cast<std::uint64_t>(size) * kMaxDeflateRatio;
}

// Whether `size` bytes can hold a JPEG of the declared size: each MCU codes at least one block of
// every component, and each block's DC value takes at least one bit. A file too short for that
// cannot be decoded; the library would still make the whole picture, filling in what is missing.
bool jpegFitsInto(const jpeg_decompress_struct& info, std::size_t size) {
    const auto mcuWidth = static_cast<std::uint64_t>(std::max(info.max_h_samp_factor, 1)) * DCTSIZE;
    const auto mcuHeight = static_cast<std::uint64_t>(std::max(info.max_v_samp_factor, 1)) * DCTSIZE;
    const std::uint64_t mcus =
        ((info.image_width + mcuWidth - 1) / mcuWidth) * ((info.image_height + mcuHeight - 1) / mcuHeight);
    const std::uint64_t bits = mcus * static_cast<std::uint64_t>(std::max(info.num_components, 1));
    return bits / 8 <= static_cast<std::uint64_t>(size);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// ---------------------------------------------------------------------------------------------
// libpng glue

struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

void onPngError(png_structp png, png_const_charp message) {
    dbg::print("Image::load_png - ERROR - %s", message != nullptr ? message : "undefined error");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp /*png*/, png_const_charp message) {
    dbg::print("Image::load_png - WARNING - %s", message != nullptr ? message : "undefined warning");
}

void readPng(png_structp png, png_bytep out, png_size_t count) {
    auto* const source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->position) {
        png_error(png, "file malformed, not enough data");
    }
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// Owns the read and info structures, so that every way out of the decoder frees them.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// ---------------------------------------------------------------------------------------------
// libjpeg glue: the library's standard error manager, with its exit replaced by a jump back into
// the decoder, since every error the library raises is fatal to it.

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};

void onJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, message);
    dbg::print("Image::load_jpeg - ERROR - %s", message);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->recovery, 1);
}

void onJpegMessage(j_common_ptr /*info*/, int /*level*/) {
    // Corrupt-data warnings are many per bad file; the decoder still produces an image.
}

struct JpegReader {
    jpeg_decompress_struct info{};
    JpegError error{};
    bool created = false;
    std::vector<std::uint8_t> row;
    JpegReader() = default;
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

}  // namespace

Image::Image(const void* pixels, std::size_t byteCount, const Vector2<int>& size) {
    if (size.x < 1 || size.y < 1 || pixels == nullptr) {
        return;
    }
    const std::uint64_t area = static_cast<std::uint64_t>(size.x) * static_cast<std::uint64_t>(size.y);
    const std::uint64_t bytesPerPixel = byteCount / area;
    if (bytesPerPixel == 0 || checkedByteCount(size.x, size.y, bytesPerPixel * 8) == 0) {
        return;
    }
    m_width = size.x;
    m_height = size.y;
    m_bits_per_pixel = static_cast<std::uint32_t>(bytesPerPixel * 8);
    const auto* const bytes = static_cast<const std::uint8_t*>(pixels);
    m_pixels.assign(bytes, bytes + area * bytesPerPixel);
}

Image::Image(const URI& uri) {
    const std::string extension = lowerCase(uri.getExtension());
    const bool png = extension == "png";
    if (!png && extension != "jpg" && extension != "jpeg") {
        return;
    }
    const std::shared_ptr<File> file = FileSystem::instance().open(uri);
    if (!file) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    file->readAll(bytes);
    if (bytes.empty()) {
        return;
    }
    const bool decoded = png ? load_png(bytes.data(), bytes.size()) : load_jpeg(bytes.data(), bytes.size());
    if (!decoded) {
        clear();
    }
}

Image::~Image() = default;

void Image::clear() {
    m_width = 0;
    m_height = 0;
    m_bits_per_pixel = 0;
    m_pixels.clear();
    m_pixels.shrink_to_fit();
}

bool Image::create(const Vector2<int>& size, std::uint32_t bitsPerPixel) {
    const std::uint64_t bytes = checkedByteCount(size.x, size.y, bitsPerPixel);
    if (bytes == 0) {
        clear();
        return false;
    }
    m_width = size.x;
    m_height = size.y;
    m_bits_per_pixel = bitsPerPixel;
    m_pixels.assign(static_cast<std::size_t>(bytes), 0);
    return true;
}

std::size_t Image::getRowBytes() const {
    return static_cast<std::size_t>(m_width) * m_bits_per_pixel / 8;
}

std::uint8_t* Image::getRow(int y) {
    if (m_pixels.empty() || y < 0 || y >= m_height) {
        return nullptr;
    }
    return m_pixels.data() + static_cast<std::size_t>(y) * getRowBytes();
}

const std::uint8_t* Image::getRow(int y) const {
    return const_cast<Image*>(this)->getRow(y);
}

bool Image::loadFromMemory(const void* data, std::size_t size, bool rgbx) {
    if (data == nullptr || size < kSignatureBytes) {
        return false;
    }
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    if (png_sig_cmp(bytes, 0, kSignatureBytes) == 0) {
        return load_png(data, size);
    }
    if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return load_jpeg(data, size, rgbx);
    }
    return false;
}

bool Image::load_png(const void* data, std::size_t size, bool thirtyTwoBit) {
    PngSource source{static_cast<const std::uint8_t*>(data), data != nullptr ? size : 0, 0};
    PngReader reader;
    // The library's own version string: any other makes the create call fail.
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &onPngError, &onPngWarning);
    if (reader.png == nullptr) {
        return false;
    }
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr) {
        return false;
    }
    if (setjmp(png_jmpbuf(reader.png)) != 0) {  // libpng's recovery point
        return false;
    }
    png_set_user_limits(reader.png, kMaxDimension, kMaxDimension);
    // Compressed chunks (text, colour profiles) expand at most so much of what the file holds.
    png_set_chunk_malloc_max(
        reader.png,
        static_cast<png_alloc_size_t>(std::min<std::uint64_t>(
            kMaxBytes, std::max<std::uint64_t>(std::uint64_t{size} * kMaxDeflateRatio, 1U << 16U))));
    png_set_read_fn(reader.png, &source, &readPng);
    png_read_info(reader.png, reader.info);

    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    int bitDepth = png_get_bit_depth(reader.png, reader.info);
    int colorType = png_get_color_type(reader.png, reader.info);
    const bool transparency = png_get_valid(reader.png, reader.info, PNG_INFO_tRNS) != 0;
    // A small file that claims a large picture would have the whole picture made before its rows
    // turn out missing.
    if (!pngFitsInto(width, height,
                     static_cast<std::uint64_t>(png_get_channels(reader.png, reader.info)) *
                         png_get_bit_depth(reader.png, reader.info),
                     size)) {
        dbg::print("Image::load_png - ERROR - %zu bytes cannot hold an image of %u x %u pixels", size, width,
                   height);
        return false;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(reader.png);
        colorType = transparency ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        bitDepth = 8;
    } else if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(reader.png);
        bitDepth = 8;
    }
    // Only grey and palette pictures take their transparency chunk as alpha; an RGB picture stays
    // three bytes a pixel and its keyed colour is drawn as it is.
    if (transparency && colorType != PNG_COLOR_TYPE_RGB) {
        png_set_tRNS_to_alpha(reader.png);
        // Expanded transparency gives every pixel an alpha sample, grey ones included.
        if (colorType == PNG_COLOR_TYPE_GRAY) {
            colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        }
    }
    if (bitDepth != 8) {
        dbg::print("libpng - ERROR - bit depth must be 8, not %d!", bitDepth);
        return false;
    }

    std::uint32_t bitsPerPixel = 0;
    if (thirtyTwoBit) {
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY:
                png_set_gray_to_rgb(reader.png);
                png_set_filler(reader.png, 0xFF, PNG_FILLER_BEFORE);
                break;
            case PNG_COLOR_TYPE_RGB:
                png_set_filler(reader.png, 0xFF, PNG_FILLER_AFTER);
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                break;
            default:
                dbg::print("libpng error: unsupported pixel format!");
                return false;
        }
        png_set_bgr(reader.png);
        bitsPerPixel = 32;
    } else {
        switch (colorType) {
            case PNG_COLOR_TYPE_GRAY:
                bitsPerPixel = 8;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                bitsPerPixel = 16;
                break;
            case PNG_COLOR_TYPE_RGB:
                bitsPerPixel = 24;
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                bitsPerPixel = 32;
                break;
            default:
                dbg::print("libpng error: unsupported pixel format!");
                return false;
        }
    }
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);

    if (!create({static_cast<int>(width), static_cast<int>(height)}, bitsPerPixel)) {
        dbg::print("Image::load_png - ERROR - image of %u x %u pixels is too large", width, height);
        return false;
    }
    // The transforms must give exactly the row the image holds; anything else would write past it.
    if (png_get_rowbytes(reader.png, reader.info) != getRowBytes()) {
        dbg::print("libpng error: unsupported pixel format!");
        return false;
    }
    reader.rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) {
        reader.rows[i] = getRow(static_cast<int>(height - 1 - i));
    }
    png_read_image(reader.png, reader.rows.data());
    png_read_end(reader.png, nullptr);
    return true;
}

bool Image::load_jpeg(const void* data, std::size_t size, bool rgbx, bool reuse, bool xbgr) {
    if (data == nullptr || size == 0) {
        return false;
    }
    JpegReader reader;
    reader.info.err = jpeg_std_error(&reader.error.manager);
    reader.error.manager.error_exit = &onJpegError;
    reader.error.manager.emit_message = &onJpegMessage;
    if (setjmp(reader.error.recovery) != 0) {  // libjpeg's recovery point
        return false;
    }
    jpeg_create_decompress(&reader.info);
    reader.created = true;
    jpeg_mem_src(&reader.info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(&reader.info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    reader.info.dct_method = JDCT_IFAST;

    const bool keepFourth = reuse && m_bits_per_pixel == 32 &&
                            m_width == static_cast<std::int32_t>(reader.info.image_width) &&
                            m_height == static_cast<std::int32_t>(reader.info.image_height);
    if (keepFourth) {
        reader.info.out_color_space = JCS_RGB;
    } else if (rgbx) {
        reader.info.out_color_space = JCS_EXT_RGBX;
    } else if (xbgr) {
        reader.info.out_color_space = JCS_EXT_XBGR;
    } else if (reader.info.out_color_space != JCS_RGB && reader.info.out_color_space != JCS_GRAYSCALE) {
        dbg::print("libjpeg: unsupported pixel format!");
        return false;
    }
    if (checkedByteCount(reader.info.image_width, reader.info.image_height, 32) == 0) {
        dbg::print("Image::load_jpeg - ERROR - image of %u x %u pixels is too large", reader.info.image_width,
                   reader.info.image_height);
        return false;
    }
    if (!jpegFitsInto(reader.info, size)) {
        dbg::print("Image::load_jpeg - ERROR - %zu bytes cannot hold an image of %u x %u pixels", size,
                   reader.info.image_width, reader.info.image_height);
        return false;
    }
    // The whole-picture buffers of progressive and multi-scan files stay within the pixel limit.
    reader.info.mem->max_memory_to_use = static_cast<long>(kMaxBytes);
    jpeg_start_decompress(&reader.info);

    const auto width = static_cast<int>(reader.info.output_width);
    const auto height = static_cast<int>(reader.info.output_height);
    const auto bitsPerPixel = static_cast<std::uint32_t>(reader.info.output_components) * 8;
    if (keepFourth) {
        reader.row.resize(static_cast<std::size_t>(width) * 3);
    } else if (!(reuse && m_width == width && m_height == height && m_bits_per_pixel == bitsPerPixel) &&
               !create({width, height}, bitsPerPixel)) {
        return false;
    }
    while (reader.info.output_scanline < reader.info.output_height) {
        const auto y = static_cast<int>(reader.info.output_height - 1 - reader.info.output_scanline);
        std::uint8_t* const target = getRow(y);
        JSAMPROW row = keepFourth ? reader.row.data() : target;
        if (jpeg_read_scanlines(&reader.info, &row, 1) != 1) {
            return false;
        }
        if (keepFourth) {
            for (int x = 0; x < width; ++x) {
                std::memcpy(target + static_cast<std::size_t>(x) * 4,
                            reader.row.data() + static_cast<std::size_t>(x) * 3, 3);
            }
        }
    }
    jpeg_finish_decompress(&reader.info);
    return true;
}

}  // namespace engine
