// The conditions that decide whether a menu entry is offered.
#include "actions/action_keys.h"
#include "actions/actions.h"
#include "core/registry.h"
#include "core/registry_roots.h"
#include "shell/startup.h"

namespace actions {

namespace {

bool RegistryValueExists(shell::MenuContext& menu, const core::DataGroup& record) {
    RecordKeys keys(menu, record);
    HKEY root = core::RootKeyByNumber(keys.Int("Root"));
    const std::string key = keys.Text("Key"), name = keys.Text("Name");
    core::RegistryKey opened;
    if (!root || opened.Open(root, key.c_str()) != ERROR_SUCCESS) return false;
    std::optional<DWORD> type = opened.QueryType(name.c_str());
    return type == DWORD(REG_DWORD) || type == DWORD(REG_SZ);
}

// The installed DirectX minor version, or -1 when it cannot be read.
int64_t DirectXMinorVersion() {
    const shell::DirectXLibrary& library = shell::DirectX();
    DWORD version = 0, revision = 0;
    if (!library.GetVersion || !library.GetVersion(&version, &revision)) return -1;
    return version & 0xFFFF;
}

bool HasDirectX(shell::MenuContext& menu, const core::DataGroup& record) {
    int64_t minor = DirectXMinorVersion();
    return minor >= 0 && minor >= RecordKeys(menu, record).Int("Version");
}

bool PathExists(shell::MenuContext& menu, const core::DataGroup& record) {
    return ::GetFileAttributesA(RecordKeys(menu, record).Text("Filename").c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ProgramReturns(shell::MenuContext& menu, const core::DataGroup& record) {
    RecordKeys keys(menu, record);
    const int32_t expected = keys.Int("ReturnCode");
    const ProcessCommand command = BuildProcessCommand(shell::CurrentDirectory(), keys.Text("Directory"),
                                                       keys.Text("Filename"), keys.Text("Parameters"));
    return core::os::RunAndWait(command) == DWORD(expected);
}

bool IsCurrentLanguage(shell::MenuContext& menu, const core::DataGroup& record) {
    return RecordKeys(menu, record).RawText("Language") == menu.CurrentLanguage();
}

bool IsInstalled(shell::MenuContext& menu, const core::DataGroup&) {
    core::RegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, menu.Settings().RegistryPath.c_str()) != ERROR_SUCCESS) return false;
    return key.QueryDword("AppInstalled") == 1u;
}

bool HasRights(shell::MenuContext& menu, const core::DataGroup&) { return menu.HasAdminRights(); }

using Test = bool (*)(shell::MenuContext&, const core::DataGroup&);

// Each test in its positive form; the odd types up to 10 ask for its opposite.
struct DependencyTest {
    Test test;
    bool negate;
};
const DependencyTest kTests[] = {
    {RegistryValueExists, false}, {RegistryValueExists, true}, {HasDirectX, false},   {HasDirectX, true},
    {PathExists, false},          {PathExists, true},          {ProgramReturns, false}, {IsCurrentLanguage, false},
    {IsCurrentLanguage, true},    {IsInstalled, false},        {IsInstalled, true},     {HasRights, false},
};
static_assert(std::size(kTests) == core::schema::kDependencyTypeCount);

}  // namespace

bool TestDependency(shell::MenuContext& menu, int32_t type, const core::DataGroup& record) {
    if (type < 0 || type >= int32_t(sizeof kTests / sizeof kTests[0])) return true;
    return kTests[type].test(menu, record) != kTests[type].negate;
}

}  // namespace actions
