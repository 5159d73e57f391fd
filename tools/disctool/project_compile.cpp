// Compiling a project source (YAML) into the project tree and the package
// entries: the order of the parts. Each part is in the compile_*.cpp file of its job.
#include <yaml-cpp/yaml.h>

#include <filesystem>

#include "tools/disctool/project_compiler.h"

namespace fs = std::filesystem;

namespace disctool {

std::string ProjectSourcePath(const std::string& project) {
    std::error_code ec;
    if (fs::is_directory(project, ec)) {
        for (const char* name : {"project.yaml", "project.yml"})
            if (fs::exists(fs::path(project) / name, ec)) return (fs::path(project) / name).string();
        return (fs::path(project) / "project.yaml").string();
    }
    return project;
}

namespace compiler {

bool Compiler::Run(int* warnings) {
    YAML::Node doc;
    if (!Parse(&doc)) return false;
    if (!doc.IsMap()) {
        ErrorAt({1, 1}, "a project source is a mapping of settings (ApplicationName: ..., Width: ..., ...)");
        return false;
    }
    size_t budget = 1000000;  // nodes; aliases can make a small file a huge tree
    DuplicateKeys(doc, 0, &budget);
    std::vector<std::string> allowed = {"Controllers", "Languages", "Installer", "Disc"};
    for (const SettingSpec& s : RootSettings()) allowed.push_back(s.name);
    Map root = ReadMap(doc, "the project", allowed);
    // Names of languages elsewhere in the source are stored as the language stores its own.
    if (root["Languages"].IsMap())
        for (auto it = root["Languages"].begin(); it != root["Languages"].end(); ++it)
            if (it->first.IsScalar())
                languageCodePages_.emplace(it->first.Scalar(), LanguageCodePage(it->first.Scalar(), it->second, false));

    Settings(root);
    Controllers(root["Controllers"]);
    if (!root.Has("Controllers")) Error(doc, "missing required key 'Controllers' (the menu entries)");
    Languages(root["Languages"]);
    if (!root.Has("Languages")) Error(doc, "missing required key 'Languages'");
    if (root.Has("Installer") || useInstaller_) Installer(root["Installer"]);
    Disc(root["Disc"]);
    if (register_) Register();
    CheckTextKeys();
    CheckFileReferences();
    if (warnings) *warnings = warnings_;
    return errors_ == 0;
}

}  // namespace compiler

bool CompileProject(const std::string& project, const CompileOptions& options, CompiledProject* out,
                    int* warningCount) {
    compiler::Compiler compiler(ProjectSourcePath(project), options, out);
    return compiler.Run(warningCount);
}

}  // namespace disctool
