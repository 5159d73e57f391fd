/*
 * Exercises RegistryKey and ApplicationRecord against real keys under HKEY_CURRENT_USER. The
 * fixture gives every test its own application id with an autorun key and an application key, and
 * clears both around the test. The RegistryKey tests check three rules: typed reads that answer 0
 * or empty on the wrong type, one open handle per object, and deletion of empty keys only. The
 * ApplicationRecord tests write values with RegistryKey first, then check what a new record loads
 * from them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/registry.h"
#include "installer/application_record.h"

using namespace core;
using installer::ApplicationRecord;

namespace {

// A scratch application id whose two keys are deleted before and after each test.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps two test processes that run at the same time off each
        // other's keys.
        id_ = "DiscTest" + std::to_string(GetCurrentProcessId());
        autorunKey_ = "Software\\Trelvo\\Autorun\\" + id_;
        appKey_ = "Software\\Trelvo\\" + id_;
        // Wiping in SetUp as well clears keys left by an earlier run that ended before its
        // TearDown.
        Wipe();
    }
    void TearDown() override { Wipe(); }
    // RegDeleteKeyA removes only keys without subkeys, and its results are ignored because either
    // key may not exist.
    void Wipe() {
        RegDeleteKeyA(HKEY_CURRENT_USER, autorunKey_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, appKey_.c_str());
    }
    // EXPECT_TRUE is used here because gtest's ASSERT macros cannot appear in a function that
    // returns a value; on failure the returned key is simply not open.
    RegistryKey Make(const std::string& path) {
        RegistryKey key;
        EXPECT_TRUE(key.Create(path.c_str(), HKEY_CURRENT_USER));
        return key;
    }

    std::string id_, autorunKey_, appKey_;
};

}  // namespace

TEST_F(RegistryTest, TypedValues) {
    RegistryKey key = Make(appKey_);
    EXPECT_TRUE(key.SetDword("Number", 0xDEADBEEF));
    EXPECT_TRUE(key.SetString("Text", "value"));
    EXPECT_TRUE(key.IsDword("Number"));
    EXPECT_FALSE(key.IsDword("Text"));
    EXPECT_TRUE(key.IsString("Text"));
    EXPECT_FALSE(key.IsString("Number"));
    EXPECT_EQ(key.GetDword("Number"), 0xDEADBEEFu);
    // Reading a string value as a DWORD answers 0; it does not reinterpret the stored bytes.
    EXPECT_EQ(key.GetDword("Text"), 0u);
    EXPECT_EQ(key.GetString("Text"), "value");
    EXPECT_EQ(key.GetString("Missing"), "");

    std::string longText(300, 'x');
    EXPECT_TRUE(key.SetString("Long", longText.c_str()));
    EXPECT_EQ(key.GetString("Long"), "");  // too long for the 256-byte area
    // 255 characters plus the terminator make exactly 256 bytes, so this string is the longest one
    // that reads back.
    std::string fits(255, 'y');
    EXPECT_TRUE(key.SetString("Fits", fits.c_str()));
    EXPECT_EQ(key.GetString("Fits"), fits);

    EXPECT_TRUE(key.DeleteValue("Number"));
    EXPECT_FALSE(key.IsDword("Number"));
    // Deleting a value that is already gone reports false.
    EXPECT_FALSE(key.DeleteValue("Number"));
}

TEST_F(RegistryTest, OneKeyAtATime) {
    Make(appKey_);
    RegistryKey key;
    ASSERT_TRUE(key.Open(appKey_.c_str(), false, HKEY_CURRENT_USER));
    HKEY first = key.Handle();
    // A second Open or Create on an object that already holds a key fails, and the first handle
    // stays in place.
    EXPECT_FALSE(key.Open(autorunKey_.c_str(), true, HKEY_CURRENT_USER));
    EXPECT_FALSE(key.Create(autorunKey_.c_str(), HKEY_CURRENT_USER));
    EXPECT_EQ(key.Handle(), first);
    key.Close();
    EXPECT_FALSE(key.IsOpen());
    // Without an open key everything answers false, 0 or empty.
    EXPECT_FALSE(key.SetDword("x", 1));
    EXPECT_EQ(key.GetDword("x"), 0u);
    EXPECT_EQ(key.GetString("x"), "");
    EXPECT_FALSE(key.IsString("x"));
    EXPECT_FALSE(key.Open("Software\\Trelvo\\NoSuchKeyAtAll", true, HKEY_CURRENT_USER));
}

TEST_F(RegistryTest, DeleteKeyIfEmpty) {
    std::string sub = appKey_ + "\\Sub";
    Make(sub);
    // Sub was created under appKey_, so appKey_ is not empty yet.
    EXPECT_FALSE(RegistryKey::DeleteKeyIfEmpty(appKey_.c_str(), HKEY_CURRENT_USER));  // has a subkey
    {
        RegistryKey key = Make(sub);
        key.SetDword("v", 1);
    }
    EXPECT_FALSE(RegistryKey::DeleteKeyIfEmpty(sub.c_str(), HKEY_CURRENT_USER));  // has a value
    {
        RegistryKey key;
        ASSERT_TRUE(key.Open(sub.c_str(), false, HKEY_CURRENT_USER));
        key.DeleteValue("v");
    }
    // With its value gone, Sub is empty and can go. That in turn leaves appKey_ empty for the next
    // line.
    EXPECT_TRUE(RegistryKey::DeleteKeyIfEmpty(sub.c_str(), HKEY_CURRENT_USER));
    EXPECT_TRUE(RegistryKey::DeleteKeyIfEmpty(appKey_.c_str(), HKEY_CURRENT_USER));
    // The key no longer exists, so there is nothing to delete.
    EXPECT_FALSE(RegistryKey::DeleteKeyIfEmpty(appKey_.c_str(), HKEY_CURRENT_USER));  // gone
}

TEST_F(RegistryTest, ApplicationRecordOfAMissingApplication) {
    // SetUp wiped both keys, so the record finds nothing to read.
    ApplicationRecord record(id_.c_str());
    EXPECT_FALSE(record.IsInstalled());
    EXPECT_FALSE(record.Loaded);
    EXPECT_EQ(record.GetInstalledFolder(), "");
    EXPECT_EQ(record.InputPairCount, 0u);
}

TEST_F(RegistryTest, ApplicationRecordReadsWhatIsThere) {
    {
        RegistryKey autorun = Make(autorunKey_);
        autorun.SetDword("AppInstalled", 1);
        autorun.SetString("AppName", "Demo");
        autorun.SetString("InstalledFolder", "C:\\Games\\Demo");
        autorun.SetString("CurrentLanguage", "English");
        RegistryKey app = Make(appKey_);
        app.SetString("Video_Device", "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
        // This is not GUID text, so reading it must leave VideoDriver at its default.
        app.SetString("Video_Driver", "not a guid");
        app.SetDword("Video_Width", 800);
        app.SetDword("Video_Height", 600);
        app.SetDword("Video_Depth", 32);
        app.SetDword("Video_Windowed", 1);
        // Pairs 1, 2 and 4: reading stops at the gap.
        for (int i : {1, 2, 4}) {
            // Key values are 100 + i and device values are 200 + i, so pair 2 reads back as 102
            // and 202 at index 1.
            app.SetDword(("Input_Key" + std::to_string(i)).c_str(), 100 + i);
            app.SetDword(("Input_Device" + std::to_string(i)).c_str(), 200 + i);
        }
        // Three devices, the second without its type.
        app.SetDword("Input_GUIDCount", 3);
        for (int i : {1, 2, 3}) {
            std::string n = std::to_string(i);
            app.SetString(("Input_GUID" + n).c_str(), ("{00000000-0000-0000-0000-00000000000" + n + "}").c_str());
            // Input_GUID2Type is never written, so device 2 has no type.
            if (i != 2) app.SetDword(("Input_GUID" + n + "Type").c_str(), 10 * i);
        }
    }
    ApplicationRecord record(id_.c_str());
    EXPECT_TRUE(record.Loaded);
    EXPECT_TRUE(record.IsInstalled());
    EXPECT_EQ(record.AppName, "Demo");
    EXPECT_EQ(record.GetInstalledFolder(), "C:\\Games\\Demo");
    EXPECT_EQ(record.CurrentLanguage, "English");
    EXPECT_EQ(record.VideoDevice.ToString(), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_TRUE(record.VideoDriver.IsNull());  // rejected text leaves the default
    EXPECT_EQ(record.VideoWidth, 800u);
    EXPECT_EQ(record.VideoDepth, 32u);
    EXPECT_TRUE(record.VideoWindowed);
    // No FSAA value was written, so the field keeps false.
    EXPECT_FALSE(record.VideoFSAA);
    // Pair 4 follows the missing pair 3, so only pairs 1 and 2 are loaded.
    ASSERT_EQ(record.InputPairCount, 2u);
    EXPECT_EQ(record.InputKeys[1], 102u);
    EXPECT_EQ(record.InputDevices[1], 202u);
    // Device 2, which has no type, is dropped. That leaves devices 1 and 3, so index 1 holds type
    // 30 and a GUID whose last byte is 3.
    ASSERT_EQ(record.InputDeviceTypes.size(), 2u);
    EXPECT_EQ(record.InputDeviceTypes[1], 30u);
    EXPECT_EQ(record.InputDeviceGuids[1].Bytes()[15], 3);
}

TEST_F(RegistryTest, InstalledFlagStoredAsTextIsNotInstalled) {
    {
        RegistryKey autorun = Make(autorunKey_);
        autorun.SetString("AppInstalled", "1");
    }
    ApplicationRecord record(id_.c_str());
    // The installed flag counts only as a DWORD, so the text "1" does not mark the application
    // installed.
    EXPECT_FALSE(record.IsInstalled());
}
