// The demo disc's menu on a 192 DPI screen (Wine's LogPixels): twice the
// project's size, every picture drawn as 2x2 blocks of its own pixels (no
// blur), and the hover found in the same scale. The test saves what it saw as
// menu-192dpi.bmp in the build folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "automation.h"
#include "demo_disc.h"
#include "win_test_util.h"
#include "core/binary_buffer.h"
#include "core/data_group.h"
#include "core/registry.h"

namespace {

// The demo's registry key, where the remembered language is written before the menu starts.
constexpr const char* kRegistryPath = testutil::kDemoKey;
// Object n's window has the id 4700 + n - 1.
constexpr int kFirstObjectId = 4700;

// Sets a DWORD value and puts back what was there (or nothing) at the end.
class ScopedDword {
public:
    // Creates the key if it is missing and remembers the old value only if it was a DWORD. Set
    // reports whether the new value was written.
    ScopedDword(HKEY root, const char* key, const char* name, DWORD value) : root_(root), key_(key), name_(name) {
        HKEY k;
        if (::RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS) return;
        DWORD old = 0, size = sizeof old, type = 0;
        if (::RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            old_ = old;
        set_ = ::RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
               ERROR_SUCCESS;
        ::RegCloseKey(k);
    }
    // Puts the remembered DWORD back, or deletes the value when there was none.
    ~ScopedDword() {
        HKEY k;
        if (::RegOpenKeyExA(root_, key_, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
        if (old_) ::RegSetValueExA(k, name_, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*old_), sizeof *old_);
        else ::RegDeleteValueA(k, name_);
        ::RegCloseKey(k);
    }
    bool Set() const { return set_; }

private:
    HKEY root_;
    const char* key_;
    const char* name_;
    // Empty when no DWORD was there before.
    std::optional<DWORD> old_;
    bool set_ = false;
};

// Pictures are 4 bytes per pixel, rows of width pixels, stored blue, green, red. For example, x=1,
// y=2 and width=10 read at byte (2*10+1)*4 = 84.
COLORREF PictureAt(const core::BinaryBuffer& picture, int width, int x, int y) {
    const uint8_t* p = picture.Data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return RGB(p[2], p[1], p[0]);
}

// Removes the demo's keys once the menu has closed, however the test ends.
struct DemoKeysRemoved {
    // Runs from a destructor so the keys go even when an ASSERT returns early.
    ~DemoKeysRemoved() { testutil::ForgetTheDemo(); }
};

// Returns -1 when the value is missing.
int Number(const core::DataGroup& g, const char* name) {
    const core::DataValue* v = g.FindValue(name);
    return v ? int(v->Number()) : -1;
}

}  // namespace

TEST(MenuDpi, TwiceTheSizePixelExactAndHoverInTheSameScaleAt192Dpi) {
    const std::string disc = testutil::DemoDisc();
    if (::GetFileAttributesA((disc + "\\Setup.exe").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no demo disc at " << disc << " (./run test builds it)";
    core::DataGroup project;
    ASSERT_TRUE(testutil::ReadProject(disc + "\\Setup.exe", &project));
    const int width = Number(project, "Width"), height = Number(project, "Height");
    // The English objects; FindValue's result is dereferenced unchecked.
    const core::DataGroup* objects = project.FindValue("Objects/English")->Group();
    ASSERT_NE(objects, nullptr);
    const core::BinaryBuffer* background = objects->FindValue("Background")->Binary();
    ASSERT_NE(background, nullptr);

    // Wine reads the DPI from either key when a process starts.
    ScopedDword desktop(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", 192);
    ScopedDword fonts(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
                      "LogPixels", 192);
    // Both values must be in place before the demo starts, since they are read only at process
    // start.
    ASSERT_TRUE(desktop.Set() && fonts.Set());
    testutil::ForgetTheDemo();
    // Declared before started, so it is destroyed after it: the keys go only once the menu has
    // closed.
    DemoKeysRemoved removed;
    {
        core::RegistryKey language;
        ASSERT_EQ(language.Create(HKEY_CURRENT_USER, kRegistryPath), ERROR_SUCCESS);
        language.SetString("CurrentLanguage", "English");
    }

    testutil::DemoMenu started;
    ASSERT_TRUE(started.Start(disc));
    HWND menu = started.Menu();
    {
        RECT client = {};
        ::GetClientRect(menu, &client);
        // Exactly twice the project's size, for example 200x120 becomes 400x240.
        EXPECT_EQ(client.right, 2 * width);
        EXPECT_EQ(client.bottom, 2 * height);
        const int w = client.right, h = client.bottom;

        // What the menu should show: the background, then each visible
        // object's picture (normal, or greyed when disabled), at twice their
        // size and place.
        std::vector<COLORREF> expected(size_t(w) * size_t(h), CLR_INVALID);
        // Client pixel (x,y) takes picture pixel (x/2,y/2): (5,3) comes from (2,1), so each
        // picture pixel fills a 2x2 block.
        for (int y = 0; y < h && y / 2 < height; ++y)
            for (int x = 0; x < w && x / 2 < width; ++x)
                expected[size_t(y) * w + x] = PictureAt(*background, width, x / 2, y / 2);
        struct Shown {
            int number, x, y, width, height;
        };
        std::vector<Shown> shown;
        // Objects are numbered from "1" in sequence, and the first missing number ends the walk.
        // Objects whose windows are missing or hidden are skipped without ending it.
        for (int number = 1;; ++number) {
            const core::DataValue* v = objects->FindValue(std::to_string(number));
            if (!v || !v->Group()) break;
            const core::DataGroup& o = *v->Group();
            HWND object = ::GetDlgItem(menu, kFirstObjectId + number - 1);
            if (!object || !::IsWindowVisible(object)) continue;
            Shown s{number, Number(o, "XPos"), Number(o, "YPos"), Number(o, "Width"), Number(o, "Height")};
            RECT r;
            ::GetWindowRect(object, &r);
            ::MapWindowPoints(nullptr, menu, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_EQ(r.left, 2 * s.x) << "object " << number;
            EXPECT_EQ(r.top, 2 * s.y) << "object " << number;
            EXPECT_EQ(r.right - r.left, 2 * s.width) << "object " << number;
            EXPECT_EQ(r.bottom - r.top, 2 * s.height) << "object " << number;
            // Enabled objects show Image1 and disabled ones Image4.
            const core::BinaryBuffer* picture =
                o.FindValue(::IsWindowEnabled(object) ? "Image1" : "Image4")->Binary();
            ASSERT_NE(picture, nullptr);
            // Clipped at the client's right and bottom edges.
            for (int y = 0; y < 2 * s.height && 2 * s.y + y < h; ++y)
                for (int x = 0; x < 2 * s.width && 2 * s.x + x < w; ++x)
                    expected[size_t(2 * s.y + y) * w + 2 * s.x + x] = PictureAt(*picture, s.width, x / 2, y / 2);
            shown.push_back(s);
        }
        ASSERT_FALSE(shown.empty());

        // Painting takes a moment after the window appears.
        automation::Pixels seen;
        // Captures up to 100 times, 50 ms apart (about 5 s), until the screen matches. The last
        // capture is kept either way.
        for (int tries = 0; tries < 100 && seen.colors != expected; ++tries, ::Sleep(50))
            seen = automation::ScreenClient(menu);
        // Saved before comparing, so a failing run leaves the picture behind.
        automation::SaveBitmap(testutil::BuildFolder() + "\\menu-192dpi.bmp", seen);
        ASSERT_EQ(seen.colors.size(), expected.size());
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < seen.colors.size(); ++i)
            if (seen.colors[i] != expected[i] && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0u) << "pixels differ, the first at " << first % w << "," << first / w;

        // Hover in the same scale: a point inside the first shown object's
        // doubled rectangle but outside its undoubled one, where its hot
        // picture differs from the normal one, turns it hot.
        const Shown& s = shown.front();
        const core::DataGroup& o = *objects->FindValue(std::to_string(s.number))->Group();
        const core::BinaryBuffer& normal = *o.FindValue("Image1")->Binary();
        const core::BinaryBuffer& hotPicture = *o.FindValue("Image2")->Binary();
        POINT pixel = {-1, -1};
        // A pixel qualifies when its doubled place lies at or past the undoubled right or bottom
        // edge. With x=10 and width 20, pixel 5 lands at 2*15=30, which is not below 10+20.
        for (int y = 0; y < s.height && pixel.x < 0; ++y)
            for (int x = 0; x < s.width && pixel.x < 0; ++x)
                if (PictureAt(normal, s.width, x, y) != PictureAt(hotPicture, s.width, x, y) &&
                    (2 * (s.x + x) >= s.x + s.width || 2 * (s.y + y) >= s.y + s.height))
                    pixel = {x, y};
        ASSERT_GE(pixel.x, 0) << "object " << s.number << ": no place where its hot picture differs";
        // The screen point of that pixel at the doubled scale.
        POINT point = {2 * (s.x + pixel.x), 2 * (s.y + pixel.y)};
        ::ClientToScreen(menu, &point);
        ::SetCursorPos(point.x, point.y);
        HWND object = ::GetDlgItem(menu, kFirstObjectId + s.number - 1);
        const bool enabled = ::IsWindowEnabled(object) != FALSE;
        const COLORREF hot = PictureAt(hotPicture, s.width, pixel.x, pixel.y);
        COLORREF at = CLR_INVALID;
        // Polls the screen under the cursor until it shows the hot colour. Disabled objects get no
        // hover check.
        for (int tries = 0; enabled && tries < 100 && at != hot; ++tries, ::Sleep(50)) {
            HDC screen = ::GetDC(nullptr);
            at = ::GetPixel(screen, point.x, point.y);
            ::ReleaseDC(nullptr, screen);
        }
        if (enabled) {
            EXPECT_EQ(at, hot) << "object " << s.number << " is not hot under the cursor";
        }
        ::SetCursorPos(0, 0);
    }
}
