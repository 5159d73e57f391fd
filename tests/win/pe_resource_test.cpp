// The portable resource editor checked by Windows itself: a copy of this test
// program gets a new project tree resource, and the loader finds it, and the
// uninstaller resource beside it, byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../core/test_util.h"
#include "tools/disctool/pe_resources.h"

namespace {

// Looks a resource up by type name and numeric id. It answers an empty vector when the resource is
// absent or cannot be locked, so an empty result means "not found" in the comparisons. The bytes
// are copied out of the module so the result outlives FreeLibrary.
std::vector<uint8_t> ResourceBytes(HMODULE module, const char* type, int id) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const uint8_t* data = static_cast<const uint8_t*>(LockResource(loaded));
    DWORD size = SizeofResource(module, found);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

}  // namespace

TEST(PeResource, EditedProgramLoadsWithTheNewTreeAndKeepsTheUninstaller) {
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    std::ifstream in(self, std::ios::binary);
    // The running test program's own bytes are the starting image for every edit.
    std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(exe.empty());

    // The uninstaller is read from the unedited module and serves as the reference each edited
    // copy must match.
    const std::vector<uint8_t> uninstaller = ResourceBytes(GetModuleHandleA(nullptr), "EXE", 153);
    ASSERT_FALSE(uninstaller.empty()) << "this program carries EXE 153";
    // Three sizes are tried: one byte, 4097 bytes (one past 4096), and 300000 bytes.
    static const size_t sizes[] = {1, 4097, 300000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::vector<uint8_t> tree(sizes[i]);
        // The byte pattern depends on the position and the case. For example, in case 1 byte 9 is
        // 9*31+1 = 280, which wraps to 24, so a shifted or cut copy compares unequal.
        for (size_t k = 0; k < tree.size(); ++k) tree[k] = uint8_t(k * 31 + i);
        // Each case edits a fresh copy of the original image, so the edits do not stack.
        std::vector<uint8_t> edited = exe;
        std::string error;
        ASSERT_TRUE(pe::SetResource(&edited, pe::ResourceId::Name("VGF"), pe::ResourceId::Number(157), tree, &error))
            << "case " << i << ": " << error;

        testutil::TempFolder folder("pe-resource");
        const std::string path = folder.File("edited.exe");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(edited.data()), std::streamsize(edited.size()));
        }
        // LOAD_LIBRARY_AS_DATAFILE maps the file for resource lookup without running any of its
        // code.
        HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "case " << i << ": error " << GetLastError();
        EXPECT_EQ(ResourceBytes(module, "VGF", 157), tree) << "case " << i;
        EXPECT_EQ(ResourceBytes(module, "EXE", 153), uninstaller) << "case " << i;
        FreeLibrary(module);
    }
}
