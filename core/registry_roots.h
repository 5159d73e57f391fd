// The registry roots a project may name, in one table: by the "Root" number
// its actions and dependencies store, and by the hive name that install
// lines, Setup.uni and the journal spell out. Nothing else is a root: a line
// or record naming another hive is refused, not guessed at.
#pragma once

#include <cstdint>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace core {

inline constexpr char kHiveClassesRoot[] = "HKEY_CLASSES_ROOT";
inline constexpr char kHiveCurrentUser[] = "HKEY_CURRENT_USER";
inline constexpr char kHiveLocalMachine[] = "HKEY_LOCAL_MACHINE";

struct RegistryRoot {
    int32_t number;  // "Root" of an action or dependency
    const char* name;
};

inline constexpr RegistryRoot kRegistryRoots[] = {
    {0, kHiveClassesRoot},
    {1, kHiveCurrentUser},
    {2, kHiveLocalMachine},
};

// The root named name, in any letter case; null for any other name.
const RegistryRoot* FindRegistryRoot(std::string_view name);
// The root of a "Root" number; null for any other number.
const RegistryRoot* FindRegistryRoot(int32_t number);

#ifdef _WIN32
// The predefined key of a root; null for null.
HKEY RootKey(const RegistryRoot* root);
inline HKEY RootKeyByName(std::string_view name) { return RootKey(FindRegistryRoot(name)); }
inline HKEY RootKeyByNumber(int32_t number) { return RootKey(FindRegistryRoot(number)); }
#endif

}  // namespace core
