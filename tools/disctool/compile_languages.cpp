// The languages of a project: their code pages, texts (the standard ones
// filled in from the built-in languages), objects and backgrounds, and the
// check of the text keys the project's texts use.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <tuple>

#include "tools/disctool/ansi_text.h"
#include "tools/disctool/builtin_texts.h"
#include "tools/disctool/project_compiler.h"

namespace disctool::compiler {

// The code page a language's texts are stored in: the one it names
// (CodePage), else the one of its ID (a LANGID), else the one of the built-in
// language its name is, else 1252.
int Compiler::LanguageCodePage(const std::string& name, const YAML::Node& language, bool report) {
    if (!language.IsMap()) return kWesternCodePage;
    const YAML::Node given = language["CodePage"];
    if (given.IsDefined()) {
        int64_t cp = 0;
        bool number = false;
        try {
            number = given.IsScalar() && (cp = given.as<int64_t>(), true);
        } catch (const YAML::Exception&) {
        }
        if (number && IsKnownCodePage(int(cp))) return int(cp);
        if (report) {
            std::string known;
            for (int k : KnownCodePages()) known += (known.empty() ? "" : ", ") + std::to_string(k);
            Error(given, "'CodePage' must be one of the Windows code pages %s", known.c_str());
        }
        return kWesternCodePage;
    }
    // A key the language lacks reads as an invalid node, which must not be asked its kind.
    const YAML::Node id = language["ID"], display = language["Name"];
    std::vector<std::string> names = {name};
    if (display.IsDefined() && display.IsScalar()) names.push_back(display.Scalar());
    return DerivedCodePage(id.IsDefined() && id.IsScalar() ? id.Scalar() : "", names);
}

// A language named outside its own entry (DefaultLanguage, the language
// action and dependencies) is stored as that language stores its name.
bool Compiler::LanguageName(const YAML::Node& n, const char* key, std::string* out) {
    std::string utf8;
    if (!Scalar(n, key, &utf8)) return false;
    auto it = languageCodePages_.find(utf8);
    if (it == languageCodePages_.end() && !Utf8ToCodePage(utf8, kWesternCodePage, out)) {
        Error(n, "'%s' is not one of the Languages", utf8.c_str());
        return false;
    }
    const int saved = codePage_;
    codePage_ = it == languageCodePages_.end() ? kWesternCodePage : it->second;
    const bool ok = Ansi(n, utf8, key, out);
    codePage_ = saved;
    if (ok && out->find('[') != std::string::npos) usedTexts_.push_back({*out, At(n)});
    return ok;
}

void Compiler::Languages(const YAML::Node& n) {
    DataGroup* languages = out_->tree.AddChild(schema::kLanguages);
    DataGroup* objects = out_->tree.AddChild(schema::kObjects);
    if (!n.IsDefined()) return;
    if (!n.IsMap() || n.size() == 0) {
        Error(n, "'Languages' must map each language's name to its texts, background and objects");
        return;
    }
    struct Seen {
        std::string name;  // as stored
        std::string utf8;  // as the source writes it
        YAML::Node textsNode;
        std::set<std::string> keys;
        size_t objectCount;
        YAML::Node objectsNode;
        struct Place {
            int64_t x, y;
            std::string controller;
            Where where;
        };
        std::vector<Place> places;
    };
    std::vector<Seen> seen;
    std::map<std::string, std::string> names;  // as stored -> as written
    for (auto it = n.begin(); it != n.end(); ++it) {
        std::string lang;
        if (!it->first.IsScalar()) continue;
        const std::string utf8Name = it->first.Scalar();
        // The language's name, texts and keys in its code page; its objects
        // name controllers, which belong to the whole project.
        codePage_ = LanguageCodePage(utf8Name, it->second, true);
        language_ = utf8Name;
        languageNamesCodePage_ = it->second.IsMap() && (it->second["CodePage"].IsDefined() || it->second["ID"].IsDefined());
        struct Restore {
            Compiler* c;
            ~Restore() { c->codePage_ = kWesternCodePage, c->language_.clear(); }
        } restore{this};
        if (!Ansi(it->first, utf8Name, "language name", &lang)) continue;
        if (auto [at, inserted] = names.emplace(lang, utf8Name); !inserted) {
            // Given twice is reported by DuplicateKeys; two names in two code pages may meet in the same bytes.
            if (at->second != utf8Name)
                Error(it->first, "language '%s' is stored in code page %d as the same bytes as language '%s'",
                      utf8Name.c_str(), codePage_, at->second.c_str());
            continue;
        }
        Map m = ReadMap(it->second, ("language '" + it->first.Scalar() + "'").c_str(),
                        {"Name", "ID", "CodePage", "RightAligned", "Texts", "Background", "Objects"});
        DataGroup texts;
        std::string s;
        texts.SetValue("Name", TextValue(lang));
        if (m.Has("Name") && Text(m["Name"], "Name", &s)) texts.SetValue("Name", TextValue(s));
        if (m.Has("ID") && Text(m["ID"], "ID", &s)) texts.SetValue("ID", TextValue(s));
        // Read by runtimes that show each language in its own script; older ones take texts only.
        texts.SetValue("CodePage", IntValue(codePage_));
        bool rightAligned = rightAligned_;
        if (m.Has("RightAligned")) Bool(m["RightAligned"], "RightAligned", &rightAligned);
        texts.SetValue("RightAligned", BoolValue(rightAligned));
        Seen info{lang, utf8Name, m["Texts"], {}, 0, m["Objects"], {}};
        Map t = ReadMap(m["Texts"], "Texts", {});
        for (const auto& [key, nodes] : t.entries) {
            std::string k = key;
            if (k.size() > 2 && k.front() == '[' && k.back() == ']') k = k.substr(1, k.size() - 2);
            bool clash = false;
            for (const char* own : {"Name", "ID", "CodePage", "RightAligned"})
                if (core::EqualsNoCase(k, own)) {
                    Error(nodes.first, "text '%s' would clash with the language's own %s; set it one level up",
                          k.c_str(), own);
                    clash = true;
                }
            if (clash) continue;
            std::string ansiKey;
            if (!Ansi(nodes.first, k, "text key", &ansiKey)) continue;
            if (Text(nodes.second, key.c_str(), &s)) texts.SetValue(ansiKey, TextValue(s));
            info.keys.insert(ansiKey);  // when its text is wrong, that is the one message
        }
        // The standard texts this language lacks, in its own words where they are built in.
        std::vector<std::string> names = {utf8Name};
        if (m["Name"].IsScalar()) names.push_back(m["Name"].Scalar());
        const DataValue* id = texts.FindValue("ID");
        if (const BuiltinLanguage* builtin = FindBuiltinLanguage(id ? id->Text() : "", names)) {
            const std::vector<const char*>& keys = StandardTextKeys();
            const size_t menuKeys = std::size(schema::kMenuTextKeys);  // the rest belong to the installer
            for (size_t k = 0; k < keys.size() && (useInstaller_ || k < menuKeys); ++k) {
                std::string ansi;
                // A built-in text the language's code page cannot hold is left to check's list.
                if (info.keys.count(keys[k]) || !Utf8ToCodePage(builtin->texts[k], codePage_, &ansi)) continue;
                texts.SetValue(keys[k], TextValue(ansi));
                info.keys.insert(keys[k]);
            }
        }
        languages->SetValue(lang, GroupValue(texts));
        codePage_ = kWesternCodePage;
        language_.clear();

        // Objects and the background of this language.
        DataGroup objs;
        std::vector<uint8_t> background(size_t(width_) * height_ * 4, 0);
        if (m.Has("Background")) {
            disctool::Picture pic;
            if (Picture(m["Background"], "Background", &pic) && sizeKnown_) {
                if (int32_t(pic.width) != width_ || int32_t(pic.height) != height_) {
                    Error(m["Background"], "%s is %ux%u, the background must be %dx%d (Width x Height)",
                          m["Background"].Scalar().c_str(), pic.width, pic.height, width_, height_);
                } else {
                    Composite(pic, &background);
                    objs.SetValue("Background", DataValue(core::BinaryBuffer(background.data(), uint32_t(background.size()))));
                }
            }
        }
        const int errorsBefore = errors_;
        std::vector<YAML::Node> list = Numbered(m["Objects"], "Objects");
        if (errors_ != errorsBefore) {
        } else if (list.empty() && !m.Has("Objects")) Error(it->second, "language '%s' has no Objects: its menu would be empty", it->first.Scalar().c_str());
        else if (list.empty()) Error(m["Objects"], "language '%s' has no objects", it->first.Scalar().c_str());
        info.objectCount = list.size();
        for (size_t i = 0; i < list.size(); ++i) {
            Map o = ReadMap(list[i], "an object",
                            {"Controller", "XPos", "YPos", "Width", "Height", "ID", "Image1", "Image2", "Image3", "Image4"});
            DataGroup g;
            std::string ref;
            if (!o.Has("Controller")) {
                Error(list[i], "object %zu has no Controller", i + 1);
            } else if (Text(o["Controller"], "Controller", &ref)) {
                const ControllerRef* found = nullptr;
                for (const ControllerRef& c : controllers_)
                    if (c.name == ref || c.id == ref) found = &c;
                if (!found && !controllers_.empty())
                    Error(o["Controller"], "object %zu: no controller is named '%s'", i + 1, o["Controller"].Scalar().c_str());
                else g.SetValue("Controller", TextValue(found->id));
            }
            if (o.Has("ID") && Text(o["ID"], "ID", &s)) g.SetValue("ID", TextValue(s));
            int64_t v[4] = {0, 0, -1, -1};
            const char* const geometry[] = {"XPos", "YPos", "Width", "Height"};
            disctool::Picture images[4];
            bool loaded[4] = {};
            for (int k = 0; k < 4; ++k) {
                std::string key = "Image" + std::to_string(k + 1);
                if (o.Has(key)) loaded[k] = Picture(o[key], key.c_str(), &images[k]);
            }
            for (int k = 0; k < 4; ++k) {
                if (o.Has(geometry[k])) Int(o[geometry[k]], geometry[k], k < 2 ? 0 : 1, kMaxSide, &v[k]);
                else if (k < 2) Error(list[i], "object %zu has no %s", i + 1, geometry[k]);
                else if (loaded[0]) v[k] = k == 2 ? images[0].width : images[0].height;  // the size of its picture
                else if (o.Has("Image1")) continue;  // its picture is unreadable, which is said already
                else Error(list[i], "object %zu has no %s (and no Image1 to take it from)", i + 1, geometry[k]);
            }
            info.places.push_back({v[0], v[1], AnsiToUtf8(ref), At(list[i])});
            if (sizeKnown_ && v[2] > 0 && v[3] > 0 && (v[0] + v[2] > width_ || v[1] + v[3] > height_))
                Error(list[i], "object %zu (%lldx%lld at %lld,%lld) does not fit in the %dx%d menu", i + 1,
                      (long long)v[2], (long long)v[3], (long long)v[0], (long long)v[1], width_, height_);
            for (int k = 0; k < 4; ++k) g.SetValue(geometry[k], IntValue(v[k]));
            for (int k = 0; k < 4; ++k) {
                if (!loaded[k] || v[2] <= 0 || v[3] <= 0) continue;
                std::string key = "Image" + std::to_string(k + 1);
                if (int64_t(images[k].width) != v[2] || int64_t(images[k].height) != v[3]) {
                    Error(o[key], "%s is %ux%u, object %zu is %lldx%lld", o[key].Scalar().c_str(), images[k].width,
                          images[k].height, i + 1, (long long)v[2], (long long)v[3]);
                    continue;
                }
                // Transparent parts show the background the object sits on.
                std::vector<uint8_t> block(size_t(v[2]) * v[3] * 4, 0);
                if (sizeKnown_ && v[0] + v[2] <= width_ && v[1] + v[3] <= height_)
                    for (int64_t y = 0; y < v[3]; ++y)
                        std::memcpy(&block[size_t(y * v[2] * 4)], &background[size_t(((v[1] + y) * width_ + v[0]) * 4)],
                                    size_t(v[2] * 4));
                Composite(images[k], &block);
                g.SetValue(key, DataValue(core::BinaryBuffer(block.data(), uint32_t(block.size()))));
            }
            objs.SetValue(std::to_string(i + 1), GroupValue(g));
        }
        objects->SetValue(lang, GroupValue(objs));
        seen.push_back(std::move(info));
    }

    bool defaultFound = false;
    for (const Seen& s : seen) defaultFound |= s.name == defaultLanguage_;
    // The volume label shows the application's name as the default language says it.
    const std::string& label = out_->label;
    if (label.size() > 2 && label.front() == '[' && label.back() == ']')
        if (const DataValue* v = languages->FindValue(defaultLanguage_))
            if (const DataGroup* g = v->Group())
                if (const DataValue* t = g->FindValue(label.substr(1, label.size() - 2))) out_->label = t->Text();
    if (!defaultFound && !defaultLanguage_.empty() && !seen.empty())
        Error(defaultLanguageNode_, "DefaultLanguage '%s' is not one of the Languages", defaultLanguageNode_.Scalar().c_str());
    for (const auto& [name, where] : languageChecks_) {
        bool known = name.empty() || name[0] == '[' || seen.empty();  // a text key: translated when the action runs
        for (const Seen& s : seen) known |= s.name == name;
        if (!known) Error(where, "'%s' is not one of the Languages", where.Scalar().c_str());
    }
    for (const Seen& s : seen) definedKeys_.insert(s.keys.begin(), s.keys.end());
    // A language switch resizes the objects but leaves them where the language
    // the menu started in put them: positions must agree to look as designed.
    const Seen* first = seen.empty() ? nullptr : &seen[0];
    for (const Seen& s : seen)
        if (s.name == defaultLanguage_) first = &s;
    for (const Seen& s : seen) {
        if (&s == first || s.places.size() != first->places.size()) continue;
        std::string names;
        Where where{};
        size_t count = 0;
        for (size_t i = 0; i < s.places.size(); ++i) {
            const auto &a = first->places[i], &b = s.places[i];
            if (a.x == b.x && a.y == b.y) continue;
            if (!count++) where = b.where;
            names += (names.empty() ? "" : ", ") + std::to_string(i + 1) + " (" + b.controller + " at " +
                     std::to_string(b.x) + "," + std::to_string(b.y) + ", not " + std::to_string(a.x) + "," +
                     std::to_string(a.y) + ")";
        }
        if (count)
            WarnAt(where, "language '%s' places object%s %s elsewhere than '%s': after a language switch the menu "
                          "keeps the places of the language it started in",
                   s.utf8.c_str(), count > 1 ? "s" : "", names.c_str(), first->utf8.c_str());
    }
    const std::vector<const char*>& standard = StandardTextKeys();
    for (const Seen& s : seen) {
        if (s.objectCount != seen[0].objectCount && s.objectCount)
            Error(s.objectsNode, "language '%s' has %zu objects, '%s' has %zu: every language shows the same entries",
                  s.utf8.c_str(), s.objectCount, seen[0].utf8.c_str(), seen[0].objectCount);
        // The project's own texts, once each; the standard ones are listed below.
        std::set<std::string> told;
        for (const Seen& other : seen)
            for (const std::string& key : other.keys)
                if (!s.keys.count(key) && told.insert(key).second &&
                    std::find_if(standard.begin(), standard.end(), [&](const char* k) { return key == k; }) == standard.end())
                    Warn(s.textsNode.IsDefined() ? s.textsNode : n, "language '%s' lacks the text %s that '%s' has",
                         s.utf8.c_str(), AnsiToUtf8(key).c_str(), other.utf8.c_str());
        std::vector<std::string> lacking;
        for (const char* k : schema::kMenuTextKeys)
            if (!s.keys.count(k)) lacking.push_back(k);
        if (useInstaller_)
            for (const char* k : schema::kInstallerTextKeys)
                if (!s.keys.count(k)) lacking.push_back(k);
        if (!lacking.empty()) {
            std::string list;
            for (size_t k = 0; k < lacking.size(); ++k) list += (k ? ", " : "") + lacking[k];
            Warn(s.textsNode.IsDefined() ? s.textsNode : n, "language '%s' lacks %zu texts the runtime shows: %s",
                 s.utf8.c_str(), lacking.size(), list.c_str());
        }
    }
}

namespace {

// Texts the runtime fills in itself, whatever the languages say.
const char* const kPlaceholders[] = {"ApplicationName", "AltApplicationName", "ApplicationID", "TargetFolder",
                                     "StartMenu",       "CurrentLanguage",    "LaunchFolder",  "Name",
                                     "ID"};

bool IsKeyName(const std::string& k) {
    if (k.empty()) return false;
    for (char c : k)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}


}  // namespace

// "[KEY]" left in a text shows on screen as it is: every key a text uses must
// be one that some language defines (a key that only some languages define is
// reported with the languages).
void Compiler::CheckTextKeys() {
    std::set<std::tuple<int, int, std::string>> reported;
    for (const UsedText& u : usedTexts_) {
        for (size_t open = u.text.find('['); open != std::string::npos; open = u.text.find('[', open + 1)) {
            const size_t close = u.text.find_first_of("[]", open + 1);
            if (close == std::string::npos || u.text[close] != ']') continue;
            const std::string key = u.text.substr(open + 1, close - open - 1);
            if (!IsKeyName(key) || definedKeys_.count(key)) continue;
            bool placeholder = false;
            std::string hint;
            for (const char* p : kPlaceholders) {
                placeholder |= key == p;
                if (core::EqualsNoCase(key, p)) hint = std::string(" (keys are case-sensitive: did you mean [") + p + "]?)";
            }
            if (placeholder) continue;
            for (const std::string& k : definedKeys_)
                if (core::EqualsNoCase(key, k)) hint = " (keys are case-sensitive: did you mean [" + AnsiToUtf8(k) + "]?)";
            // Keys are written in capitals; "[1]" or "[x86]" are more likely meant as they are.
            const bool looksLikeKey = (std::isupper(static_cast<unsigned char>(key[0])) || key[0] == '_') &&
                                      key.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
            if ((!looksLikeKey && hint.empty()) || !reported.insert({u.where.line, u.where.column, key}).second) continue;
            ErrorAt(u.where, "[%s] is no text of any language: it would show as it is%s", key.c_str(), hint.c_str());
        }
    }
}

}  // namespace disctool::compiler
