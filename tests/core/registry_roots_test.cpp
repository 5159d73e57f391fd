// The one root table: the "Root" numbers of actions and dependencies and the
// hive names of install lines name the same three roots, in any letter case
// for the names, and nothing else is a root.
#include <gtest/gtest.h>

#include "core/registry_roots.h"

namespace {

TEST(RegistryRoots, NamesAndNumbers) {
    static const struct {
        const char* name;
        int32_t number;  // -1: not a root
    } kCases[] = {
        {"HKEY_CLASSES_ROOT", 0},
        {"HKEY_CURRENT_USER", 1},
        {"hkey_current_user", 1},
        {"HKEY_LOCAL_MACHINE", 2},
        {"Hkey_Local_Machine", 2},
        {"HKEY_USERS", -1},
        {"HKEY_CURRENT_CONFIG", -1},
        {"HKLM", -1},
        {"HKEY_LOCAL_MACHINE ", -1},
        {"", -1},
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": \"" << c.name << "\"");
        const core::RegistryRoot* root = core::FindRegistryRoot(c.name);
        if (c.number < 0) {
            EXPECT_EQ(root, nullptr);
            continue;
        }
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->number, c.number);
        EXPECT_EQ(core::FindRegistryRoot(c.number), root);
#ifdef _WIN32
        const HKEY expected[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
        EXPECT_EQ(core::RootKeyByName(c.name), expected[c.number]);
        EXPECT_EQ(core::RootKeyByNumber(c.number), expected[c.number]);
#endif
    }
    for (int32_t number : {-1, 3, 4, 0x7FFFFFFF}) {
        EXPECT_EQ(core::FindRegistryRoot(number), nullptr) << number;
#ifdef _WIN32
        EXPECT_EQ(core::RootKeyByNumber(number), nullptr) << number;
#endif
    }
}

}  // namespace
