// Our DirectX setup library stand-in, loaded as the program loads it: by
// default DirectX 9 and a successful setup; the environment steers both.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "shell/startup.h"
#include "win_test_util.h"

namespace {

class DirectXStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ::LoadLibraryA((testutil::TestsFolder() + "\\" + shell::kDirectXLibrary).c_str());
        ASSERT_NE(module_, nullptr);
        getVersion_ = reinterpret_cast<shell::DirectXSetupGetVersionFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_, "DirectXSetupGetVersion")));
        setup_ = reinterpret_cast<shell::DirectXSetupAFn>(reinterpret_cast<void*>(::GetProcAddress(module_, "DirectXSetupA")));
        ASSERT_NE(getVersion_, nullptr);
        ASSERT_NE(setup_, nullptr);
    }
    // Both steering variables are cleared before the unload so that a setting made in one test
    // cannot reach the next one, which loads the library again.
    void TearDown() override {
        ::SetEnvironmentVariableA("DISC_DSETUP_VERSION", nullptr);
        ::SetEnvironmentVariableA("DISC_DSETUP_RESULT", nullptr);
        if (module_) ::FreeLibrary(module_);
    }

    HMODULE module_ = nullptr;
    shell::DirectXSetupGetVersionFn getVersion_ = nullptr;
    shell::DirectXSetupAFn setup_ = nullptr;
};

// Each case sets the variable before calling, and a null steer deletes it, so the first case shows
// the unsteered default of 9.
TEST_F(DirectXStandIn, ReportsTheSteeredVersion) {
    static const struct {
        const char* steer;  // null: not steered
        int ok;
        DWORD minor;
    } cases[] = {{nullptr, 1, 9}, {"7", 1, 7}, {"9", 1, 9}, {"fail", 0, 0xdeadbeef}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        ::SetEnvironmentVariableA("DISC_DSETUP_VERSION", cases[i].steer);
        // Both outputs start at a sentinel, so in the "fail" case the test can see that the
        // version was never written.
        DWORD version = 0xdeadbeef, revision = 0xdeadbeef;
        EXPECT_EQ(getVersion_(&version, &revision) != 0, cases[i].ok != 0) << "case " << i;
        // Only the low 16 bits are compared; for example, "7" must give 7 there, and the high half
        // is not checked.
        if (cases[i].ok) EXPECT_EQ(version & 0xFFFF, cases[i].minor) << "case " << i;
        else EXPECT_EQ(version, 0xdeadbeefu) << "case " << i;
    }
}

// The steered text comes back as the return value, sign included: "-3" gives -3, and an unset
// variable gives 0, the same as "0".
TEST_F(DirectXStandIn, SetupAnswersWithTheSteeredResult) {
    static const struct {
        const char* steer;
        int result;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"-3", -3}};
    char folder[] = "D:\\DirectX";
    for (size_t i = 0; i < std::size(cases); ++i) {
        ::SetEnvironmentVariableA("DISC_DSETUP_RESULT", cases[i].steer);
        EXPECT_EQ(setup_(nullptr, folder, 0x00010018), cases[i].result) << "case " << i;
    }
}

}  // namespace
