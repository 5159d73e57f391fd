// The vocabulary of the project tree, shared by the runtime that reads it and
// disctool that writes it (so this header builds for the host too): the type
// codes of actions and dependencies with their names and record keys, the
// kinds of installer tree nodes, the tree's key names and the standard texts.
// Codes and key names are stored in every disc built: they never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace core::schema {

// --- actions and dependencies ------------------------------------------------

// "Type" of an action record.
enum ActionType : int32_t {
    kActionLaunch = 0,
    kActionDelete = 1,
    kActionOpen = 2,
    kActionRegistryWrite = 3,
    kActionRegistryDelete = 4,
    kActionDirectX = 5,
    kActionLanguage = 6,
    kActionExit = 7,
    kActionInstall = 8,
    kActionUninstall = 9,
    kActionCopy = 10,
    kActionInfo = 11,
    kActionAdminRights = 12,
};
inline constexpr int32_t kActionTypeCount = 13;

// "Type" of a dependency record.
enum DependencyType : int32_t {
    kDependRegistryValue = 0,
    kDependNoRegistryValue = 1,
    kDependDirectX = 2,
    kDependOlderDirectX = 3,
    kDependFile = 4,
    kDependNoFile = 5,
    kDependExitCode = 6,
    kDependLanguage = 7,
    kDependOtherLanguage = 8,
    kDependInstalled = 9,
    kDependNotInstalled = 10,
    kDependAdminRights = 11,
};
inline constexpr int32_t kDependencyTypeCount = 12;

// How a record key's value is written in a project source; the tree stores
// Text as text, Color as a COLORREF and the rest as numbers (Root: 0 classes
// root, 1 current user, 2 local machine; RegType: 0 DWORD, 1 string).
enum class KeyKind { Text, Bool, Int, Root, RegType, Color };

struct RecordKey {
    const char* name;
    KeyKind kind;
};

// A type code, the name a project source gives it, and the keys its record may hold.
struct RecordType {
    int32_t code;
    const char* name;
    std::span<const RecordKey> keys;
};

// A table of types, actions' or dependencies'.
using TypeTable = std::span<const RecordType>;

namespace keys {
using K = KeyKind;
inline constexpr RecordKey kLaunch[] = {
    {"Directory", K::Text}, {"Filename", K::Text},      {"Parameters", K::Text}, {"Wait", K::Bool},
    {"Minimize", K::Bool},  {"UseReturncode", K::Bool}, {"ReturnCode", K::Int},  {"WaitForAtom", K::Bool},
    {"AtomName", K::Text},  {"Exit", K::Bool}};
inline constexpr RecordKey kFilename[] = {{"Filename", K::Text}};
inline constexpr RecordKey kUrl[] = {{"URL", K::Text}};
inline constexpr RecordKey kRegistryValue[] = {{"Root", K::Root}, {"Key", K::Text}, {"Name", K::Text}};
inline constexpr RecordKey kRegistryWrite[] = {
    {"Root", K::Root}, {"Key", K::Text}, {"Name", K::Text}, {"RegType", K::RegType}, {"Value", K::Text}};
inline constexpr RecordKey kDirectX[] = {{"Folder", K::Text}, {"Prompt", K::Text}};
inline constexpr RecordKey kLanguage[] = {{"Language", K::Text}};
inline constexpr RecordKey kCopy[] = {{"Source", K::Text}, {"Target", K::Text}};
inline constexpr RecordKey kInfo[] = {
    {"Title", K::Text}, {"Text", K::Text}, {"TextColor", K::Color}, {"BackColor", K::Color}};
inline constexpr RecordKey kVersion[] = {{"Version", K::Int}};
// The exit-code test starts its program the way a launch does.
inline constexpr RecordKey kExitCode[] = {
    {"Directory", K::Text}, {"Filename", K::Text}, {"Parameters", K::Text}, {"ReturnCode", K::Int}};
}  // namespace keys

// Indexed by code.
inline constexpr RecordType kActionTypes[] = {
    {kActionLaunch, "launch", keys::kLaunch},
    {kActionDelete, "delete", keys::kFilename},
    {kActionOpen, "open", keys::kUrl},
    {kActionRegistryWrite, "registry-write", keys::kRegistryWrite},
    {kActionRegistryDelete, "registry-delete", keys::kRegistryValue},
    {kActionDirectX, "directx", keys::kDirectX},
    {kActionLanguage, "language", keys::kLanguage},
    {kActionExit, "exit", {}},
    {kActionInstall, "install", {}},
    {kActionUninstall, "uninstall", {}},
    {kActionCopy, "copy", keys::kCopy},
    {kActionInfo, "info", keys::kInfo},
    {kActionAdminRights, "require-admin", {}},
};

inline constexpr RecordType kDependencyTypes[] = {
    {kDependRegistryValue, "registry-exists", keys::kRegistryValue},
    {kDependNoRegistryValue, "registry-missing", keys::kRegistryValue},
    {kDependDirectX, "directx-at-least", keys::kVersion},
    {kDependOlderDirectX, "directx-below", keys::kVersion},
    {kDependFile, "file-exists", keys::kFilename},
    {kDependNoFile, "file-missing", keys::kFilename},
    {kDependExitCode, "program-returns", keys::kExitCode},
    {kDependLanguage, "language-is", keys::kLanguage},
    {kDependOtherLanguage, "language-is-not", keys::kLanguage},
    {kDependInstalled, "installed", {}},
    {kDependNotInstalled, "not-installed", {}},
    {kDependAdminRights, "admin", {}},
};

constexpr bool IndexedByCode(TypeTable table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].code != int32_t(i)) return false;
    return true;
}
static_assert(std::size(kActionTypes) == kActionTypeCount && IndexedByCode(kActionTypes));
static_assert(std::size(kDependencyTypes) == kDependencyTypeCount && IndexedByCode(kDependencyTypes));

// The entry of a code; null for a code outside the table.
constexpr const RecordType* FindType(TypeTable table, int32_t code) {
    return code >= 0 && size_t(code) < table.size() ? &table[size_t(code)] : nullptr;
}

// --- installer trees -----------------------------------------------------------

// The kinds of installer tree nodes (key "item").
enum NodeKind : int32_t {
    kItemFilesRoot = 0,
    kItemFolder = 1,
    kItemFile = 2,
    kItemRegistryRoot = 3,
    kItemRegistryKey = 4,
    kItemRegistryString = 5,
    kItemRegistryDword = 6,
    kItemStartMenuRoot = 7,
    kItemStartMenuFolder = 8,
    kItemShortcut = 9,
};

// --- key names of the project tree ---------------------------------------------

inline constexpr char kControllers[] = "Controllers";  // numbered "1", "2", ... from 1
inline constexpr char kLanguages[] = "Languages";      // each language's texts, by its name
inline constexpr char kObjects[] = "Objects";          // each language's objects and background
inline constexpr char kActions[] = "Actions";          // of a controller: a list of records
inline constexpr char kDependencies[] = "Dependencies";
inline constexpr char kType[] = "Type";  // of an action or dependency record

// The three installer trees: each a group holding one root node, the kInstallTarget group.
inline constexpr char kInstallerFiles[] = "InstallerFilesFolders";
inline constexpr char kInstallerRegistry[] = "InstallerRegistry";
inline constexpr char kInstallerStartMenu[] = "InstallerStartMenu";
inline constexpr char kInstallTarget[] = "Install Target";
// Every node holds its kind and flags; files, registry values and shortcuts their data group.
inline constexpr char kItem[] = "item";
inline constexpr char kFlags[] = "flags";
inline constexpr char kData[] = "data";

// --- standard texts --------------------------------------------------------------

// A standard text: the key a language's texts hold it under, and the
// reference "[KEY]" the runtime expands to look it up.
template <size_t N>
struct TextKey {
    char key[N];
    char ref[N + 2];
    constexpr TextKey(const char (&name)[N]) : key{}, ref{} {
        ref[0] = '[';
        for (size_t i = 0; i + 1 < N; ++i) key[i] = ref[i + 1] = name[i];
        ref[N] = ']';
    }
};

namespace text {
inline constexpr TextKey kAutorunError{"AUTORUN_ERROR"};
inline constexpr TextKey kAutorunErrorAdminrights{"AUTORUN_ERROR_ADMINRIGHTS"};
inline constexpr TextKey kAutorunErrorStartingFile{"AUTORUN_ERROR_STARTING_FILE"};
inline constexpr TextKey kAutorunLanguageSelect{"AUTORUN_LANGUAGE_SELECT"};
inline constexpr TextKey kAutorunLanguageOk{"AUTORUN_LANGUAGE_OK"};
inline constexpr TextKey kAutorunLanguageCancel{"AUTORUN_LANGUAGE_CANCEL"};
inline constexpr TextKey kInstallGeneralBackbutton{"INSTALL_GENERAL_BACKBUTTON"};
inline constexpr TextKey kInstallGeneralNextbutton{"INSTALL_GENERAL_NEXTBUTTON"};
inline constexpr TextKey kInstallGeneralCancelbutton{"INSTALL_GENERAL_CANCELBUTTON"};
inline constexpr TextKey kInstallGeneralClosebutton{"INSTALL_GENERAL_CLOSEBUTTON"};
inline constexpr TextKey kInstallGeneralOkbutton{"INSTALL_GENERAL_OKBUTTON"};
inline constexpr TextKey kInstallGeneralYesbutton{"INSTALL_GENERAL_YESBUTTON"};
inline constexpr TextKey kInstallGeneralNobutton{"INSTALL_GENERAL_NOBUTTON"};
inline constexpr TextKey kInstallGeneralAbortinstall{"INSTALL_GENERAL_ABORTINSTALL"};
inline constexpr TextKey kInstallGeneralAbortuninstall{"INSTALL_GENERAL_ABORTUNINSTALL"};
inline constexpr TextKey kInstallGeneralUninstallWarning{"INSTALL_GENERAL_UNINSTALL_WARNING"};
inline constexpr TextKey kInstallGeneralErrorcreatefolder{"INSTALL_GENERAL_ERRORCREATEFOLDER"};
inline constexpr TextKey kInstallGeneralErrorcreatefile{"INSTALL_GENERAL_ERRORCREATEFILE"};
inline constexpr TextKey kInstallGeneralErroropenfile{"INSTALL_GENERAL_ERROROPENFILE"};
inline constexpr TextKey kInstallGeneralErrorcreateregistry{"INSTALL_GENERAL_ERRORCREATEREGISTRY"};
inline constexpr TextKey kInstallWelcomeTitle{"INSTALL_WELCOME_TITLE"};
inline constexpr TextKey kInstallWelcomeMessage{"INSTALL_WELCOME_MESSAGE"};
inline constexpr TextKey kInstallWelcomeInfo{"INSTALL_WELCOME_INFO"};
inline constexpr TextKey kInstallLicenseTitle{"INSTALL_LICENSE_TITLE"};
inline constexpr TextKey kInstallLicenseMessage{"INSTALL_LICENSE_MESSAGE"};
inline constexpr TextKey kInstallLicenseInfo{"INSTALL_LICENSE_INFO"};
inline constexpr TextKey kInstallLicenseAccepted{"INSTALL_LICENSE_ACCEPTED"};
inline constexpr TextKey kInstallRegistrationTitle{"INSTALL_REGISTRATION_TITLE"};
inline constexpr TextKey kInstallRegistrationMessage{"INSTALL_REGISTRATION_MESSAGE"};
inline constexpr TextKey kInstallRegistrationName{"INSTALL_REGISTRATION_NAME"};
inline constexpr TextKey kInstallRegistrationCompany{"INSTALL_REGISTRATION_COMPANY"};
inline constexpr TextKey kInstallTargetTitle{"INSTALL_TARGET_TITLE"};
inline constexpr TextKey kInstallTargetMessage{"INSTALL_TARGET_MESSAGE"};
inline constexpr TextKey kInstallTargetInfo{"INSTALL_TARGET_INFO"};
inline constexpr TextKey kInstallTargetPath{"INSTALL_TARGET_PATH"};
inline constexpr TextKey kInstallTargetBrowse{"INSTALL_TARGET_BROWSE"};
inline constexpr TextKey kInstallTargetCaption{"INSTALL_TARGET_CAPTION"};
inline constexpr TextKey kInstallTargetDestinationdirectory{"INSTALL_TARGET_DESTINATIONDIRECTORY"};
inline constexpr TextKey kInstallTargetFolders{"INSTALL_TARGET_FOLDERS"};
inline constexpr TextKey kInstallTargetDrives{"INSTALL_TARGET_DRIVES"};
inline constexpr TextKey kInstallStartmenuTitle{"INSTALL_STARTMENU_TITLE"};
inline constexpr TextKey kInstallStartmenuMessage{"INSTALL_STARTMENU_MESSAGE"};
inline constexpr TextKey kInstallStartmenuProgramfolder{"INSTALL_STARTMENU_PROGRAMFOLDER"};
inline constexpr TextKey kInstallStartmenuExistingfolders{"INSTALL_STARTMENU_EXISTINGFOLDERS"};
inline constexpr TextKey kInstallReadyTitle{"INSTALL_READY_TITLE"};
inline constexpr TextKey kInstallReadyMessage{"INSTALL_READY_MESSAGE"};
inline constexpr TextKey kInstallReadyCurrentsettings{"INSTALL_READY_CURRENTSETTINGS"};
inline constexpr TextKey kInstallInstallingTitle{"INSTALL_INSTALLING_TITLE"};
inline constexpr TextKey kInstallInstallingMessage{"INSTALL_INSTALLING_MESSAGE"};
inline constexpr TextKey kInstallDoneTitle{"INSTALL_DONE_TITLE"};
inline constexpr TextKey kInstallDoneMessage{"INSTALL_DONE_MESSAGE"};
inline constexpr TextKey kInstallDoneTitleError{"INSTALL_DONE_TITLE_ERROR"};
inline constexpr TextKey kInstallDoneMessageError{"INSTALL_DONE_MESSAGE_ERROR"};
inline constexpr TextKey kInstallUninstWelcomeMessage{"INSTALL_UNINST_WELCOME_MESSAGE"};
inline constexpr TextKey kInstallUninstUninstallingTitle{"INSTALL_UNINST_UNINSTALLING_TITLE"};
inline constexpr TextKey kInstallUninstUninstallingMessage{"INSTALL_UNINST_UNINSTALLING_MESSAGE"};
inline constexpr TextKey kInstallUninstDoneTitle{"INSTALL_UNINST_DONE_TITLE"};
inline constexpr TextKey kInstallUninstDoneMessage{"INSTALL_UNINST_DONE_MESSAGE"};
}  // namespace text

// Texts the menu looks up in every language.
inline constexpr const char* kMenuTextKeys[] = {
    text::kAutorunError.key, text::kAutorunErrorAdminrights.key, text::kAutorunErrorStartingFile.key,
    text::kAutorunLanguageSelect.key, text::kAutorunLanguageOk.key, text::kAutorunLanguageCancel.key};

// Texts the installer wizard and the uninstaller look up in every language.
inline constexpr const char* kInstallerTextKeys[] = {
    text::kInstallGeneralBackbutton.key, text::kInstallGeneralNextbutton.key,
    text::kInstallGeneralCancelbutton.key, text::kInstallGeneralClosebutton.key, text::kInstallGeneralOkbutton.key,
    text::kInstallGeneralYesbutton.key, text::kInstallGeneralNobutton.key, text::kInstallGeneralAbortinstall.key,
    text::kInstallGeneralAbortuninstall.key, text::kInstallGeneralUninstallWarning.key,
    text::kInstallGeneralErrorcreatefolder.key, text::kInstallGeneralErrorcreatefile.key,
    text::kInstallGeneralErroropenfile.key, text::kInstallGeneralErrorcreateregistry.key,
    text::kInstallWelcomeTitle.key, text::kInstallWelcomeMessage.key, text::kInstallWelcomeInfo.key,
    text::kInstallLicenseTitle.key, text::kInstallLicenseMessage.key, text::kInstallLicenseInfo.key,
    text::kInstallLicenseAccepted.key, text::kInstallRegistrationTitle.key, text::kInstallRegistrationMessage.key,
    text::kInstallRegistrationName.key, text::kInstallRegistrationCompany.key, text::kInstallTargetTitle.key,
    text::kInstallTargetMessage.key, text::kInstallTargetInfo.key, text::kInstallTargetPath.key,
    text::kInstallTargetBrowse.key, text::kInstallTargetCaption.key, text::kInstallTargetDestinationdirectory.key,
    text::kInstallTargetFolders.key, text::kInstallTargetDrives.key, text::kInstallStartmenuTitle.key,
    text::kInstallStartmenuMessage.key, text::kInstallStartmenuProgramfolder.key,
    text::kInstallStartmenuExistingfolders.key, text::kInstallReadyTitle.key, text::kInstallReadyMessage.key,
    text::kInstallReadyCurrentsettings.key, text::kInstallInstallingTitle.key, text::kInstallInstallingMessage.key,
    text::kInstallDoneTitle.key, text::kInstallDoneMessage.key, text::kInstallDoneTitleError.key,
    text::kInstallDoneMessageError.key, text::kInstallUninstWelcomeMessage.key,
    text::kInstallUninstUninstallingTitle.key, text::kInstallUninstUninstallingMessage.key,
    text::kInstallUninstDoneTitle.key, text::kInstallUninstDoneMessage.key};

}  // namespace core::schema
