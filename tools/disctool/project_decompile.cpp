// disctool project decompile: a project tree back into a source with its
// pictures, sounds and payload, such that building it gives the same tree.
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>

#include "core/package.h"
#include "core/registry_roots.h"
#include "core/text.h"
#include "tools/disctool/ansi_text.h"
#include "tools/disctool/builtin_texts.h"
#include "tools/disctool/code_page.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/png_io.h"
#include "tools/disctool/project.h"

namespace fs = std::filesystem;
using core::DataGroup;
using core::DataValue;

namespace disctool {

namespace {

// Writes a project tree out as project.yaml, with the sounds, pictures, payload and package
// entries it holds written as files beside it. Run emits the settings, then Controllers,
// Languages, Installer and Disc in that order, because later parts read state that earlier ones
// fill in.
class Writer {
public:
    // If the package cannot be opened, package_ stays closed and packageName_ stays empty. Payload
    // then writes each payload file empty, and Disc skips the package's other entries.
    Writer(const DataGroup& tree, const DecompileSource& from, const fs::path& dir)
        : tree_(tree), from_(from), dir_(dir) {
        if (!from.package.empty()) {
            if (package_.Open(from.package)) packageName_ = from.package;
            else std::fprintf(stderr, "disctool: %s: not a package; payload files are written empty\n", from.package.c_str());
        }
    }

    bool Run();

private:
    // Tree texts are stored as ANSI bytes; every string written to the source goes through here to
    // become UTF-8.
    std::string U(const std::string& ansi) const { return AnsiToUtf8(ansi); }
    // Returns an empty string both when the key is missing and when its value is not a text, so
    // callers cannot tell those two cases apart.
    std::string Text(const DataGroup& g, const char* key) const {
        const DataValue* v = g.FindValue(key);
        return v && v->TextObject() ? *v->TextObject() : std::string();
    }

    // Media are written once however often the tree holds them: the first
    // place names the file, later ones refer to it.
    std::string Media(const std::string& relative, const std::string& content, bool* fresh) {
        // emplace keeps the first path stored for a given content. For example, if two controllers
        // have identical sound bytes, the second gets back the first one's "sounds/....wav" with
        // fresh false, so the file is written only once.
        auto [it, inserted] = media_.emplace(content, relative);
        *fresh = inserted;
        return it->second;
    }
    std::string Sound(const std::string& relative, const core::BinaryBuffer& b) {
        bool fresh;
        // The raw sound bytes themselves are the media_ key, so sounds are shared only when they
        // match byte for byte.
        const std::string file = Media(relative, std::string(reinterpret_cast<const char*>(b.Data()), b.Size()), &fresh);
        if (fresh) WriteBytes(file, b.Data(), b.Size());
        return file;
    }
    // "" when the picture is left out.
    std::string Picture(const std::string& relative, int32_t w, int32_t h, const core::BinaryBuffer& b) {
        bool fresh;
        // The size is part of the key, so the same pixel bytes at 100x50 and at 50x100 become two
        // files rather than one.
        const std::string key = std::to_string(w) + "x" + std::to_string(h) + ":" +
                                std::string(reinterpret_cast<const char*>(b.Data()), b.Size());
        const std::string file = Media(relative, key, &fresh);
        // If the picture cannot be written, its media_ entry is removed. A later identical picture
        // then tries again under its own name instead of pointing at a file that does not exist.
        if (fresh && !WritePicture(file, w, h, b)) {
            media_.erase(key);
            return "";
        }
        return file;
    }

    // Any write failure clears ok_, so Run returns false even though the rest of the output is
    // still written.
    bool WriteBytes(const std::string& relative, const uint8_t* data, size_t size) {
        fs::path p = dir_ / relative;
        std::error_code ec;
        // An error here is ignored. If the folder is missing, the ofstream fails and that failure
        // is the one reported.
        fs::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) ok_ = false, Fail("%s: cannot be written", p.string().c_str());
        return bool(out);
    }
    bool WritePicture(const std::string& relative, int32_t w, int32_t h, const core::BinaryBuffer& b) {
        // Expects 4 bytes per pixel. For example, 640x480 needs exactly 1228800 bytes. A mismatch
        // is only a warning: the key is omitted, and ok_ stays true.
        if (w < 1 || h < 1 || b.Size() != uint32_t(w) * uint32_t(h) * 4) {
            std::fprintf(stderr, "disctool: warning: %s: picture of %u bytes does not match %dx%d; left out\n",
                         relative.c_str(), b.Size(), w, h);
            return false;
        }
        fs::path p = dir_ / relative;
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        std::string why;
        if (!WritePng(p.string(), uint32_t(w), uint32_t(h), b.Data(), &why))
            return ok_ = false, Fail("%s: %s", p.string().c_str(), why.c_str()), false;
        return true;
    }

    // Used to build file and folder names. Every byte other than an ASCII letter, a digit, '-' or
    // '_' becomes '_', so each byte of a multi-byte UTF-8 character turns into its own '_'. An
    // empty result becomes "x".
    static std::string Safe(const std::string& utf8) {
        std::string out;
        for (char c : utf8) out += (std::isalnum((unsigned char)c) || c == '-' || c == '_') ? c : '_';
        return out.empty() ? "x" : out;
    }

    void Record(YAML::Emitter& y, const DataGroup& r, schema::TypeTable table, const char* what);
    void Controllers(YAML::Emitter& y);
    void Languages(YAML::Emitter& y);
    void Installer(YAML::Emitter& y);
    void Payload(const DataGroup& node, const std::string& relative, std::vector<std::string>* discFiles, bool top);
    void RegistryKey(YAML::Emitter& y, const DataGroup& key);
    void StartMenuFolder(YAML::Emitter& y, const DataGroup& folder);
    void Disc(YAML::Emitter& y);

    const DataGroup& tree_;
    const DecompileSource& from_;
    std::map<std::string, std::string> media_;  // content -> the file written for it
    // Filled by Payload and read by Disc, which is why Installer must run before Disc.
    std::set<std::string> payloadEntries_;      // lower-case package names the installer copies
    fs::path dir_;
    core::PackageFile package_;
    std::string packageName_;
    bool ok_ = true;
    std::map<std::string, std::string> controllerRefs_;  // ID -> how objects name it
};

// A record with no schema keys present is written as its bare type name; otherwise it becomes a
// map that starts with Type. The keys follow the schema's order, not the tree's.
void Writer::Record(YAML::Emitter& y, const DataGroup& r, schema::TypeTable table, const char* what) {
    const schema::RecordType* type = schema::FindType(table, r.GetValue(schema::kType).Int());
    // An unknown type emits nothing at all, so within the caller's sequence that record is simply
    // dropped.
    if (!type) {
        std::fprintf(stderr, "disctool: warning: %s of unknown type %d left out\n", what, r.GetValue(schema::kType).Int());
        return;
    }
    std::vector<const schema::RecordKey*> present;
    for (const schema::RecordKey& k : type->keys)
        if (r.FindValue(k.name)) present.push_back(&k);
    // Reports tree keys that the type does not list, compared without case. Such keys cannot be
    // written, so a rebuild would lose them.
    for (const auto& [name, value] : r.Values()) {
        bool known = core::EqualsNoCase(name, schema::kType);
        for (const schema::RecordKey& k : type->keys) known |= core::EqualsNoCase(name, k.name);
        if (!known) std::fprintf(stderr, "disctool: warning: key %s of a '%s' %s left out\n", name.c_str(), type->name, what);
    }
    if (present.empty()) {
        y << type->name;
        return;
    }
    y << YAML::BeginMap << YAML::Key << "Type" << YAML::Value << type->name;
    for (const schema::RecordKey* k : present) {
        const DataValue& v = *r.FindValue(k->name);
        y << YAML::Key << k->name << YAML::Value;
        switch (k->kind) {
        // The Language key goes through LanguageNameUtf8, so it names the language the way the
        // Languages section names it.
        case schema::KeyKind::Text: y << (!std::strcmp(k->name, "Language") ? LanguageNameUtf8(tree_, v.Text()) : U(v.Text())); break;
        case schema::KeyKind::Bool: y << v.Bool(); break;
        case schema::KeyKind::Int: y << v.Int(); break;
        case schema::KeyKind::Root: {
            const core::RegistryRoot* hive = core::FindRegistryRoot(int32_t(v.Int()));
            // An unknown hive number falls back to the current-user hive name.
            y << (hive ? hive->name : core::kHiveCurrentUser);
            break;
        }
        // 0 is written as "dword"; any other number is written as "string".
        case schema::KeyKind::RegType: y << (v.Int() == 0 ? "dword" : "string"); break;
        case schema::KeyKind::Color: {
            uint32_t c = uint32_t(v.Int());
            char hex[8];
            // The low byte is written first. For example, 0x0000FF is written as #FF0000 and
            // 0x804020 as #204080. Values above 0xFFFFFF do not fit in six hex digits and are
            // written as the plain number.
            std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            if (c <= 0xFFFFFF) y << hex;
            else y << v.Int();
            break;
        }
        }
    }
    y << YAML::EndMap;
}

void Writer::Controllers(YAML::Emitter& y) {
    const DataGroup* group = tree_.FindGroup(schema::kControllers);
    std::map<std::string, int> nameCount;
    std::vector<const DataGroup*> list;
    // Controllers are numbered 1, 2, ...; reading stops at the first missing or non-group number.
    for (int i = 1; group; ++i) {
        const DataValue* v = group->FindValue(std::to_string(i));
        if (!v || !v->Group()) break;
        list.push_back(v->Group());
        // Name counts are taken first, so that objects can refer to a controller by name only when
        // no other controller shares that name.
        nameCount[Text(*v->Group(), "Name")]++;
    }
    y << YAML::Key << "Controllers" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < list.size(); ++i) {
        const DataGroup& c = *list[i];
        const std::string name = Text(c, "Name"), id = Text(c, "ID");
        // Maps each ID to how the source names the controller: its UTF-8 name if that name is
        // unique, otherwise the ID itself. Languages reads this map, so Controllers must run
        // before it.
        controllerRefs_[id] = (!name.empty() && nameCount[name] == 1) ? U(name) : id;
        y << YAML::BeginMap;
        if (c.FindValue("Name")) y << YAML::Key << "Name" << YAML::Value << U(name);
        // The ID is written only where it cannot be recovered, meaning there is no Name or the ID
        // differs from the one ControllerIdFromName derives from the name.
        if (c.FindValue("Name") == nullptr || id != ControllerIdFromName(name))
            y << YAML::Key << "ID" << YAML::Value << id;
        // Selectable defaults to true when it is missing; Invisible and UseSound take GetValue's
        // default.
        y << YAML::Key << "Selectable" << YAML::Value << c.GetValue("Selectable", DataValue(true)).Bool();
        y << YAML::Key << "Invisible" << YAML::Value << c.GetValue("Invisible").Bool();
        y << YAML::Key << "UseSound" << YAML::Value << c.GetValue("UseSound").Bool();
        if (const DataValue* s = c.FindValue("Sound"); s && s->Binary()) {
            // Controllers without a name get a file named by their 1-based position, for example
            // sounds/controller3.wav.
            const std::string base = name.empty() ? "controller" + std::to_string(i + 1) : Safe(U(name));
            y << YAML::Key << "Sound" << YAML::Value << Sound("sounds/" + base + ".wav", *s->Binary());
        }
        for (const char* key : {schema::kActions, schema::kDependencies}) {
            const bool actions = !std::strcmp(key, schema::kActions);
            const DataValue* v = c.FindValue(key);
            y << YAML::Key << key << YAML::Value << YAML::BeginSeq;
            // Actions and Dependencies are always emitted, as an empty sequence when missing.
            // Entries that are not groups are skipped.
            if (v && v->GetList())
                for (const DataValue& r : *v->GetList())
                    if (r.Group())
                        Record(y, *r.Group(), actions ? schema::TypeTable(schema::kActionTypes)
                                                      : schema::TypeTable(schema::kDependencyTypes),
                               actions ? "action" : "dependency");
            y << YAML::EndSeq;
        }
        y << YAML::EndMap;
    }
    y << YAML::EndSeq;
}

void Writer::Languages(YAML::Emitter& y) {
    const DataGroup* languages = tree_.FindGroup(schema::kLanguages);
    const DataGroup* objects = tree_.FindGroup(schema::kObjects);
    const int32_t width = tree_.GetValue("Width").Int(), height = tree_.GetValue("Height").Int();
    std::set<std::string> folders;
    y << YAML::Key << "Languages" << YAML::Value << YAML::BeginMap;
    // A missing Languages group is iterated as an empty map, so the section is written as {}.
    for (const auto& [lang, value] : languages ? languages->Values() : DataGroup::ValueMap()) {
        const DataGroup* texts = value.Group();
        if (!texts) continue;
        // The language's texts are in its own code page.
        const int codePage = CodePageOfLanguage(*texts);
        const std::string name = LanguageNameUtf8(tree_, lang);
        auto L = [&](const std::string& bytes, const std::string& what) {
            std::string utf8;
            // If conversion fails, the warning is printed and the returned text is still used. As
            // the message says, a rebuild will then store different bytes.
            if (!CodePageToUtf8(bytes, codePage, &utf8))
                std::fprintf(stderr, "disctool: warning: language '%s': %s holds bytes that code page %d has no "
                             "character for; written as the characters of the same numbers, a build stores them "
                             "differently\n", name.c_str(), what.c_str(), codePage);
            return utf8;
        };
        std::string folder = "pictures/" + Safe(name);
        while (!folders.insert(folder).second) folder += "_";
        y << YAML::Key << name << YAML::Value << YAML::BeginMap;
        // Name is written only when it differs from the group key that the language is filed
        // under.
        if (Text(*texts, "Name") != lang) y << YAML::Key << "Name" << YAML::Value << L(Text(*texts, "Name"), "Name");
        if (texts->FindValue("ID")) y << YAML::Key << "ID" << YAML::Value << L(Text(*texts, "ID"), "ID");
        // Said only where a build would not come to the same by itself.
        if (const DataValue* cp = texts->FindValue("CodePage"); cp && !cp->TextObject()) {
            std::vector<std::string> names = {name};
            if (texts->FindValue("Name")) names.push_back(L(Text(*texts, "Name"), "Name"));
            if (cp->Int() != DerivedCodePage(Text(*texts, "ID"), names))
                y << YAML::Key << "CodePage" << YAML::Value << cp->Int();
        }
        // Written only when it differs from the project's own RightAligned, which the language
        // otherwise inherits.
        if (const DataValue* r = texts->FindValue("RightAligned"); r && !r->TextObject() &&
            r->Bool() != tree_.GetValue("RightAligned").Bool())
            y << YAML::Key << "RightAligned" << YAML::Value << r->Bool();
        y << YAML::Key << "Texts" << YAML::Value << YAML::BeginMap;
        // The TextObject check skips non-text values such as CodePage and RightAligned. Name and
        // ID are excluded because they were written above.
        for (const auto& [key, text] : texts->Values())
            if (key != "Name" && key != "ID" && text.TextObject())
                y << YAML::Key << L(key, "a text key") << YAML::Value << L(text.Text(), "text " + key);
        y << YAML::EndMap;
        const DataValue* ov = objects ? objects->FindValue(lang) : nullptr;
        if (ov && ov->Group()) {
            const DataGroup& g = *ov->Group();
            // The background has the project's Width x Height, so a tree with a wrong size here
            // loses its background to the WritePicture check.
            if (const DataValue* b = g.FindValue("Background"); b && b->Binary())
                if (std::string file = Picture(folder + "/background.png", width, height, *b->Binary()); !file.empty())
                    y << YAML::Key << "Background" << YAML::Value << file;
            y << YAML::Key << "Objects" << YAML::Value << YAML::BeginSeq;
            // Objects are numbered 1, 2, ... like the controllers, and reading stops at the first
            // gap.
            for (int i = 1;; ++i) {
                const DataValue* e = g.FindValue(std::to_string(i));
                if (!e || !e->Group()) break;
                const DataGroup& o = *e->Group();
                const std::string controller = Text(o, "Controller");
                y << YAML::BeginMap;
                y << YAML::Key << "Controller" << YAML::Value
                  << (controllerRefs_.count(controller) ? controllerRefs_[controller] : U(controller));
                for (const char* key : {"XPos", "YPos", "Width", "Height"})
                    y << YAML::Key << key << YAML::Value << o.GetValue(key).Int();
                if (o.FindValue("ID")) y << YAML::Key << "ID" << YAML::Value << U(Text(o, "ID"));
                for (int k = 1; k <= 4; ++k) {
                    std::string key = "Image" + std::to_string(k);
                    const DataValue* img = o.FindValue(key);
                    if (!img || !img->Binary()) continue;
                    // Named after the entry it shows where the entry has a name.
                    std::string base = "object" + std::to_string(i);
                    // A picture takes a controller's name only when the reference is a name rather
                    // than the ID. Otherwise it is called, for example, object2-1.png.
                    if (controllerRefs_.count(controller) && controllerRefs_[controller] != controller)
                        base = Safe(controllerRefs_[controller]);
                    std::string file = Picture(folder + "/" + base + "-" + std::to_string(k) + ".png",
                                               o.GetValue("Width").Int(), o.GetValue("Height").Int(), *img->Binary());
                    if (!file.empty()) y << YAML::Key << key << YAML::Value << file;
                }
                y << YAML::EndMap;
            }
            y << YAML::EndSeq;
        }
        y << YAML::EndMap;
    }
    y << YAML::EndMap;
}

// Recreates the installer's file tree under payload/, taking file contents from the package. top
// is true only for [TargetFolder]'s direct children.
void Writer::Payload(const DataGroup& node, const std::string& relative, std::vector<std::string>* discFiles,
                     bool top) {
    std::error_code ec;
    fs::create_directories(dir_ / "payload" / relative, ec);
    for (const auto& [name, child] : node.Children()) {
        const int32_t item = child->GetValue(schema::kItem).Int();
        // Builds the path relative to payload/, for example "bin/tool.exe" for tool.exe inside
        // folder bin.
        const std::string path = relative.empty() ? U(name) : relative + "/" + U(name);
        if (item == schema::kItemFolder) {
            Payload(*child, path, discFiles, false);
            continue;
        }
        if (item != schema::kItemFile) continue;
        std::string entry = Text(*child, "data/Path");
        // The Path inside a data group takes priority over a "data/Path" value.
        if (const DataValue* d = child->FindValue(schema::kData); d && d->Group()) entry = Text(*d->Group(), "Path");
        // Recorded in lower case so that Disc leaves this entry out of package/ whatever its case.
        payloadEntries_.insert(core::ToLowerAscii(entry));
        std::unique_ptr<core::PackageStream> stream = package_.IsOpen() ? package_.FindEntry(entry) : nullptr;
        // A top-level file that the package does not hold is assumed to come from the disc and is
        // listed under DiscFiles. A deeper file is instead written empty, with a warning.
        if (!stream && top) {
            discFiles->push_back(U(name));  // taken from the disc itself, such as Setup.exe
            continue;
        }
        std::vector<uint8_t> bytes;
        if (stream) {
            bytes.resize(size_t(stream->GetSize()));
            // The buffer already has the entry's size, so it is written at that size even when the
            // read comes up short.
            if (stream->Read(bytes.data(), bytes.size()) != bytes.size())
                std::fprintf(stderr, "disctool: warning: %s: entry %s cannot be read\n", packageName_.c_str(), entry.c_str());
        } else {
            std::fprintf(stderr, "disctool: warning: payload/%s: not in a package; written empty\n", path.c_str());
        }
        WriteBytes("payload/" + path, bytes.data(), bytes.size());
    }
}

void Writer::RegistryKey(YAML::Emitter& y, const DataGroup& key) {
    // A key with no values or subkeys becomes null, which keeps it as an empty key in the source.
    if (key.Children().empty()) {
        y << YAML::Null;
        return;
    }
    y << YAML::BeginMap;
    for (const auto& [name, child] : key.Children()) {
        const int32_t item = child->GetValue(schema::kItem).Int();
        y << YAML::Key << U(name) << YAML::Value;
        const DataValue* d = child->FindValue(schema::kData);
        const DataGroup* data = d ? d->Group() : nullptr;
        // Values become one-line maps {String: ...} or {DWord: n}; any other item is taken as a
        // subkey and recursed into.
        if (item == schema::kItemRegistryString)
            y << YAML::Flow << YAML::BeginMap << YAML::Key << "String" << YAML::Value
              << U(data ? Text(*data, "String") : "") << YAML::EndMap;
        else if (item == schema::kItemRegistryDword)
            y << YAML::Flow << YAML::BeginMap << YAML::Key << "DWord" << YAML::Value
              << (data ? data->GetValue("DWord").Word() : 0u) << YAML::EndMap;
        else
            RegistryKey(y, *child);
    }
    y << YAML::EndMap;
}

void Writer::StartMenuFolder(YAML::Emitter& y, const DataGroup& folder) {
    // An empty folder is written as null, the same way RegistryKey writes an empty key.
    if (folder.Children().empty()) {
        y << YAML::Null;
        return;
    }
    y << YAML::BeginMap;
    for (const auto& [name, child] : folder.Children()) {
        y << YAML::Key << U(name) << YAML::Value;
        if (child->GetValue(schema::kItem).Int() == schema::kItemShortcut) {
            const DataValue* d = child->FindValue(schema::kData);
            DataGroup empty;
            // A shortcut without a data group is written with empty texts and IconIndex 0, using
            // GetValue's default.
            const DataGroup& data = d && d->Group() ? *d->Group() : empty;
            y << YAML::BeginMap;
            for (const char* key : {"Target", "Params", "CurrentDir", "IconName"})
                y << YAML::Key << key << YAML::Value << U(Text(data, key));
            y << YAML::Key << "IconIndex" << YAML::Value << data.GetValue("IconIndex").Int() << YAML::EndMap;
        } else {
            StartMenuFolder(y, *child);
        }
    }
    y << YAML::EndMap;
}

// What the build put on the disc besides the program and the installer's
// payload: the package's other entries (for copy actions), the disc's own
// files and the volume label.
void Writer::Disc(YAML::Emitter& y) {
    std::vector<std::string> extra;
    if (package_.IsOpen())
        for (size_t i = 0; i < package_.Entries().size(); ++i) {
            const std::string& entry = package_.Entries()[i].name;
            // Entries that the installer payload already wrote are skipped. This depends on
            // payloadEntries_ being complete, which is why Installer runs first.
            if (payloadEntries_.count(core::ToLowerAscii(entry))) continue;
            std::unique_ptr<core::PackageStream> stream = package_.OpenEntry(i);
            std::vector<uint8_t> bytes(stream ? size_t(stream->GetSize()) : 0);
            if (!stream || stream->Read(bytes.data(), bytes.size()) != bytes.size()) {
                std::fprintf(stderr, "disctool: warning: %s: entry %s cannot be read; left out\n", packageName_.c_str(),
                             entry.c_str());
                continue;
            }
            std::string path = U(entry);
            // Package names use backslashes; for example, "Docs\readme.txt" becomes
            // package/Docs/readme.txt.
            std::replace(path.begin(), path.end(), '\\', '/');
            // Rejects names that could land outside package/, such as "\x" (which becomes "/x") or
            // "..\x".
            if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos) {
                std::fprintf(stderr, "disctool: warning: %s: entry %s has no name a folder can hold; left out\n",
                             packageName_.c_str(), entry.c_str());
                continue;
            }
            WriteBytes("package/" + path, bytes.data(), bytes.size());
            extra.push_back(path);
        }
    std::error_code ec;
    for (const std::string& f : from_.discFiles) {
        fs::create_directories((dir_ / "disc" / f).parent_path(), ec);
        // Copies the disc's own files, given by the caller, into disc/. Each failure clears ok_
        // and the remaining files are still copied.
        if (!fs::copy_file(from_.discFolder + "/" + f, dir_ / "disc" / f, fs::copy_options::overwrite_existing, ec))
            ok_ = false, Fail("%s: cannot be copied (%s)", (from_.discFolder + "/" + f).c_str(), ec.message().c_str());
    }
    // The Disc key is written only when one of its three parts has something in it.
    if (extra.empty() && from_.discFiles.empty() && !from_.label) return;
    y << YAML::Key << "Disc" << YAML::Value << YAML::BeginMap;
    if (!from_.discFiles.empty()) y << YAML::Key << "Folder" << YAML::Value << "disc";
    if (!extra.empty()) y << YAML::Key << "PackageFolder" << YAML::Value << "package";
    if (from_.label) y << YAML::Key << "Label" << YAML::Value << U(*from_.label);
    y << YAML::EndMap;
}

// Returns the install-target group inside the named installer group, or null when either level is
// missing.
const DataGroup* InstallRoot(const DataGroup& tree, const char* key) {
    const DataValue* v = tree.FindValue(key);
    return v && v->Group() ? v->Group()->FindGroup(schema::kInstallTarget) : nullptr;
}

void Writer::Installer(YAML::Emitter& y) {
    const DataGroup* files = InstallRoot(tree_, schema::kInstallerFiles);
    const DataGroup* registry = InstallRoot(tree_, schema::kInstallerRegistry);
    const DataGroup* startMenu = InstallRoot(tree_, schema::kInstallerStartMenu);
    // When no installer tree is present, the Installer key is left out altogether.
    if (!files && !registry && !startMenu) return;
    y << YAML::Key << "Installer" << YAML::Value << YAML::BeginMap;
    if (files && !files->Children().empty()) {
        // Only the first child, in the order that Children() gives, is written. Any other top
        // folders are dropped with a warning.
        const auto& [top, target] = *files->Children().begin();
        if (top != "[TargetFolder]" || files->Children().size() > 1)
            std::fprintf(stderr, "disctool: warning: the files tree has other top folders than [TargetFolder]; "
                                 "only [TargetFolder] is written\n");
        std::vector<std::string> discFiles;
        // Fills payloadEntries_ and lists the top-level files that the package lacks.
        Payload(*files->Children().begin()->second, "", &discFiles, true);
        y << YAML::Key << "Files" << YAML::Value << "payload";
        if (!discFiles.empty()) {
            y << YAML::Key << "DiscFiles" << YAML::Value << YAML::Flow << YAML::BeginSeq;
            for (const std::string& f : discFiles) y << f;
            y << YAML::EndSeq;
        }
    }
    if (registry && !registry->Children().empty()) {
        y << YAML::Key << "Registry" << YAML::Value;
        RegistryKey(y, *registry);
    }
    if (startMenu && !startMenu->Children().empty()) {
        y << YAML::Key << "StartMenu" << YAML::Value;
        StartMenuFolder(y, *startMenu);
    }
    y << YAML::EndMap;
}

bool Writer::Run() {
    std::error_code ec;
    // Only a failure to create the output folder stops the run before anything is written.
    fs::create_directories(dir_, ec);
    if (ec) return Fail("%s: cannot be created (%s)", dir_.string().c_str(), ec.message().c_str()), false;
    YAML::Emitter y;
    y << YAML::BeginMap;
    // Settings are written in RootSettings order, and settings missing from the tree are skipped.
    for (const SettingSpec& s : RootSettings()) {
        const DataValue* v = tree_.FindValue(s.name);
        if (!v) continue;
        if (s.kind == SettingSpec::Sound) {
            if (!v->Binary()) continue;
            // The only sound setting seen is named sounds/intro.wav; an identical controller sound
            // reuses the same file through Media.
            y << YAML::Key << s.name << YAML::Value << Sound("sounds/intro.wav", *v->Binary());
            continue;
        }
        y << YAML::Key << s.name << YAML::Value;
        if (s.kind == SettingSpec::Bool) {
            y << v->Bool();
        } else if (s.kind == SettingSpec::Int) {
            y << v->Int();
        } else if (s.kind == SettingSpec::LongText && std::string(v->Text()).find('\n') != std::string::npos) {
            // Long texts go to a file of their own, with plain line ends.
            std::string text = U(v->Text()), lf;
            // Dropping '\r' turns "a\r\nb" into "a\nb" in the file.
            for (char c : text)
                if (c != '\r') lf += c;
            WriteBytes("license.txt", reinterpret_cast<const uint8_t*>(lf.data()), lf.size());
            y << YAML::Flow << YAML::BeginMap << YAML::Key << "File" << YAML::Value << "license.txt" << YAML::EndMap;
        } else {
            y << (!std::strcmp(s.name, "DefaultLanguage") ? LanguageNameUtf8(tree_, v->Text()) : U(v->Text()));
        }
    }
    // Controllers must come before Languages (controllerRefs_), and Installer before Disc
    // (payloadEntries_).
    Controllers(y);
    Languages(y);
    Installer(y);
    Disc(y);
    y << YAML::EndMap;
    // If the emitter fails, nothing is written to project.yaml, although media files may already
    // have been written.
    if (!y.good()) return Fail("cannot write the source: %s", y.GetLastError().c_str()), false;
    std::string source = "# Project source written by disctool project decompile.\n" + std::string(y.c_str()) + "\n";
    WriteBytes("project.yaml", reinterpret_cast<const uint8_t*>(source.data()), source.size());
    // ok_ is false if any write, copy or picture encoding failed along the way.
    return ok_;
}

}  // namespace

// The Writer is a temporary, so the references it holds to tree and from only need to live for
// this call.
bool Decompile(const DataGroup& tree, const DecompileSource& from, const std::string& dir) {
    return Writer(tree, from, dir).Run();
}

}  // namespace disctool
