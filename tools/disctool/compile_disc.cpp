// The disc's own files and the package folder: what the build copies onto
// the disc as it is and what it stores in Setup.pac.
#include <yaml-cpp/yaml.h>

#include <algorithm>

#include "tools/disctool/project_compiler.h"

namespace disctool::compiler {

// Setup.pac names compare without case. packageNames_ maps each lowercased name to its source
// file, so a second name differing only in case is an error and is not stored; the first one
// stays.
void Compiler::AddPackage(const std::string& name, const std::string& file, const YAML::Node& where) {
    std::string lower = core::ToLowerAscii(name);
    auto [it, inserted] = packageNames_.emplace(lower, file);
    if (!inserted) {
        Error(where, "%s and %s are both stored as '%s' in Setup.pac (names compare without case)", file.c_str(),
              it->second.c_str(), name.c_str());
        return;
    }
    out_->package.push_back(core::PackInput::FromFile(name, file));
}

namespace {

// Every file below root, in a stable order, so that builds are repeatable.
std::vector<fs::path> SortedFiles(const fs::path& root) {
    // A listing error ends the walk, keeping what was found so far. Sorting makes the order
    // independent of how the file system lists files.
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Folder's files go onto the disc under their relative names, with '/' between folders.
// PackageFolder's files go into Setup.pac under names with '\' between folders, converted to the
// code page.
void Compiler::Disc(const YAML::Node& n) {
    Map m = ReadMap(n, "Disc", {"Folder", "PackageFolder", "Label"});
    std::string s;
    if (m.Has("Label") && Text(m["Label"], "Label", &s)) out_->label = s;
    std::error_code ec;
    if (m.Has("Folder") && Scalar(m["Folder"], "Folder", &s)) {
        fs::path root = Resolve(s);
        if (!fs::is_directory(root, ec)) {
            Error(m["Folder"], "%s: no such folder", s.c_str());
        } else {
            std::vector<fs::path> files = SortedFiles(root);
            for (const fs::path& f : files) {
                std::string name = fs::relative(f, root).generic_string();
                // Only a file named dsetup.dll at the folder's top level matches, in any letter
                // case.
                if (core::EqualsNoCase(name, "dsetup.dll")) out_->bringsDsetup = true;
                for (const char* reserved : {"Setup.exe", "Setup.pac", "autorun.inf"})
                    if (core::EqualsNoCase(name, reserved))
                        Error(m["Folder"], "%s: the build writes %s itself", f.string().c_str(), reserved);
                out_->discFiles.push_back({name, f.string()});
            }
        }
    }
    if (m.Has("PackageFolder") && Scalar(m["PackageFolder"], "PackageFolder", &s)) {
        fs::path root = Resolve(s);
        if (!fs::is_directory(root, ec)) {
            Error(m["PackageFolder"], "%s: no such folder", s.c_str());
        } else {
            std::vector<fs::path> files = SortedFiles(root);
            for (const fs::path& f : files) {
                std::string name, ansi;
                // Example: data/a.bin below the folder becomes data\a.bin; a name Ansi cannot
                // convert leaves the file out.
                for (const fs::path& part : fs::relative(f, root)) name += (name.empty() ? "" : "\\") + part.string();
                if (Ansi(m["PackageFolder"], name, "file name", &ansi)) AddPackage(ansi, f.string(), m["PackageFolder"]);
            }
        }
    }
}

}  // namespace disctool::compiler
