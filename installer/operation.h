// One install operation: a line "name|field|field..." as the project's
// installer trees, Setup.uni and the journal store it, parsed once into a
// typed record. The table below is the one list of the operations: the line
// builder, the executor, the progress weights, the journal and the path rules
// of the uninstall all read it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

enum class OperationKind : uint8_t {
    kUnknown,  // a name no table row has: the executor passes over it
    kCreateFolder,
    kCopyFile,
    kCreateRegistryKey,
    kCreateRegistryString,
    kCreateRegistryDword,
    kCreateStartMenuFolder,
    kCreateShortcut,
    kDeleteFolder,
    kDeleteFile,
    kDeleteRegistryKey,
    kDeleteRegistryString,
    kDeleteRegistryDword,
};

struct OperationShape {
    OperationKind kind;
    const char* name;
    // Fields with the name: what the line builder writes and the path rules
    // demand of a delete line (the executor reads a missing field as empty).
    size_t fields;
    // Bit i set: field i holds texts and placeholders ("[TargetFolder]") that
    // the executor expands. Hive names and numbers stand as written, and
    // delete lines hold what was expanded when their change was made.
    uint32_t expanded;
    // A delete line: the record that undoes a change, the only kind of line
    // an uninstall log or a journal holds.
    bool undoes;
};

inline constexpr OperationShape kOperationShapes[] = {
    // kind                                 name                       fields  expanded  undoes
    {OperationKind::kCreateFolder,          "create_folder",           2,      0b10,     false},
    {OperationKind::kCopyFile,              "copy_file",               3,      0b110,    false},
    {OperationKind::kCreateRegistryKey,     "create_registry_key",     3,      0b100,    false},
    {OperationKind::kCreateRegistryString,  "create_registry_string",  5,      0b11100,  false},
    {OperationKind::kCreateRegistryDword,   "create_registry_dword",   5,      0b1100,   false},
    {OperationKind::kCreateStartMenuFolder, "create_startmenu_folder", 2,      0b10,     false},
    {OperationKind::kCreateShortcut,        "create_shortcut",         7,      0b111110, false},
    {OperationKind::kDeleteFolder,          "delete_folder",           2,      0,        true},
    {OperationKind::kDeleteFile,            "delete_file",             2,      0,        true},
    {OperationKind::kDeleteRegistryKey,     "delete_registry_key",     3,      0,        true},
    {OperationKind::kDeleteRegistryString,  "delete_registry_string",  4,      0,        true},
    {OperationKind::kDeleteRegistryDword,   "delete_registry_dword",   4,      0,        true},
};

// The row of a known kind; null for kUnknown.
const OperationShape* ShapeOf(OperationKind kind);

// Every "|" ends a field; empty fields are kept; an empty line is one empty field.
std::vector<std::string> SplitLine(std::string_view line);

struct Operation {
    OperationKind kind = OperationKind::kUnknown;
    // The line split at "|", the name first; as many fields as the line has,
    // so that the line is given back exactly (see Line).
    std::vector<std::string> fields;

    // Field i, or empty when the line has fewer.
    const std::string& Field(size_t i) const;
    bool Undoes() const;
    // The fields joined with "|" again: the line as it was read.
    std::string Line() const;
};

Operation ParseOperation(std::string_view line);

// The line of kind with the fields that follow its name.
std::string OperationLine(OperationKind kind, std::initializer_list<std::string_view> fields);

}  // namespace installer
