/*
 * RefusalOf parses a line, checks its kind and field count, then sends paths to PathRefusal and
 * registry lines to RegistryRefusal. Each check returns the first reason it finds, and an empty
 * string means the line may run. PathRefusal splits a path into its root form (drive or share) and
 * the rest, checks every component with ComponentRefusal, then compares the path with the
 * protected folders and the path's parent with the protected parents.
 */
#include "installer/delete_rules.h"

#include <string_view>

#include "core/registry_roots.h"
#include "core/text.h"

namespace installer {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A place as the system reports it may end in "\"; a drive root keeps it.
std::string_view Trimmed(std::string_view folder) {
    while (folder.size() > 3 && folder.back() == '\\') folder.remove_suffix(1);
    // The size test stops at three bytes, so "C:\" keeps its backslash while "C:\Windows\\"
    // becomes "C:\Windows".
    return folder;
}

// Everything before the last backslash, or empty when there is none: "C:\Users\x" gives
// "C:\Users".
std::string_view ParentOf(std::string_view path) {
    size_t slash = path.find_last_of('\\');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Empty means the name passes; backslashes never reach here because callers split on them.
std::string ComponentRefusal(std::string_view name) {
    if (name.empty()) return "an empty path component";
    if (name == "." || name == "..") return "a \".\" or \"..\" path component";
    if (name.back() == '.' || name.back() == ' ') return "a name ending in a dot or a blank";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view(":<>\"?*").find(c) != std::string_view::npos)
            return "a character Windows does not allow in names";
    return std::string();
}

std::string PathRefusal(std::string_view path, const ProtectedPlaces& places) {
    if (path.empty()) return "no path";
    if (path.find('/') != std::string_view::npos) return "a path with \"/\"";
    std::string_view rest;
    // A drive form needs letter, colon and backslash; "C:" or "C:dir" falls through to "not an
    // absolute path".
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
        rest = path.substr(3);
        if (rest.empty()) return "a drive's root";
    } else if (path.substr(0, 2) == "\\\\") {
        if (path.substr(0, 4) == "\\\\?\\" || path.substr(0, 4) == "\\\\.\\") return "a device path";
        if (!places.networkPaths) return "a network path";
        // "\\server\share" is the share's root, like a drive's.
        size_t server = path.find('\\', 2);
        size_t share = server == std::string_view::npos ? server : path.find('\\', server + 1);
        if (share == std::string_view::npos) return "a share's root";
        for (std::string_view name : {path.substr(2, server - 2), path.substr(server + 1, share - server - 1)})
            if (std::string refusal = ComponentRefusal(name); !refusal.empty()) return refusal;
        rest = path.substr(share + 1);
        if (rest.empty()) return "a share's root";
    } else {
        return "not an absolute path";
    }
    // A doubled or trailing backslash in the rest yields an empty name, which ComponentRefusal
    // refuses.
    for (size_t start = 0;;) {
        size_t slash = rest.find('\\', start);
        std::string_view name = rest.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (std::string refusal = ComponentRefusal(name); !refusal.empty()) return refusal;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    for (const std::string& folder : places.folders)
        if (core::EqualsNoCase(path, Trimmed(folder))) return "a protected folder";
    // The parent itself and its direct children are refused, but deeper paths such as
    // "C:\Users\x\Documents" pass.
    for (const std::string& parent : places.parents)
        if (core::EqualsNoCase(path, Trimmed(parent)) || core::EqualsNoCase(ParentOf(path), Trimmed(parent)))
            return "a user profile folder";
    return std::string();
}

// The key's components; zero when it is not normalised.
size_t KeyComponents(std::string_view key) {
    if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string_view::npos)
        return 0;
    // One more than the backslashes: "Software\A" has 2.
    size_t count = 1;
    for (char c : key) count += c == '\\';
    return count;
}

std::string RegistryRefusal(const std::vector<std::string>& fields, bool wholeKey) {
    // RefusalOf has already matched the field count to the kind, so fields[1] and fields[2] exist
    // here.
    if (!core::FindRegistryRoot(fields[1])) return "an unknown registry root";
    if (fields[2].empty()) return "no registry key";
    size_t components = KeyComponents(fields[2]);
    if (components == 0) return "a registry key with an empty component";
    if (wholeKey && components < 2) return "a top-level key of a hive";
    return std::string();
}

}  // namespace

std::string RefusalOf(const Operation& op, const ProtectedPlaces& places) {
    // Checked first, so the shape lookup below only sees kinds that pass Undoes.
    if (!op.Undoes()) return "an unknown operation";
    if (op.fields.size() != ShapeOf(op.kind)->fields) return "a line with the wrong number of fields";
    switch (op.kind) {
    case OperationKind::kDeleteFile:
    case OperationKind::kDeleteFolder: return PathRefusal(op.fields[1], places);
    case OperationKind::kDeleteRegistryKey: return RegistryRefusal(op.fields, true);
    // Value deletes pass wholeKey as false, so a key with a single component is allowed.
    default: return RegistryRefusal(op.fields, false);
    }
}

std::string RefusalOf(const std::string& line, const ProtectedPlaces& places) {
    return RefusalOf(ParseOperation(line), places);
}

}  // namespace installer
