// The settings of a project source and the controller IDs made from names
// (the types, keys and texts the runtime shares are in core/schema.h).
#include <cstring>

#include "core/guid.h"
#include "tools/disctool/project.h"

namespace disctool {

const std::vector<SettingSpec>& RootSettings() {
    using S = SettingSpec;
    static const std::vector<SettingSpec> table = {
        {"ApplicationName", S::Text, true},     {"AltApplicationName", S::Text, false},
        {"ApplicationID", S::Text, true},       {"WizardVer", S::Text, false},
        {"DefaultLanguage", S::Text, true},     {"Width", S::Int, true},
        {"Height", S::Int, true},               {"RuntimeCaption", S::Bool, false},
        {"RuntimeBorder", S::Bool, false},      {"RuntimeShowLangDlgAtAll", S::Bool, false},
        {"RuntimeShowLangDlg", S::Bool, false}, {"UseInstaller", S::Bool, false},
        {"UseInstallerStartMenu", S::Bool, false}, {"RightAligned", S::Bool, false},
        {"TestMode", S::Bool, false},           {"PlayIntroSound", S::Bool, false},
        {"LoopIntroSound", S::Bool, false},     {"IntroSound", S::Sound, false},
        {"ShowLicense", S::Bool, false},        {"License", S::LongText, false},
        {"ShowRegistration", S::Bool, false},   {"InstallScope", S::Text, false},
        // Written into Setup.exe's manifest and version resource, not read
        // by the runtime.
        {"ExecutionLevel", S::Text, false}, {"Publisher", S::Text, false},
        {"Version", S::Text, false},        {"Description", S::Text, false},
        {"Copyright", S::Text, false},
    };
    return table;
}

// A name-based GUID: two 64-bit FNV-1a hashes of the name (with different
// starting values), stamped as version 5, variant 1.
std::string ControllerIdFromName(const std::string& name) {
    uint8_t bytes[16];
    const uint64_t seeds[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (int half = 0; half < 2; ++half) {
        uint64_t h = seeds[half];
        for (unsigned char c : "disc controller:" + name) h = (h ^ c) * 0x100000001b3ull;
        for (int k = 0; k < 8; ++k) bytes[half * 8 + k] = uint8_t(h >> (8 * k));
    }
    bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x50);  // Data3's high byte: version 5
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    return core::CQmGUID(bytes).ToString();
}

}  // namespace disctool
