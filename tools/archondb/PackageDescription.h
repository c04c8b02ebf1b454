#pragma once
// What the package writer (archondb_pack) builds from a folder of assets, as a JSON description file
// gives it. Every key is optional:
//
//   "name"            the database name, also its URI scheme and the package folder "<name>.archondb"
//                     (default: the name given on the command line, else the source folder's name)
//   "subconfigs"      sub-configuration names; "languages" language codes. The package holds one
//                     configuration for each pair, in that order (default: [""] and ["en"])
//   "exclude"         Perl regular expressions; a source file whose relative path one finds anywhere
//                     in is left out
//   "variants"        [{"folder": F, "subconfigs": [...], "languages": [...]}]: in the configurations
//                     the lists name (an absent list names all), each file F/P stands for P, replacing
//                     the plain P; later variants win. Variant folders are no assets of their own
//   "symbolic_names"  {"alias": "stored/name"}: further names, in every configuration holding the asset
//   "blobs"           [{"file": B, "include": R}]: the assets whose stored name R finds are packed into
//                     the blob file B, the first matching blob taking each
//   "body_files"      true: each configuration's body goes to a file "configs/<n>.body" of its own
//   "localization"    {"strings": {LANG: FILE}, "styles": FILE or {LANG: FILE}}: the source files of
//                     "localization/lstrings.lstrings" and "localization/styles.styles", per language.
//                     A strings file is a JSON object of key to text (a string, or an array of code
//                     points); a styles file is {"wrap_characters": TEXT, "styles": [{"name", "font",
//                     "size", "bool_4", "prepack_characters": TEXT, "outline_width", "prepack_glyphs",
//                     "hinting"}]}, where only the keys given are written and TEXT is a string or an
//                     array of code points
//
// Every stored file of a plain asset is the source file of the same relative path, which is also its
// symbolic name.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kr::tools {

struct PackageDescription {
    struct Variant {
        std::string folder;
        std::vector<std::string> subconfigs;  // empty: every one
        std::vector<std::string> languages;   // empty: every one
    };
    struct Blob {
        std::string file;
        std::string include;
    };

    std::string name;
    std::vector<std::string> subconfigs{""};
    std::vector<std::string> languages{"en"};
    std::vector<std::string> exclude;
    std::vector<Variant> variants;
    std::map<std::string, std::string> symbolic_names;
    std::vector<Blob> blobs;
    bool body_files = false;
    std::map<std::string, std::string> strings;  // language -> source file
    std::map<std::string, std::string> styles;   // language ("" for every one) -> source file

    // Nothing, with `error` set, for text that is not such a description.
    [[nodiscard]] static std::optional<PackageDescription> fromJson(const std::string& text,
                                                                    std::string& error);
};

}  // namespace kr::tools
