// disctool project preview: the menu of each language drawn as the runtime
// draws it in a given state (installed or not, rights, the language it
// switched from), at rest and with every object hot.
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "tools/disctool/code_page.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/png_io.h"
#include "tools/disctool/project.h"

namespace fs = std::filesystem;

namespace disctool {

// Gives each language key found in the Languages or Objects table a file-name stem, built from the
// language's UTF-8 display name and unique across all languages; WritePreview joins these stems
// into the PNG names.
std::map<std::string, std::string> PreviewFileNames(const core::DataGroup& tree) {
    std::map<std::string, std::string> names;
    std::set<std::string> taken;
    std::set<std::string> languages;
    // The keys of both tables are merged, so a language listed in only one of them still gets a
    // name.
    for (const char* table : {"Languages", "Objects"})
        if (const core::DataGroup* g = tree.FindGroup(table))
            for (const auto& [language, value] : g->Values()) languages.insert(language);
    for (const std::string& language : languages) {
        std::string name;
        for (char c : LanguageNameUtf8(tree, language))
            name += (std::isalnum((unsigned char)c) || c == '-' || c == '_') ? c : '_';
        if (name.empty()) name = "language";
        // Names in other scripts become strings of "_" that may meet.
        const std::string base = name;
        // The set visits the keys in sorted order, so the suffixes are stable. Three names that
        // all reduce to "__" become "__", "__-2" and "__-3".
        for (int k = 2; !taken.insert(name).second; ++k) name = base + "-" + std::to_string(k);
        names[language] = name;
    }
    return names;
}

namespace {

// Whether a controller's dependencies hold in the given state, as the
// runtime tests them: in list order, stopping at the first that fails.
bool Available(const core::DataGroup& controller, const PreviewState& state, const std::string& language) {
    // A controller with no dependency list, or with one that is not a list, counts as available.
    const core::DataValue* deps = controller.FindValue(schema::kDependencies);
    if (!deps || !deps->GetList()) return true;
    bool result = true;
    for (const core::DataValue& d : *deps->GetList()) {
        // Entries that are not groups are skipped and leave the result as it was.
        if (!d.Group()) continue;
        const core::DataGroup& r = *d.Group();
        using namespace core::schema;
        const int type = r.GetValue(kType).Int();
        if (type < 0 || type >= kDependencyTypeCount) continue;  // unknown types leave the result as it is
        switch (type) {
        case kDependRegistryValue: case kDependNoRegistryValue:
            // Each paired case gives true when the state matches the positive type and false for
            // its negation. With registryExists false, kDependRegistryValue gives false and
            // kDependNoRegistryValue gives true.
            result = state.registryExists == (type == kDependRegistryValue);
            break;
        case kDependDirectX: case kDependOlderDirectX:
            // Example: a directxVersion of 9 against a Version of 10 compares false, so
            // kDependDirectX fails and kDependOlderDirectX passes.
            result = (state.directxVersion >= r.GetValue("Version").Int()) == (type == kDependDirectX);
            break;
        case kDependFile: case kDependNoFile: result = state.fileExists == (type == kDependFile); break;
        case kDependExitCode: result = state.programReturns; break;
        case kDependLanguage: case kDependOtherLanguage:
            result = (language == r.GetValue("Language").Text()) == (type == kDependLanguage);
            break;
        case kDependInstalled: case kDependNotInstalled: result = state.installed == (type == kDependInstalled); break;
        case kDependAdminRights: result = state.admin; break;
        }
        // Stopping here keeps a later passing entry from overwriting an earlier failure.
        if (!result) break;
    }
    return result;
}

}  // namespace

bool WritePreview(const core::DataGroup& tree, const std::string& dir, const PreviewState& state,
                  std::vector<std::string>* written) {
    const int32_t width = tree.GetValue("Width").Int(), height = tree.GetValue("Height").Int();
    const core::DataGroup* objects = tree.FindGroup(schema::kObjects);
    // The 8192 cap bounds the canvas at 8192 × 8192 × 4 bytes (256 MiB) and keeps the size
    // products below in range.
    if (width < 1 || height < 1 || width > 8192 || height > 8192 || !objects)
        return Fail("the project has no menu to preview (Width, Height or Objects missing)"), false;
    const core::DataGroup* from = nullptr;
    std::string fromName;  // as the tree stores it
    // With --after-switch, the language is found by its UTF-8 display name. If several keys share
    // that name, the last one in the table is taken.
    if (!state.afterSwitch.empty()) {
        for (const auto& [language, value] : objects->Values())
            if (value.Group() && LanguageNameUtf8(tree, language) == state.afterSwitch) from = value.Group(), fromName = language;
        if (!from) return Fail("--after-switch %s: no such language", state.afterSwitch.c_str()), false;
    }
    // Objects refer to controllers through their "Controller" text. If an ID repeats, the last
    // controller with it is kept.
    std::map<std::string, const core::DataGroup*> controllers;  // by ID
    if (const core::DataGroup* c = tree.FindGroup(schema::kControllers))
        for (const auto& [number, value] : c->Values())
            if (value.Group()) controllers[value.Group()->GetValue("ID").Text()] = value.Group();
    std::map<std::string, std::string> fileNames = PreviewFileNames(tree);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Fail("%s: cannot be created (%s)", dir.c_str(), ec.message().c_str()), false;

    for (const auto& [language, value] : objects->Values()) {
        const core::DataGroup* group = value.Group();
        // The language switched from is not drawn against itself.
        if (!group || (from && language == fromName)) continue;
        // Each language yields two pictures: hot 0 with every object at rest, and hot 1 with every
        // available object showing Image2.
        for (int hot = 0; hot < 2; ++hot) {
            std::vector<uint8_t> canvas(size_t(width) * height * 4, 128);  // no background paints grey
            const core::DataValue* background = group->FindValue("Background");
            if (background && background->Binary())
                std::memcpy(canvas.data(), background->Binary()->Data(), std::min<size_t>(canvas.size(), background->Binary()->Size()));
            // Objects are numbered "1", "2" and so on. Drawing stops at the first number that is
            // missing or not a group, so objects after a gap are not drawn.
            for (int i = 1;; ++i) {
                const core::DataValue* entry = group->FindValue(std::to_string(i));
                if (!entry || !entry->Group()) break;
                const core::DataGroup& o = *entry->Group();
                auto c = controllers.find(o.GetValue("Controller").Text());
                // An object whose controller ID matches no controller counts as available.
                const bool available = c == controllers.end() || Available(*c->second, state, language);
                // An unavailable object is left out only when its controller is marked Invisible;
                // otherwise it is drawn with its disabled picture.
                if (!available && c != controllers.end() && c->second->GetValue("Invisible").Bool()) continue;
                // A language switch resizes the objects but keeps them where they were.
                const core::DataGroup* placed = &o;
                if (from)
                    if (const core::DataValue* p = from->FindValue(std::to_string(i)); p && p->Group()) placed = p->Group();
                const int32_t x = placed->GetValue("XPos").Int(), y = placed->GetValue("YPos").Int();
                const int32_t w = o.GetValue("Width").Int(), h = o.GetValue("Height").Int();
                // Disabled shows Image4 whatever the cursor does; an absent picture draws grey.
                const core::DataValue* image = o.FindValue(!available ? "Image4" : hot ? "Image2" : "Image1");
                const core::BinaryBuffer* bytes = image ? image->Binary() : nullptr;
                for (int32_t row = 0; row < h; ++row)
                    for (int32_t col = 0; col < w; ++col) {
                        const int32_t cx = x + col, cy = y + row;
                        // Pixels outside the canvas are clipped one by one, so an object may lie
                        // partly off the menu.
                        if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
                        uint8_t* px = &canvas[(size_t(cy) * width + cx) * 4];
                        // The picture is read as rows of w pixels, 4 bytes each. For example, w
                        // 10, row 2, col 3 gives offset (2*10+3)*4 = 92. Pixels past the end of a
                        // short picture draw grey.
                        const size_t at = (size_t(row) * w + col) * 4;
                        if (bytes && at + 4 <= bytes->Size()) std::memcpy(px, bytes->Data() + at, 4);
                        else std::memset(px, 128, 4);
                    }
            }
            std::string name = fileNames[language];
            if (from) name += "-after-" + fileNames[fromName];
            // Example names: "English.png" and "English-hot.png", or with a switch
            // "English-after-Deutsch-hot.png".
            std::string path = (fs::path(dir) / (name + (hot ? "-hot.png" : ".png"))).string();
            std::string why;
            if (!WritePng(path, uint32_t(width), uint32_t(height), canvas.data(), &why))
                return Fail("%s: %s", path.c_str(), why.c_str()), false;
            written->push_back(path);
        }
    }
    return true;
}

}  // namespace disctool
