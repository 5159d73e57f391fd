// What the Windows tests share beside driving windows (automation.h): the
// folders of the test program, removing a scratch key with everything below
// it, and the state of keys and folders as text, to compare before and after
// a run.
#pragma once

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testutil {

// The folder of win_tests.exe (bin), where the programs it starts are built.
inline std::string TestsFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\'));
}

// The build folder above it, where ./run test lays out the demo discs.
inline std::string BuildFolder() {
    std::string folder = TestsFolder();
    return folder.substr(0, folder.find_last_of('\\'));
}

// The names of the subkeys of path; empty when it cannot be opened.
inline std::vector<std::string> SubkeyNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD size = sizeof name;
        if (::RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    ::RegCloseKey(key);
    return names;
}

// Removes a key with everything below it (RegDeleteKey refuses a key that
// has subkeys, and RegDeleteTree is newer than XP).
inline void DeleteKeyTree(HKEY root, const std::string& path) {
    for (const std::string& name : SubkeyNames(root, path)) DeleteKeyTree(root, path + "\\" + name);
    ::RegDeleteKeyA(root, path.c_str());
}

// A key and everything below it, with every value's type and data.
inline std::string KeyTree(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return path + " (none)\n";
    std::map<std::string, std::string> values;
    for (DWORD i = 0;; ++i) {
        char name[512];
        BYTE data[4096];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        values[name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), dataSize);
    }
    ::RegCloseKey(key);
    std::vector<std::string> subkeys = SubkeyNames(root, path);
    std::sort(subkeys.begin(), subkeys.end());
    std::string out = path + "\n";
    for (const auto& [name, value] : values) out += "  " + name + "=" + value + "\n";
    for (const std::string& subkey : subkeys) out += KeyTree(root, path + "\\" + subkey);
    return out;
}

// The files and folders below each folder, sorted, with the files' sizes.
inline std::string FolderTrees(const std::vector<std::string>& folders) {
    std::string out;
    std::error_code ec;
    for (const std::string& folder : folders) {
        if (!std::filesystem::exists(folder, ec)) {
            out += folder + " (none)\n";
            continue;
        }
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
            entries.push_back(entry.path().string() +
                              (entry.is_directory(ec) ? "\\" : " " + std::to_string(entry.file_size(ec))));
        std::sort(entries.begin(), entries.end());
        out += folder + "\n";
        for (const std::string& entry : entries) out += "  " + entry + "\n";
    }
    return out;
}

}  // namespace testutil
