/*
 * Generates the C++ source of a package's digest table and puts it on disk. source turns the
 * digests into text, with names passed through literal so that any bytes survive as a C string;
 * write then compares that text with the existing file and replaces it only on a difference. The
 * two are independent, and the caller passes the text from one to the other.
 */
#include "tools/archondb/DigestTableWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace kr::tools {

namespace {

// A C string literal of any bytes: printable ASCII as it is, everything else (and the characters a
// literal gives a meaning) as three-digit octal escapes, which never run into the next character.
std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The question mark is escaped because two in a row can start a trigraph. A quote becomes
        // \042, and the two UTF-8 bytes C3 A9 become \303\251.
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out += escape;
        }
    }
    return out + "\"";
}

}  // namespace

// The package name goes into a line comment as an escaped literal, so a line break in it becomes
// \012 and cannot end the comment early.
std::string DigestTableWriter::source(const PackageWriter::Digests& digests, const std::string& packageName) {
    std::string out = "// The digest table of the package " + literal(packageName) +
                      ", written by archondb_pack from the files it packed.\n"
                      "\n"
                      "#include \"engine/archon/ScriptsArchonDbSecurityProvider.h\"\n"
                      "\n"
                      "namespace engine::detail {\n"
                      "\n";
    // An empty table gets a body of its own, since C++ allows no array of zero elements.
    if (digests.empty()) {
        out +=
            "std::span<const ScriptsArchonDbSecurityProvider::Entry> "
            "ScriptsArchonDbSecurityProvider::shippedTable() {\n"
            "    return {};\n"
            "}\n";
    } else {
        out +=
            "namespace {\n"
            "constexpr ScriptsArchonDbSecurityProvider::Entry kTable[] = {\n";
        // The map's order is strcmp order: std::string compares its characters as unsigned char.
        for (const auto& [name, digest] : digests) {
            out += "    {" + literal(name) + ", {";
            for (std::size_t i = 0; i < digest.size(); ++i) {
                char byte[8];
                // The bytes 0a and ff come out as "0x0a, 0xff"; the longest piece, with separator
                // and terminator, takes 7 of the 8 characters.
                std::snprintf(byte, sizeof byte, "%s0x%02x", i == 0 ? "" : ", ", digest[i]);
                out += byte;
            }
            out += "}},\n";
        }
        out +=
            "};\n"
            "}  // namespace\n"
            "\n"
            "std::span<const ScriptsArchonDbSecurityProvider::Entry> "
            "ScriptsArchonDbSecurityProvider::shippedTable() {\n"
            "    return kTable;\n"
            "}\n";
    }
    return out + "\n}  // namespace engine::detail\n";
}

bool DigestTableWriter::write(const std::string& path, const std::string& source, std::string& error) {
    namespace fs = std::filesystem;
    {
        // The block closes the file again before it may be replaced. A missing file simply counts
        // as different.
        std::ifstream in(path, std::ios::binary);
        if (in &&
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == source) {
            return true;
        }
    }
    std::error_code fsError;
    const fs::path target(path);
    if (target.has_parent_path()) {
        // The error is not looked at here: without the folder, opening the partial file fails and
        // is reported below.
        fs::create_directories(target.parent_path(), fsError);
    }
    // Lies beside the target, so the rename stays within one file system, and carries the process
    // id, so that two builds at once do not write the same partial file.
    const std::string partial = path + ".partial-" + std::to_string(getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(source.data(), static_cast<std::streamsize>(source.size()));
        // Closed before the check, because buffered data may only fail to be written at this
        // point.
        out.close();
        if (out.fail()) {
            fs::remove(partial, fsError);
            error = "the digest table '" + path + "' cannot be written";
            return false;
        }
    }
    fs::rename(partial, target, fsError);
    if (fsError) {
        fs::remove(partial, fsError);
        error = "the digest table '" + path + "' cannot be put in place";
        return false;
    }
    return true;
}

}  // namespace kr::tools
