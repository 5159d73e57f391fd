// The uninstall script Setup.exe hands over: the delete operations ("ToDo"),
// the current language's texts with the application's name, ID and folder
// ("Lang"), the layout flag ("RightAligned") and the installed Setup.uni's
// exact bytes ("Log"), whose lines and file stamps are the ones used once
// they match the digest the install stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/data_group.h"
#include "core/text_passes.h"
#include "wizard/wizard_frame.h"

namespace uninstaller {

struct Script {
    std::vector<std::string> todo;
    std::vector<std::string> stamps;  // "path|size|time" of the files the install copied
    core::DataGroup texts;
    bool rightAligned = false;
    std::string applicationName, applicationId, targetFolder;
    std::string logPath;     // the installed Setup.uni, for messages
    bool hasLog = false;     // the script carries the log's bytes
    std::string digestRoot;  // the hive the log's digest is stored in; empty when none is
};

enum class ScriptStatus { kOk, kMissing, kDamaged, kEmpty, kForged };

// Reads and checks the script. Anything but a tree with a "ToDo" list of
// texts is damaged; nothing of a damaged script is used. An empty list is
// refused too: removing nothing must not be reported as a removal. With a
// digest stored for the application, the script must carry the log and the
// log must match it (else kForged); the lines then come from the log.
ScriptStatus LoadScript(const std::string& path, Script* script);

// The message shown for a script that cannot be used, in English: a script
// that cannot be read has no language texts.
std::string BadScriptMessage(ScriptStatus status, const std::string& path, const Script& script);

// The wizard's host: the script's texts as the only language.
class ScriptHost : public wizard::WizardHost {
public:
    explicit ScriptHost(const Script& script);
    HWND Window() const override { return nullptr; }
    std::string Expand(std::string_view text, const core::WizardFolders* folders) const override;
    wizard::WizardSettings Settings() const override;
    // The code page of the texts (the "CodePage" Setup.exe's language carried
    // in "Lang"; 0, the system's ANSI code page, from an older Setup.exe).
    unsigned CodePage() const { return core::LanguageCodePage(script_.texts); }

private:
    static constexpr const char* kLanguage = "Uninstall";
    const Script& script_;
    core::LanguageTable languages_;
    std::string programFolder_;
};

}  // namespace uninstaller
