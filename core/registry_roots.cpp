#include "core/registry_roots.h"

#include "core/text.h"

namespace core {

const RegistryRoot* FindRegistryRoot(std::string_view name) {
    for (const RegistryRoot& root : kRegistryRoots)
        if (EqualsNoCase(name, root.name)) return &root;
    return nullptr;
}

const RegistryRoot* FindRegistryRoot(int32_t number) {
    for (const RegistryRoot& root : kRegistryRoots)
        if (root.number == number) return &root;
    return nullptr;
}

#ifdef _WIN32
HKEY RootKey(const RegistryRoot* root) {
    if (!root) return nullptr;
    // The predefined handles are casts of constants, which no constexpr table can hold.
    switch (root->number) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    default: return nullptr;
    }
}
#endif

}  // namespace core
