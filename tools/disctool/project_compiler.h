// The project compiler: one class that reads a project source and builds the
// project tree, its parts split by job over the compile_*.cpp files
// (diagnostics, the YAML reader, settings and controllers, languages, the
// installer trees, disc and package folders). Only those files include this.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/data_group.h"
#include "core/schema.h"
#include "core/text.h"
#include "tools/disctool/code_page.h"
#include "tools/disctool/png_io.h"
#include "tools/disctool/project.h"
#include "tools/disctool/project_register.h"

namespace disctool::compiler {

namespace fs = std::filesystem;
using core::DataGroup;
using core::DataValue;

inline constexpr int32_t kMaxSide = 8192;

struct Where {
    int line = 0, column = 0;  // 1-based; 0 when unknown
};

inline Where At(const YAML::Node& node) {
    if (!node.IsDefined()) return {};
    YAML::Mark m = node.Mark();
    return {m.line + 1, m.column + 1};
}

inline DataValue TextValue(const std::string& s) { return DataValue(std::string_view(s)); }
inline DataValue IntValue(int64_t v) {
    DataValue d;
    d.SetInt32(int32_t(v));
    return d;
}
inline DataValue BoolValue(bool b) { return DataValue(b); }
inline DataValue GroupValue(const DataGroup& g) { return DataValue(g); }

inline bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

class Compiler {
public:
    Compiler(const std::string& source, const CompileOptions& options, CompiledProject* out)
        : source_(source), dir_(fs::path(source).parent_path()), options_(options), out_(out) {}

    bool Run(int* warnings);

private:
    // --- reporting --------------------------------------------------------
    void Report(bool error, Where w, const char* format, va_list args) { ReportIn(source_, error, w, format, args); }
    void ReportIn(const std::string& file, bool error, Where w, const char* format, va_list args);
    void Error(const YAML::Node& n, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ErrorAt(Where w, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ErrorIn(const std::string& file, Where w, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void WarnIn(const std::string& file, Where w, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void Warn(const YAML::Node& n, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void WarnAt(Where w, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // --- reading values ---------------------------------------------------
    // The entries of a mapping checked against the allowed keys.
    struct Map {
        YAML::Node node;
        std::map<std::string, std::pair<YAML::Node, YAML::Node>> entries;  // key -> (key node, value)
        YAML::Node operator[](const std::string& key) const {
            auto it = entries.find(key);
            return it == entries.end() ? YAML::Node(YAML::NodeType::Undefined) : it->second.second;
        }
        bool Has(const std::string& key) const { return entries.count(key) != 0; }
        std::set<std::string> misspelled;  // allowed keys given in other letter case (already reported)
    };

    Map ReadMap(const YAML::Node& node, const char* what, const std::vector<std::string>& allowed);

    bool Scalar(const YAML::Node& n, const char* key, std::string* out);

    // A text of the source in the code page it is stored in: the language's
    // own while a language's texts are read, 1252 for the rest of the project.
    // file names the text file the text comes from ({File: ...}), null for
    // a text of the source itself.
    bool Ansi(const YAML::Node& n, const std::string& utf8, const char* key, std::string* out,
              const std::string* file = nullptr);

    // The place of a character of a node's value in the source: its bytes
    // looked for after the node's start, as often as the value holds it
    // before. Written as an escape ("\u20AC") it is not found there, and the
    // node's own place stands.
    Where CharacterAt(const YAML::Node& n, const std::string& value, const Unconvertible& c);
    // Line and column of text[pos], the column counted in characters as an editor shows it.
    static Where CharacterPlace(const std::string& text, size_t pos);

    // In the double-byte code pages some characters end in the byte of "|",
    // which the runtime's text pass turns into a line break.
    void LineBreakBytes(const YAML::Node& n, const std::string& utf8, const char* key, const std::string* file);

    bool Text(const YAML::Node& n, const char* key, std::string* out);

    // {File: path}: a UTF-8 text file, lines ended by CR LF as Windows shows them.
    bool TextFile(const YAML::Node& n, const char* key, std::string* out);

    bool Bool(const YAML::Node& n, const char* key, bool* out);

    bool Int(const YAML::Node& n, const char* key, int64_t min, int64_t max, int64_t* out);

    fs::path Resolve(const std::string& path) const { return dir_ / path; }

    bool ReadProjectFile(const YAML::Node& n, const std::string& path, std::vector<uint8_t>* bytes);

    bool Sound(const YAML::Node& n, const char* key, DataValue* out);

    bool Picture(const YAML::Node& n, const char* key, disctool::Picture* out);

    // Lists, or mappings numbered 1 to N without gaps; entries in order.
    std::vector<YAML::Node> Numbered(const YAML::Node& n, const char* what);

    // --- the parts ----------------------------------------------------------
    bool Parse(YAML::Node* doc);
    void SyntaxError(const YAML::ParserException& e);
    void DuplicateKeys(const YAML::Node& n, int depth, size_t* budget);
    void CheckTextKeys();
    void CheckFileReferences();
    void Settings(const Map& root);
    void Controllers(const YAML::Node& n);
    bool TypedRecord(const YAML::Node& n, schema::TypeTable table, const char* what, DataGroup* out);
    void Languages(const YAML::Node& n);
    int LanguageCodePage(const std::string& name, const YAML::Node& language, bool report);
    bool LanguageName(const YAML::Node& n, const char* key, std::string* out);
    void Installer(const YAML::Node& n);
    void Disc(const YAML::Node& n);
    void FilesTree(const YAML::Node& folder, const YAML::Node& discFiles, DataGroup* target);
    bool AddPayloadFolder(const fs::path& dir, const std::string& prefix, DataGroup* node, const YAML::Node& where);
    void RegistryTree(const YAML::Node& n, DataGroup* root);
    void RegistryEntries(const YAML::Node& n, DataGroup* key, int depth);
    void StartMenuTree(const YAML::Node& n, DataGroup* root);
    void Register();
    uint64_t InstalledBytes(const DataGroup& files, bool* installsSetup);
    bool InstallerName(const YAML::Node& where, const std::string& utf8, std::string* ansi);
    bool InstallerText(const YAML::Node& n, const char* key, std::string* ansi);
    DataGroup* Node(DataGroup* parent, const std::string& name, schema::NodeKind item, const YAML::Node& where);
    void AddPackage(const std::string& name, const std::string& file, const YAML::Node& where);

    std::string source_;
    std::string text_;  // the source's bytes, to find the cause of a syntax error
    fs::path dir_;
    CompileOptions options_;
    CompiledProject* out_;
    int errors_ = 0, warnings_ = 0;

    int codePage_ = kWesternCodePage;  // of the texts being read
    std::string language_;              // the language whose texts are being read (UTF-8), "" for the project's
    std::map<std::string, int> languageCodePages_;  // language name (UTF-8) -> the code page its texts are in
    bool languageNamesCodePage_ = false;  // the language being read gives its CodePage or ID
    bool rightAligned_ = false;          // the project's RightAligned, which languages may override
    int32_t width_ = 0, height_ = 0;
    bool sizeKnown_ = false;  // Width and Height are valid: checks against them make sense
    bool useInstaller_ = false, hasInstaller_ = false;
    InstallScope scope_ = InstallScope::PerMachine;
    bool register_ = false;  // Installer: { Register: true }
    YAML::Node registerNode_, publisherNode_;
    std::string defaultLanguage_;
    YAML::Node defaultLanguageNode_;
    struct ControllerRef {
        std::string name, id;
    };
    std::vector<ControllerRef> controllers_;
    std::vector<std::pair<std::string, YAML::Node>> languageChecks_;  // language-is names to check
    std::map<std::string, std::string> packageNames_;                 // lower-case name -> file
    struct UsedText {
        std::string text;  // ANSI
        Where where;
    };
    std::vector<UsedText> usedTexts_;      // texts that hold a "[", for the key check
    std::set<std::string> definedKeys_;    // text keys some language defines
    struct FileReference {
        int action;  // kActionLaunch, kActionOpen or kActionCopy
        std::string directory, file;
        Where where;
    };
    std::vector<FileReference> fileReferences_;
};

}  // namespace disctool::compiler
