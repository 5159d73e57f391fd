#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <optional>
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
        id_ = "DiscTest" + std::to_string(GetCurrentProcessId());
        autorunKey_ = "Software\\Trelvo\\Autorun\\" + id_;
        appKey_ = "Software\\Trelvo\\" + id_;
        Wipe();
    }
    void TearDown() override { Wipe(); }
    void Wipe() {
        RegDeleteKeyA(HKEY_CURRENT_USER, autorunKey_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, appKey_.c_str());
    }
    RegistryKey Make(const std::string& path) {
        RegistryKey key;
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
        return key;
    }

    std::string id_, autorunKey_, appKey_;
};

}  // namespace

TEST_F(RegistryTest, TypedValues) {
    RegistryKey key = Make(appKey_);
    const std::string longText(300, 'x'), hugeText(70000, 'y');
    ASSERT_TRUE(key.SetDword("Number", 0xDEADBEEF));
    ASSERT_TRUE(key.SetDword("Zero", 0));
    ASSERT_TRUE(key.SetString("Text", "value"));
    ASSERT_TRUE(key.SetString("Empty", ""));
    ASSERT_TRUE(key.SetString("Long", longText.c_str()));
    ASSERT_TRUE(key.SetString("Huge", hugeText.c_str()));
    const BYTE bytes[] = {1, 2, 3, 4};
    ASSERT_EQ(RegSetValueExA(key.Handle(), "Binary", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);

    // A missing value or one of another type is nothing, never 0 or "".
    static const struct {
        const char* name;
        std::optional<DWORD> type;
        std::optional<uint32_t> dword;
        std::optional<std::string> text;
    } cases[] = {
        {"Number", REG_DWORD, 0xDEADBEEFu, std::nullopt},
        {"Zero", REG_DWORD, 0u, std::nullopt},
        {"Text", REG_SZ, std::nullopt, "value"},
        {"Empty", REG_SZ, std::nullopt, ""},
        {"Long", REG_SZ, std::nullopt, std::string(300, 'x')},
        {"Huge", REG_SZ, std::nullopt, std::string(70000, 'y')},
        {"Binary", REG_BINARY, std::nullopt, std::nullopt},
        {"Missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + " " + cases[i].name);
        EXPECT_EQ(key.QueryType(cases[i].name), cases[i].type);
        EXPECT_EQ(key.QueryDword(cases[i].name), cases[i].dword);
        EXPECT_EQ(key.QueryString(cases[i].name), cases[i].text);
        EXPECT_EQ(key.QueryExpandableString(cases[i].name), cases[i].text);
    }

    EXPECT_TRUE(key.DeleteValue("Number"));
    EXPECT_FALSE(key.QueryDword("Number").has_value());
    EXPECT_FALSE(key.DeleteValue("Number"));
}

TEST_F(RegistryTest, OpenReplacesTheKeyOnlyOnSuccess) {
    Make(appKey_);
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, appKey_.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    HKEY first = key.Handle();
    // A failed attempt tells why and leaves the open key usable.
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Trelvo\\NoSuchKeyAtAll"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Handle(), first);
    EXPECT_TRUE(key.SetDword("Still", 1));
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, autorunKey_.c_str()), ERROR_SUCCESS);
    EXPECT_NE(key.Handle(), first);
    EXPECT_FALSE(key.QueryDword("Still").has_value());  // the new key's values
    key.Close();
    EXPECT_FALSE(key.IsOpen());
    // Without an open key everything answers false or nothing.
    EXPECT_FALSE(key.SetDword("x", 1));
    EXPECT_FALSE(key.QueryType("x").has_value());
    EXPECT_FALSE(key.QueryDword("x").has_value());
    EXPECT_FALSE(key.QueryString("x").has_value());
}

TEST_F(RegistryTest, ExpandableStringsAsStored) {
    RegistryKey key = Make(appKey_);
    const char text[] = "%SystemRoot%\\x";
    ASSERT_EQ(RegSetValueExA(key.Handle(), "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text),
                             sizeof text),
              ERROR_SUCCESS);
    EXPECT_EQ(key.QueryExpandableString("Expand"), std::string(text));
    EXPECT_FALSE(key.QueryString("Expand").has_value());  // a plain string is asked for
}

TEST_F(RegistryTest, DeleteKeyIfEmpty) {
    std::string sub = appKey_ + "\\Sub";
    Make(sub);
    EXPECT_FALSE(RegistryKey::DeleteKeyIfEmpty(HKEY_CURRENT_USER, appKey_.c_str()));  // has a subkey
    {
        RegistryKey key = Make(sub);
        key.SetDword("v", 1);
    }
    EXPECT_FALSE(RegistryKey::DeleteKeyIfEmpty(HKEY_CURRENT_USER, sub.c_str()));  // has a value
    {
        RegistryKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, sub.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
        key.DeleteValue("v");
    }
    EXPECT_TRUE(RegistryKey::DeleteKeyIfEmpty(HKEY_CURRENT_USER, sub.c_str()));
    EXPECT_TRUE(RegistryKey::DeleteKeyIfEmpty(HKEY_CURRENT_USER, appKey_.c_str()));
    EXPECT_FALSE(RegistryKey::DeleteKeyIfEmpty(HKEY_CURRENT_USER, appKey_.c_str()));  // gone
}

TEST_F(RegistryTest, ApplicationRecordOfAMissingApplication) {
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
        app.SetString("Video_Driver", "not a guid");
        app.SetDword("Video_Width", 800);
        app.SetDword("Video_Height", 600);
        app.SetDword("Video_Depth", 32);
        app.SetDword("Video_Windowed", 1);
        // Pairs 1, 2 and 4: reading stops at the gap.
        for (int i : {1, 2, 4}) {
            app.SetDword(("Input_Key" + std::to_string(i)).c_str(), 100 + i);
            app.SetDword(("Input_Device" + std::to_string(i)).c_str(), 200 + i);
        }
        // Three devices, the second without its type.
        app.SetDword("Input_GUIDCount", 3);
        for (int i : {1, 2, 3}) {
            std::string n = std::to_string(i);
            app.SetString(("Input_GUID" + n).c_str(), ("{00000000-0000-0000-0000-00000000000" + n + "}").c_str());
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
    EXPECT_FALSE(record.VideoFSAA);
    ASSERT_EQ(record.InputPairCount, 2u);
    EXPECT_EQ(record.InputKeys[1], 102u);
    EXPECT_EQ(record.InputDevices[1], 202u);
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
    EXPECT_FALSE(record.IsInstalled());
}
