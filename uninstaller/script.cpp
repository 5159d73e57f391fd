#include "uninstaller/script.h"

#include <windows.h>

#include <optional>

#include "core/file_path.h"
#include "core/sha256.h"
#include "core/text.h"
#include "installer/uninstall_log.h"
#include "installer/uninstall_script.h"
#include "ui/code_page.h"

namespace uninstaller {

namespace {

// Empty when the value is missing or not text, so absent keys read as empty strings.
std::string TextOf(const core::DataGroup& group, const char* name) {
    const core::DataValue* value = group.FindValue(name);
    return value && value->TextObject() ? *value->TextObject() : std::string();
}

}  // namespace

ScriptStatus LoadScript(const std::string& path, Script* script) {
    *script = Script();
    if (path.empty() || ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return ScriptStatus::kMissing;
    core::BinaryBuffer bytes;
    if (!bytes.LoadFromFile(path.c_str())) return ScriptStatus::kDamaged;
    installer::ScriptContents contents;
    switch (installer::ReadScriptBytes(
        std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()), &contents)) {
    case installer::ContentsStatus::kOk: break;
    case installer::ContentsStatus::kEmpty: return ScriptStatus::kEmpty;
    case installer::ContentsStatus::kDamaged: return ScriptStatus::kDamaged;
    }
    script->texts = contents.texts;
    script->rightAligned = contents.rightAligned;
    script->applicationName = TextOf(script->texts, "ApplicationName");
    script->applicationId = TextOf(script->texts, "ApplicationID");
    script->targetFolder = TextOf(script->texts, "TargetFolder");
    script->logPath = script->targetFolder + (script->targetFolder.empty() || script->targetFolder.back() != '\\'
                                                  ? "\\Setup.uni"
                                                  : "Setup.uni");
    script->hasLog = contents.hasLog;
    // Setup.exe checked the log already; this program checks it again, as a
    // script in the temporary folder may have been written by anybody. With
    // no digest stored (an install made before digests) the log, or the
    // script's own lines, are taken as they are: the path rules still keep
    // each line from naming the system's folders.
    if (!script->applicationId.empty())
        if (std::optional<installer::StoredDigest> stored = installer::FindLogDigest(script->applicationId)) {
            // Once a digest exists, a missing log and a mismatch are both refused; the hex
            // comparison ignores case.
            if (!contents.hasLog ||
                !core::EqualsNoCase(core::Sha256Hex(contents.log.data(), contents.log.size()), stored->digest))
                return ScriptStatus::kForged;
            script->digestRoot = stored->rootName;
        }
    if (!contents.hasLog) {
        script->todo = contents.todo;
        return ScriptStatus::kOk;
    }
    installer::LogContents log;
    // The log's bytes are parsed only here, so a damaged or empty log gives the same status as a
    // damaged or empty script.
    switch (installer::ReadLogBytes(contents.log, &log)) {
    case installer::ContentsStatus::kOk: break;
    case installer::ContentsStatus::kEmpty: return ScriptStatus::kEmpty;
    case installer::ContentsStatus::kDamaged: return ScriptStatus::kDamaged;
    }
    script->todo = log.todo;
    script->stamps = log.stamps;
    return ScriptStatus::kOk;
}

std::string BadScriptMessage(ScriptStatus status, const std::string& path, const Script& script) {
    std::string name = path.empty() ? std::string("(none given)") : "\"" + path + "\"";
    if (status == ScriptStatus::kMissing)
        return "The uninstall script " + name + " could not be found.\n\nNothing has been removed.";
    if (status == ScriptStatus::kEmpty)
        return "The uninstall script " + name + " lists nothing to remove.\n\nNothing has been removed.";
    if (status == ScriptStatus::kForged) {
        // Expanded through a temporary ScriptHost, as in the main flow, so references in the
        // stored name resolve against the script's texts.
        const std::string application = ScriptHost(script).Expand(script.applicationName, nullptr);
        if (!script.hasLog)
            return "The uninstall script " + name + " does not carry the uninstall log " + script.logPath + ", so " +
                   application + " cannot be removed safely.\n\nNothing has been removed.";
        return "The uninstall log " + script.logPath + " has been changed since the installation, so " + application +
               " cannot be removed safely.\n\nNothing has been removed.";
    }
    return "The uninstall script " + name + " is damaged and cannot be used.\n\nNothing has been removed.";
}

// Holds a reference to script, which must outlive the host; programFolder_ is resolved once here
// for every Expand.
ScriptHost::ScriptHost(const Script& script) : script_(script) {
    languages_[kLanguage] = script.texts;
    core::FilePath folder;
    folder.SetSpecialFolder(core::kFolderProgram);
    programFolder_ = folder.FullPath();
}

std::string ScriptHost::Expand(std::string_view text, const core::WizardFolders* folders) const {
    core::TextSources sources;
    sources.languages = &languages_;
    sources.currentLanguage = kLanguage;
    sources.launchFolder = programFolder_;
    sources.applicationName = script_.applicationName;
    // Both names get the script's ApplicationName, the only one it carries.
    sources.altApplicationName = script_.applicationName;
    sources.applicationId = script_.applicationId;
    // The passes ask the system which bytes lead a double-byte character.
    sources.leadByte = ui::SystemLeadByte;
    return core::ExpandText(text, sources, folders);
}

wizard::WizardSettings ScriptHost::Settings() const {
    wizard::WizardSettings settings;
    settings.rightAligned = script_.rightAligned;
    settings.codePage = CodePage();
    return settings;
}

}  // namespace uninstaller
