#pragma once
// Property-list files: read in either of the platform's formats, written as XML.
//
// XML: the Apple property-list document ("<plist version="1.0">" holding one value, with an optional
// XML declaration, document type and comments). Elements: dict (key and value pairs; a key may appear
// once), array, string, key, integer (decimal or "0x" hexadecimal, within signed 64 bits), real
// ("nan", "inf", "+infinity" and "-infinity" too), true, false, data (base64, white space ignored),
// date ("YYYY-MM-DDTHH:MM:SSZ", UTC). Text takes the five named entities, numeric character
// references and CDATA sections.
//
// Binary ("bplist00"): objects at the offsets of an offset table, found through the 32-byte trailer
// (offset size, reference size, object count, top object, table offset; big-endian). Integers of 1,
// 2, 4 and 8 bytes (8 signed, the others unsigned) and of 16 bytes within signed 64 bits, reals of 4
// and 8 bytes, dates, data, ASCII and UTF-16 strings (kept as UTF-8), arrays and dictionaries with
// string keys. Sets, UIDs and null objects are refused.
//
// A reader checks every offset, length and reference against the file, refuses references that loop
// back into the objects being read, nesting deeper than 256 levels and values that expand past 64 MiB
// (a binary object may be referenced more than once), and never fails by anything but its result.

#include <cstddef>
#include <optional>
#include <string>

#include "os/plist/PropertyList.h"

namespace os::plist {

class PropertyListSerialization {
public:
    // The file's value; none, with the reason in `error`, for anything that is not a whole property
    // list of either format.
    [[nodiscard]] static std::optional<Value> read(const void* data, std::size_t size, std::string& error);
    // The XML document of the value.
    [[nodiscard]] static std::string writeXML(const Value& value);

    // Property-list dates in the XML form, for whole seconds; none for a text that is not one.
    [[nodiscard]] static std::optional<Date> parseDate(const std::string& text);
    [[nodiscard]] static std::string formatDate(const Date& date);
};

}  // namespace os::plist
