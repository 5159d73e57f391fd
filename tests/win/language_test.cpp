/*
 * Exercises the menu window's switching between languages and the language dialog, each against a
 * small project that the MenuTest fixture saves and loads. ApplyLanguage is checked for the stored
 * language, caption, background, object layout and picture cache, and for refusing a language the
 * project lacks. The dialog is checked for its list order, preselection, caption and texts for
 * each selection, the button that ended it, and languages stored in different code pages. Each
 * DialogAnswerer is built before the blocking call it answers and goes out of scope before the
 * result is checked.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "automation.h"
#include "menu_test_util.h"
#include "shell/language_dialog.h"

using testutil::MenuTest;

namespace {

// Copies the named binary value out of object so pictures compare by content. FindValue and Binary
// are dereferenced without checks, so the value must exist and must be binary.
std::vector<uint8_t> ImageOf(const core::DataGroup& object, const char* name) {
    const core::BinaryBuffer* b = object.FindValue(name)->Binary();
    return std::vector<uint8_t>(b->Data(), b->Data() + b->Size());
}

}  // namespace

TEST_F(MenuTest, ApplyLanguage) {
    core::DataGroup root = Project();
    testutil::AddLanguage(root, "German", "Deutsch", {1, 2}, 0x80);
    // German's first object is wider; its position must not follow.
    core::DataGroup* german = root.FindGroup("Objects")->FindValue("German")->Group();
    // Object 1 gets a width of 44 and an XPos of 150. The checks below expect a width of 44 but a
    // left edge of 10, so the size follows German and the 150 is ignored.
    german->FindValue("1")->Group()->SetValue("Width", core::DataValue(44u));
    german->FindValue("1")->Group()->SetValue("XPos", core::DataValue(150u));
    // Stored before Load so the window opens in English, which the ASSERT after Load confirms.
    StoreLanguage("English");
    shell::MenuWindow* menu = Load(root);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->CurrentLanguage(), "English");

    ASSERT_TRUE(menu->ApplyLanguage("German"));
    EXPECT_EQ(menu->CurrentLanguage(), "German");
    EXPECT_EQ(StoredLanguage(), "German");
    EXPECT_EQ(menu->GetText(), "German title");
    // Compared by address: the background must be the very entry held in the loaded project, not
    // an equal copy.
    EXPECT_EQ(menu->CurrentBackground(), &menu->GetProject().backgrounds.at("German"));
    // 4700 is the id of the first object's window, the same base the DPI test counts from.
    shell::MenuObject* object = menu->FindObject(4700);
    ASSERT_NE(object, nullptr);
    RECT r;
    ::GetWindowRect(object->Handle(), &r);
    ::MapWindowPoints(nullptr, menu->Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 44);
    // The project copy the window loaded, not root, so changing it below only matters if the
    // window reads the project again.
    core::DataGroup& loaded = *menu->GetProject().objects.at("German").FindValue("1")->Group();
    std::vector<uint8_t> first = ImageOf(loaded, "Image1");
    // Picture indexes start at 0 while the value names start at 1: Image(0) is Image1 and Image(3)
    // is Image4.
    EXPECT_EQ(object->Image(0), first);
    EXPECT_EQ(object->Image(3), ImageOf(loaded, "Image4"));
    // The cache key is language, object index and picture index. German's first object's first
    // picture sits under "German:0:0" with the same bytes.
    ASSERT_EQ(menu->ImageCache().count("German:0:0"), 1u);
    EXPECT_EQ(menu->ImageCache().at("German:0:0"), first);
    EXPECT_EQ(menu->ImageCache().count("German:1:3"), 1u);

    // The second time the pictures come from the cache, not from the project.
    loaded.SetValue("Image1", core::DataValue(testutil::Pixels(44, 20, 0x01)));
    ASSERT_TRUE(menu->ApplyLanguage("English"));
    ASSERT_TRUE(menu->ApplyLanguage("German"));
    EXPECT_EQ(object->Image(0), first);

    // A language without objects changes nothing.
    EXPECT_FALSE(menu->ApplyLanguage("Klingon"));
    EXPECT_EQ(menu->CurrentLanguage(), "German");
    EXPECT_EQ(StoredLanguage(), "German");
    EXPECT_EQ(menu->GetText(), "German title");
}

// In test mode the caption ends with three spaces and the language name in quotes.
TEST_F(MenuTest, ApplyLanguageInTestModeNamesTheLanguage) {
    core::DataGroup root = Project();
    root.SetValue("TestMode", core::DataValue(true));
    shell::MenuWindow* menu = Load(root);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->ApplyLanguage("English"));
    EXPECT_EQ(menu->GetText(), "English title   (Language is \"English\")");
}

namespace {

// Three languages: one of them without a display name.
core::DataGroup ThreeLanguages(core::DataGroup root) {
    testutil::AddLanguage(root, "German", "Deutsch", {1});
    // An empty display name is shown as "<unknown language>" in the dialog's list.
    testutil::AddLanguage(root, "Nameless", "", {1});
    return root;
}

}  // namespace

TEST_F(MenuTest, LanguageDialogListsAndRetitles) {
    shell::MenuWindow* menu = Load(ThreeLanguages(Project()));
    ASSERT_NE(menu, nullptr);
    shell::LanguageDialog dialog(*menu, "German");
    ASSERT_TRUE(dialog.Create(menu->Handle()));
    ui::ListBox list(dialog.GetItem(shell::LanguageDialog::kListId));

    static const struct {
        const char* line;
        const char* language;
    } lines[] = {{"<unknown language>", "Nameless"}, {"Deutsch", "German"}, {"English", "English"}};
    ASSERT_EQ(list.GetCount(), int(std::size(lines)));
    for (int i = 0; i < int(std::size(lines)); ++i) {
        EXPECT_EQ(list.GetItemText(i), lines[i].line) << "line " << i;
        // Each item's data points to the language's key name. It is read only while the dialog is
        // alive.
        auto* name = reinterpret_cast<const std::string*>(list.GetItemData(i));
        ASSERT_NE(name, nullptr) << "line " << i;
        EXPECT_EQ(*name, lines[i].language) << "line " << i;
    }
    EXPECT_EQ(list.GetCurSel(), 1);
    // The picture comes from the program's own resources.
    HWND picture = ::GetWindow(dialog.Handle(), GW_CHILD);
    // Walks the dialog's children to the first static control with the bitmap style. A nonzero
    // STM_GETIMAGE shows that it holds a bitmap.
    while (picture && (::GetWindowLongPtrA(picture, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP)
        picture = ::GetWindow(picture, GW_HWNDNEXT);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(::SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);

    // Every selection speaks its own language; the menu's stays.
    static const struct {
        int line;
        const char* caption;
        const char* prompt;
        const char* ok;
    } selections[] = {
        {1, "German title", "German prompt", "German OK"},
        {2, "English title", "English prompt", "English OK"},
        {0, "Nameless title", "Nameless prompt", "Nameless OK"},
    };
    for (size_t i = 0; i < std::size(selections); ++i) {
        // The first entry checks the preselected state as created. Each later entry selects its
        // line first.
        if (i > 0) automation::SelectListItem(dialog.Handle(), shell::LanguageDialog::kListId, selections[i].line);
        EXPECT_EQ(dialog.GetText(), selections[i].caption) << "selection " << i;
        EXPECT_EQ(automation::WindowText(dialog.GetItem(shell::LanguageDialog::kPromptId)), selections[i].prompt)
            << "selection " << i;
        EXPECT_EQ(automation::WindowText(dialog.GetItem(IDOK)), selections[i].ok) << "selection " << i;
        // Selected gives the key of the highlighted line, looked up through the lines table.
        EXPECT_EQ(dialog.Selected(), lines[selections[i].line].language) << "selection " << i;
    }
    // Changing the selection only changes the dialog's own texts, not the menu's language.
    EXPECT_EQ(menu->CurrentLanguage(), "English");
    dialog.End(IDCANCEL);
    // End destroys the dialog's window.
    EXPECT_FALSE(::IsWindow(dialog.Handle()));

    // A preselected language that is not in the project selects nothing.
    shell::LanguageDialog none(*menu, "Klingon");
    ASSERT_TRUE(none.Create(menu->Handle()));
    // LB_ERR is what LB_GETCURSEL returns when no line is selected.
    EXPECT_EQ(ui::ListBox(none.GetItem(shell::LanguageDialog::kListId)).GetCurSel(), LB_ERR);
}

// The answerer selects English and then presses the button. Both Cancel and the close box give
// IDCANCEL, and Selected still reports English in every case.
TEST_F(MenuTest, LanguageDialogEndsWithTheButtonPressed) {
    shell::MenuWindow* menu = Load(ThreeLanguages(Project()));
    ASSERT_NE(menu, nullptr);
    static const struct {
        int button;
        INT_PTR result;
    } cases[] = {{IDCANCEL, IDCANCEL}, {automation::kCloseBox, IDCANCEL}, {IDOK, IDOK}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        shell::LanguageDialog dialog(*menu, "German");
        // 0xdead marks a result that Run never set.
        INT_PTR result = 0xdead;
        {
            // Waits for a window captioned "German title", which is the dialog's caption while
            // German is preselected.
            automation::DialogAnswerer answer("German title", cases[i].button, [](HWND dialog) {
                automation::SelectListItem(dialog, shell::LanguageDialog::kListId, 2);  // English
            });
            result = dialog.Run();
            EXPECT_TRUE(answer.Answered()) << "case " << i;
        }
        EXPECT_EQ(result, cases[i].result) << "case " << i;
        EXPECT_EQ(dialog.Selected(), "English") << "case " << i;
    }
}

TEST_F(MenuTest, MessagesSpeakTheCurrentLanguage) {
    shell::MenuWindow* menu = Load(Project());
    ASSERT_NE(menu, nullptr);
    std::string text;
    {
        automation::DialogAnswerer answer("English title", IDOK,
                                          [&](HWND box) { text = automation::MessageBoxText(box); });
        // Bracketed names are replaced by the current language's texts, and a name the language
        // lacks stays as written. The '|' becomes a line break, giving "English
        // prompt\n[MISSING]".
        EXPECT_EQ(menu->ShowMessage("[AUTORUN_LANGUAGE_SELECT]|[MISSING]", "[APP_TITLE]", MB_OK), IDOK);
    }
    EXPECT_EQ(text, "English prompt\n[MISSING]");
}

// Each language's name and texts are stored in its own code page; the list
// shows every name in its own script and the dialog speaks the highlighted
// language in its script, on a system whose code page is neither.
TEST_F(MenuTest, LanguageDialogShowsEachLanguageInItsScript) {
    static const struct {
        const char* language;
        UINT codePage;
        const char* name;
        const char* prompt;
    } languages[] = {
        {"English", 1252, "English", "Choose a language"},
        {"Hebrew", 1255, "עברית", "בחרו שפה"},
        {"Japanese", 932, "日本語", "言語を選択|ポ"},  // ポ ends in the byte of '|'
        {"Russian", 1251, "Русский", "Выберите язык"},
    };
    core::DataGroup root = Project();
    for (const auto& l : languages) {
        // English is already in Project(), so only the others are added. All four then get their
        // code page and texts.
        if (std::string(l.language) != "English") testutil::AddLanguage(root, l.language, "", {1});
        core::DataGroup& texts = *root.FindGroup("Languages")->FindGroup(l.language);
        core::DataValue page;
        page.SetInt32(int32_t(l.codePage));
        texts.SetValue("CodePage", page);
        // The name and the prompt are stored as bytes in the language's own code page, not in
        // UTF-8.
        texts.SetValue("Name", core::DataValue(automation::InCodePage(l.name, l.codePage)));
        texts.SetValue("AUTORUN_LANGUAGE_SELECT", core::DataValue(automation::InCodePage(l.prompt, l.codePage)));
    }
    shell::MenuWindow* menu = Load(root);
    ASSERT_NE(menu, nullptr);
    shell::LanguageDialog dialog(*menu, "English");
    ASSERT_TRUE(dialog.Create(menu->Handle()));
    HWND list = dialog.GetItem(shell::LanguageDialog::kListId);
    // Wide messages read the list independently of the system's code page.
    ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), LRESULT(std::size(languages)));
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        // The list sorts by what it shows: find the language's line by its data.
        int i = 0;
        // Finds the line whose data names this language. If none does, the ASSERT below stops the
        // test.
        while (i < int(std::size(languages)) &&
               *reinterpret_cast<const std::string*>(::SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0)) != l.language)
            ++i;
        ASSERT_LT(i, int(std::size(languages)));
        wchar_t line[128];
        // Filled with '*' beforehand. Only the length that LB_GETTEXT returns is compared.
        std::fill(std::begin(line), std::end(line), L'*');
        LRESULT length = ::SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(line));
        ASSERT_GT(length, 0);
        EXPECT_EQ(std::wstring(line, size_t(length)), automation::FromUtf8(l.name));

        automation::SelectListItem(dialog.Handle(), shell::LanguageDialog::kListId, i);
        wchar_t prompt[128] = {};
        ::GetWindowTextW(dialog.GetItem(shell::LanguageDialog::kPromptId), prompt, 128);
        std::wstring expected = automation::FromUtf8(l.prompt);
        // Only a decoded '|' becomes a line break. The Japanese prompt's ポ therefore stays whole,
        // which it would not if the bytes were split in code page 932.
        for (wchar_t& c : expected)
            if (c == L'|') c = L'\n';
        EXPECT_EQ(std::wstring(prompt), expected);
    }
    // The dialog was made with Create, so it is destroyed here, before the fixture tears the menu
    // down.
    dialog.Destroy();
}
