#pragma once
// Where the kit reads an effect file from. The host implements it over whatever holds the bytes.

#include <cstddef>
#include <cstdint>

namespace PyroParticles {

class IPyroFileIO {
public:
    enum Origin : int { Origin_Start = 0, Origin_Current = 1, Origin_End = 2 };

    IPyroFileIO() = default;
    IPyroFileIO(const IPyroFileIO&) = delete;
    IPyroFileIO& operator=(const IPyroFileIO&) = delete;
    virtual ~IPyroFileIO();

    // Copies up to `size` bytes from the position into `buffer` and moves the position past them;
    // answers how many it copied (fewer at the end of the bytes).
    virtual std::size_t read(void* buffer, std::size_t size) = 0;
    // Answers how many bytes it wrote; the kit never writes.
    virtual std::size_t write(const void* buffer, std::size_t size) = 0;
    // Moves the position to `offset` from the origin; 0 when it moved.
    virtual int seek(std::int64_t offset, int origin) = 0;
    virtual std::int64_t tell() = 0;
};

}  // namespace PyroParticles
