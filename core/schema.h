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

// Texts the menu looks up in every language.
inline constexpr const char* kMenuTextKeys[] = {
    "AUTORUN_ERROR",           "AUTORUN_ERROR_ADMINRIGHTS", "AUTORUN_ERROR_STARTING_FILE",
    "AUTORUN_LANGUAGE_SELECT", "AUTORUN_LANGUAGE_OK",       "AUTORUN_LANGUAGE_CANCEL"};

// Texts the installer wizard and the uninstaller look up in every language.
inline constexpr const char* kInstallerTextKeys[] = {
    "INSTALL_GENERAL_BACKBUTTON", "INSTALL_GENERAL_NEXTBUTTON", "INSTALL_GENERAL_CANCELBUTTON",
    "INSTALL_GENERAL_CLOSEBUTTON", "INSTALL_GENERAL_OKBUTTON", "INSTALL_GENERAL_YESBUTTON",
    "INSTALL_GENERAL_NOBUTTON", "INSTALL_GENERAL_ABORTINSTALL", "INSTALL_GENERAL_ABORTUNINSTALL",
    "INSTALL_GENERAL_UNINSTALL_WARNING", "INSTALL_GENERAL_ERRORCREATEFOLDER", "INSTALL_GENERAL_ERRORCREATEFILE",
    "INSTALL_GENERAL_ERROROPENFILE", "INSTALL_GENERAL_ERRORCREATEREGISTRY", "INSTALL_WELCOME_TITLE",
    "INSTALL_WELCOME_MESSAGE", "INSTALL_WELCOME_INFO", "INSTALL_LICENSE_TITLE", "INSTALL_LICENSE_MESSAGE",
    "INSTALL_LICENSE_INFO", "INSTALL_LICENSE_ACCEPTED", "INSTALL_REGISTRATION_TITLE",
    "INSTALL_REGISTRATION_MESSAGE", "INSTALL_REGISTRATION_NAME", "INSTALL_REGISTRATION_COMPANY",
    "INSTALL_TARGET_TITLE", "INSTALL_TARGET_MESSAGE", "INSTALL_TARGET_INFO", "INSTALL_TARGET_PATH",
    "INSTALL_TARGET_BROWSE", "INSTALL_TARGET_CAPTION", "INSTALL_TARGET_DESTINATIONDIRECTORY",
    "INSTALL_TARGET_FOLDERS", "INSTALL_TARGET_DRIVES", "INSTALL_STARTMENU_TITLE", "INSTALL_STARTMENU_MESSAGE",
    "INSTALL_STARTMENU_PROGRAMFOLDER", "INSTALL_STARTMENU_EXISTINGFOLDERS", "INSTALL_READY_TITLE",
    "INSTALL_READY_MESSAGE", "INSTALL_READY_CURRENTSETTINGS", "INSTALL_INSTALLING_TITLE",
    "INSTALL_INSTALLING_MESSAGE", "INSTALL_DONE_TITLE", "INSTALL_DONE_MESSAGE", "INSTALL_DONE_TITLE_ERROR",
    "INSTALL_DONE_MESSAGE_ERROR", "INSTALL_UNINST_WELCOME_MESSAGE", "INSTALL_UNINST_UNINSTALLING_TITLE",
    "INSTALL_UNINST_UNINSTALLING_MESSAGE", "INSTALL_UNINST_DONE_TITLE", "INSTALL_UNINST_DONE_MESSAGE"};

}  // namespace core::schema
