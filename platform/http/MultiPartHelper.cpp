/*
 * Frames form fields as one multipart/form-data byte buffer. buildBody goes through the fields
 * once, checks each for text that would break the framing and only then appends it, so a bad later
 * field is found after earlier ones are written; both failure paths therefore clear the output.
 * The boundary is the caller's, and the same string has to be named in the request's Content-Type
 * for a receiver to split the body.
 */
#include "platform/http/MultiPartHelper.h"

#include <cstring>
#include <ctime>
#include <string_view>

namespace platform::http::detail {

namespace {

[[nodiscard]] bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

// A delimiter is CR LF, "--" and the boundary; a content starts right after a CR LF.
[[nodiscard]] bool holdsDelimiter(std::string_view content, std::string_view boundary) {
    if (content.starts_with("--") && content.substr(2).starts_with(boundary)) {
        return true;
    }
    // A prefix match is enough: with boundary "B", a line starting "--Bx" is refused too. After a
    // miss the search resumes one character on, so "x\r\n--A\r\n--B" misses at 1 and matches at 6.
    for (std::size_t at = content.find("\r\n--"); at != content.npos; at = content.find("\r\n--", at + 1)) {
        if (content.substr(at + 4).starts_with(boundary)) {
            return true;
        }
    }
    return false;
}

// Grown and copied by hand: GCC 12 at -O3 misreads the inlined range insert into a vector that is
// still small as an overflow (array-bounds, stringop-overflow) and fails a -Werror build.
void write(std::vector<unsigned char>& output, std::string_view text) {
    // An empty view may have a null data pointer, which memcpy must not get even for zero bytes.
    if (text.empty()) {
        return;
    }
    const std::size_t at = output.size();
    // The resize may move the buffer, so the position is kept as an offset and data() is read
    // afterwards.
    output.resize(at + text.size());
    std::memcpy(output.data() + at, text.data(), text.size());
}

}  // namespace

std::string MultiPartHelper::makeBoundary() const {
    return "-----KRPOST" + std::to_string(std::time(nullptr));
}

std::ptrdiff_t MultiPartHelper::buildBody(const std::vector<FormField>& fields, const std::string& boundary,
                                          std::vector<unsigned char>& output) const {
    output.clear();
    write(output, "--");
    write(output, boundary);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FormField& field = fields[i];
        // Making the literal a string_view keeps the whole conditional a view into field.name;
        // with a bare literal it would yield a temporary string and leave `name` dangling.
        const std::string_view name = field.name.empty() ? std::string_view("nofieldspecified") : field.name;
        if (holdsLineBreak(name) || holdsLineBreak(field.filename)) {
            output.clear();
            return -1;
        }
        const bool isFile = !field.filename.empty();
        const std::string_view content =
            isFile ? std::string_view(reinterpret_cast<const char*>(field.data.data()), field.data.size())
                   : std::string_view(field.value);
        if (holdsDelimiter(content, boundary)) {
            output.clear();
            return -1;
        }
        write(output, "\r\nContent-Disposition: form-data; name=\"");
        write(output, name);
        if (isFile) {
            write(output, "\"; filename=\"");
            write(output, field.filename);
        }
        write(output, "\"\r\n\r\n");
        write(output, content);
        // This delimiter closes the part and also opens the next one; the last gets "--" added.
        // One field a=1 with boundary "B" gives 59 bytes.
        write(output, "\r\n--");
        write(output, boundary);
        if (i + 1 == fields.size()) {
            write(output, "--\r\n");
        }
    }
    return static_cast<std::ptrdiff_t>(output.size());
}

}  // namespace platform::http::detail
