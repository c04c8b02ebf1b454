// protobuf_message_table DESCRIPTOR_SET OUTPUT
//
// Writes the C++ table of every message type of the engine's schemas (engine/serialization/
// MessageType.h) from the schemas' descriptor set (protoc --descriptor_set_out --include_imports):
// for each type its name, its class, a factory and a function that drops the unknown fields of a
// message and of every message it holds. The lite runtime keeps the records it does not know (and
// enum values outside their enum) as unknown fields and writes them out again; the engine's formats
// read such records as skipped, and only code that knows every type's message fields can reach the
// nested ones.
//
// The C++ names follow protoc's: a package's parts become namespaces, nested types join their names
// with '_', accessors are the lower-cased field names, and a name that is a C++ keyword takes a
// trailing '_'.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/common.h>

namespace {

namespace gp = google::protobuf;

// Built once, on the first call, and shared by reference after that. The match is case-sensitive,
// so "NULL" is listed but "null" is not, and a name has to reach the lookup in the spelling the
// generated C++ will use.
const std::set<std::string>& keywords() {
    static const std::set<std::string> words = {
        "NULL",          "alignas",      "alignof",   "and",        "and_eq",
        "asm",           "auto",         "bitand",    "bitor",      "bool",
        "break",         "case",         "catch",     "char",       "class",
        "compl",         "const",        "constexpr", "const_cast", "continue",
        "decltype",      "default",      "delete",    "do",         "double",
        "dynamic_cast",  "else",         "enum",      "explicit",   "export",
        "extern",        "false",        "float",     "for",        "friend",
        "goto",          "if",           "inline",    "int",        "long",
        "mutable",       "namespace",    "new",       "noexcept",   "not",
        "not_eq",        "nullptr",      "operator",  "or",         "or_eq",
        "private",       "protected",    "public",    "register",   "reinterpret_cast",
        "return",        "short",        "signed",    "sizeof",     "static",
        "static_assert", "static_cast",  "struct",    "switch",     "template",
        "this",          "thread_local", "throw",     "true",       "try",
        "typedef",       "typeid",       "typename",  "union",      "unsigned",
        "using",         "virtual",      "void",      "volatile",   "wchar_t",
        "while",         "xor",          "xor_eq",    "char8_t",    "char16_t",
        "char32_t",      "concept",      "consteval", "constinit",  "co_await",
        "co_return",     "co_yield",     "requires",
    };
    return words;
}

std::string resolveKeyword(std::string name) {
    if (keywords().count(name) > 0) {
        name += '_';
    }
    return name;
}

// Gives the absolute C++ name of a message class. Type Inner nested in Outer, in package "a.b",
// becomes "::a::b::Outer_Inner"; with an empty package the loop adds nothing and the result is
// "::Outer_Inner".
std::string className(const gp::Descriptor& type) {
    std::string name = type.name();
    // Walks from the innermost type outwards, so each parent has to go in front of what is already
    // joined.
    for (const gp::Descriptor* parent = type.containing_type(); parent != nullptr;
         parent = parent->containing_type()) {
        name = parent->name() + "_" + name;
    }
    std::string qualified;
    std::istringstream package(type.file()->package());
    for (std::string part; std::getline(package, part, '.');) {
        qualified += "::" + part;
    }
    // The keyword test runs on the joined name: a top-level type "class" turns into "class_",
    // while "Outer_class" is no keyword and stays. The leading "::" keeps lookup from starting
    // inside engine::serialization, where the generated code sits.
    return qualified + "::" + resolveKeyword(name);
}

// Lower-casing comes before the keyword test, since it can create a keyword: field "Class" becomes
// "class" and then "class_". The result is the stem that writeDiscard puts after "has_" and
// "mutable_".
std::string accessorName(const gp::FieldDescriptor& field) {
    std::string name = field.name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return resolveKeyword(name);
}

// Adds a type before its nested ones, at any depth. The pointers belong to the descriptor pool, so
// the list may not outlive it.
void collect(const gp::Descriptor& type, std::vector<const gp::Descriptor*>& types) {
    types.push_back(&type);
    for (int i = 0; i < type.nested_type_count(); ++i) {
        collect(*type.nested_type(i), types);
    }
}

// Groups also have this C++ type, so their contents are reached like those of ordinary message
// fields.
bool isMessage(const gp::FieldDescriptor& field) {
    return field.cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE;
}

// Keeps the directory part: "a/b.proto" gives "a/b.pb.h", so the generated source needs the root
// of protoc's output on its include path. A name without the suffix just gets ".pb.h" added.
std::string includeOf(const gp::FileDescriptor& file) {
    std::string name = file.name();
    const std::string suffix = ".proto";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name + ".pb.h";
}

// False, with the reason on standard error, for a construct whose generated accessors differ.
bool supported(const gp::Descriptor& type) {
    for (int i = 0; i < type.field_count(); ++i) {
        const gp::FieldDescriptor& field = *type.field(i);
        // A map field counts as a repeated message field, but its generated container holds key
        // and value pairs, for which no discard overload exists. The loop writeDiscard emits would
        // not compile.
        if (field.is_map()) {
            std::cerr << "protobuf_message_table: map field " << field.full_name() << " is not supported\n";
            return false;
        }
    }
    // Extensions are not among the type's own fields, so the field loop in writeDiscard would pass
    // over messages held in them and leave their unknown fields in place.
    if (type.extension_range_count() > 0) {
        std::cerr << "protobuf_message_table: extensions of " << type.full_name() << " are not supported\n";
        return false;
    }
    return true;
}

// Emits one discard overload per type. It clears the message's own unknown fields and then calls
// the overloads of its message fields; C++ overload resolution picks the right one. A type that
// contains itself is fine, because the recursion follows the messages actually present and ends
// with them.
void writeDiscard(const gp::Descriptor& type, std::ostream& out) {
    out << "void discard(" << className(type) << "& message) {\n"
        << "    if (!message.unknown_fields().empty()) {\n"
        << "        message.mutable_unknown_fields()->clear();\n"
        << "    }\n";
    for (int i = 0; i < type.field_count(); ++i) {
        const gp::FieldDescriptor& field = *type.field(i);
        if (!isMessage(field)) {
            continue;
        }
        const std::string name = accessorName(field);
        if (field.is_repeated()) {
            out << "    for (auto& element : *message.mutable_" << name << "()) {\n"
                << "        discard(element);\n"
                << "    }\n";
        } else {
            // The presence test has to come first: mutable_ creates an absent submessage and marks
            // it as set, and inside a oneof it would also drop the member that was set. Discarding
            // would then change the message.
            out << "    if (message.has_" << name << "()) {\n"
                << "        discard(*message.mutable_" << name << "());\n"
                << "    }\n";
        }
    }
    out << "}\n\n";
}

// Returns false only before anything is written to `out`. The pool owns every descriptor used here
// and dies on return, so no descriptor pointer may leave this function.
bool generate(const gp::FileDescriptorSet& set, std::ostream& out) {
    gp::DescriptorPool pool;
    std::vector<const gp::FileDescriptor*> files;
    for (const gp::FileDescriptorProto& proto : set.file()) {
        // BuildFile needs a file's imports in the pool already. The set must therefore contain
        // them and list them ahead of the files that use them, as protoc does with
        // --include_imports.
        const gp::FileDescriptor* file = pool.BuildFile(proto);
        if (file == nullptr) {
            std::cerr << "protobuf_message_table: " << proto.name() << " does not build\n";
            return false;
        }
        files.push_back(file);
    }
    std::vector<const gp::Descriptor*> types;
    for (const gp::FileDescriptor* file : files) {
        for (int i = 0; i < file->message_type_count(); ++i) {
            collect(*file->message_type(i), types);
        }
    }
    if (!std::all_of(types.begin(), types.end(),
                     [](const gp::Descriptor* type) { return supported(*type); })) {
        return false;
    }
    // Full names are unique within a pool, so the order has no ties and the table does not depend
    // on the order of the files.
    std::sort(types.begin(), types.end(), [](const gp::Descriptor* a, const gp::Descriptor* b) {
        return a->full_name() < b->full_name();
    });

    out << "// Generated by protobuf_message_table from the engine's schemas.\n\n"
        << "#include <memory>\n#include <span>\n#include <typeinfo>\n\n"
        << "#include \"engine/serialization/MessageType.h\"\n";
    for (const gp::FileDescriptor* file : files) {
        out << "#include \"" << includeOf(*file) << "\"\n";
    }
    out << "\nnamespace engine::serialization {\n\nnamespace {\n\n";
    // All overloads are declared before the first body, because a type may hold one that sorts
    // after it, and two types may hold each other.
    for (const gp::Descriptor* type : types) {
        out << "void discard(" << className(*type) << "& message);\n";
    }
    out << "\n";
    for (const gp::Descriptor* type : types) {
        writeDiscard(*type, out);
    }
    // These templates give every type the same two function signatures, so one table can hold them
    // all. The cast in discardAny is unchecked: a row's function may only be given a message of
    // that row's class.
    out << "template <typename T>\n"
        << "std::unique_ptr<google::protobuf::MessageLite> create() {\n"
        << "    return std::make_unique<T>();\n"
        << "}\n\n"
        << "template <typename T>\n"
        << "void discardAny(google::protobuf::MessageLite& message) {\n"
        << "    discard(static_cast<T&>(message));\n"
        << "}\n\n"
        << "// Sorted by name.\n"
        << "const MessageType kTypes[] = {\n";
    for (const gp::Descriptor* type : types) {
        const std::string cls = className(*type);
        // A row carries both spellings of a type, such as "a.Outer.Inner" for the schema name and
        // ::a::Outer_Inner for the class. A typeid object lives as long as the program, so its
        // address can be stored.
        out << "    {\"" << type->full_name() << "\", &typeid(" << cls << "), &create<" << cls
            << ">, &discardAny<" << cls << ">},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const MessageType> messageTypes() {\n"
        << "    return kTypes;\n"
        << "}\n\n}  // namespace engine::serialization\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: protobuf_message_table DESCRIPTOR_SET OUTPUT\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    gp::FileDescriptorSet set;
    if (!input || !set.ParseFromIstream(&input)) {
        std::cerr << "protobuf_message_table: cannot read the descriptor set " << argv[1] << "\n";
        return 1;
    }
    // The source is built in memory, so a refused schema leaves the output untouched.
    std::ostringstream text;
    const bool generated = generate(set, text);
    // No protobuf object may be used after the shutdown. The pool is already gone with generate,
    // but `set` lives until main returns, so it is emptied first. `generated` is tested afterwards
    // so that both outcomes pass through the shutdown.
    set.Clear();
    gp::ShutdownProtobufLibrary();
    if (!generated) {
        return 1;
    }
    // Written whole and renamed, so that a failed run never leaves half a source behind.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        output << text.str();
        // Also catches a file that could not be opened, since the stream is then already in a
        // failed state. Leaving this block closes the stream before the rename.
        if (!output.flush()) {
            std::cerr << "protobuf_message_table: cannot write " << temporary << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << "protobuf_message_table: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
