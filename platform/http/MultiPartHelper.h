#pragma once
// multipart/form-data bodies of form fields.
//
// With boundary B the body is "--B", then for each field: CR LF, its header
// `Content-Disposition: form-data; name="N"` (with `; filename="F"` for a file field), an empty line
// and the content; then CR LF and "--B" before the next field, or CR LF, "--B--" and CR LF after the
// last. No part carries a Content-Type. A field with an empty name goes under "nofieldspecified"; a
// field with an empty filename is a plain field and sends its value.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/http/HttpRequest.h"

namespace platform::http::detail {

class MultiPartHelper {
public:
    // "-----KRPOST" and the wall-clock time in whole seconds.
    [[nodiscard]] std::string makeBoundary() const;
    // Writes the body into `output` and returns its length, or -1 when it cannot be formed: a name or
    // filename holds a line break (it would end the part's header), or a content holds the delimiter.
    [[nodiscard]] std::ptrdiff_t buildBody(const std::vector<FormField>& fields, const std::string& boundary,
                                           std::vector<unsigned char>& output) const;
};

}  // namespace platform::http::detail
