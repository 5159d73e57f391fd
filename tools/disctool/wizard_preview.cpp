// disctool project preview: the installer wizard's pages of each language,
// laid out in the geometry of the runtime's dialog templates
// (resources/wizard.rc), so that an author sees a text that is missing or
// does not fit without Windows. Dialog units become pixels as they do for
// 8-point MS Sans Serif at 96 dots per inch (6 x 13 base units); the texts
// are drawn with the built-in preview font of about the same metrics.
#include <cstdio>
#include <filesystem>
#include <map>

#include "tools/disctool/code_page.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/png_io.h"
#include "tools/disctool/preview_font.h"
#include "tools/disctool/project.h"

namespace fs = std::filesystem;

namespace disctool {

namespace {

const uint32_t kFace = 0xD4D0C8, kWhite = 0xFFFFFF, kShadow = 0x808080, kDark = 0x404040, kText = 0x000000,
               kCaption = 0x0A246A, kProblem = 0xE00000, kHeaderArt = 0xA6CAF0;
const int kCaptionHeight = 18;

// Converts horizontal dialog units to pixels at a base width of 6 (4 units per base width),
// rounding to nearest: X(10) = (60 + 2) / 4 = 15, and the canvas width X(280) = 1682 / 4 = 420.
int X(int du) { return (du * 6 + 2) / 4; }
// Converts vertical dialog units to pixels at a base height of 13 (8 units per base height): Y(8)
// = (104 + 4) / 8 = 13, one text line, and Y(210) = 2734 / 8 = 341.
int Y(int du) { return (du * 13 + 4) / 8; }

struct Rect {
    // Controls of a page are offset by Draw into the frame; the frame's own rectangles are used as
    // they stand.
    int x, y, w, h;  // dialog units
};

// Box draws only a shadow frame; Edit and List draw a white sunken field with their contents;
// Label, Button and Group go through PageDrawer::Text.
enum class Kind { Label, Button, Group, Edit, List, Box };

// One control of a page: where it is and what it shows.
struct Control {
    Kind kind;
    Rect at;                 // in the page (or the frame for the frame's own)
    const char* text;        // a text as the runtime sets it ("[KEY]"), or null
    // May be a key ("[License]"), a literal ("Accessories") or a mix; it is expanded like a text.
    const char* contents;    // for edit boxes: what the runtime puts in them ("" for nothing)
};

struct Page {
    const char* name;
    const char* title;  // the key of the page's title
    std::vector<Control> controls;
    // Entries that give no buttons keep these; the license page swaps in Yes and No.
    const char* next = "[INSTALL_GENERAL_NEXTBUTTON]";
    const char* cancel = "[INSTALL_GENERAL_CANCELBUTTON]";
    // With null the page is always drawn; otherwise WriteWizardPreview skips it when the tree's
    // Bool of this name is false.
    const char* setting = nullptr;  // the page is shown when this setting is on
};

// The pages in the order the runtime shows them, as resources/wizard.rc places their controls.
const std::vector<Page>& Pages() {
    // Built once on the first call; the order fixes the numbers in the PNG names.
    static const std::vector<Page> pages = {
        {"welcome", "[INSTALL_WELCOME_TITLE]",
         {{Kind::Box, {0, 0, 20, 20}, nullptr, nullptr},
          {Kind::Label, {30, 0, 235, 18}, "[INSTALL_WELCOME_MESSAGE]", nullptr},
          {Kind::Label, {0, 27, 265, 110}, "[INSTALL_WELCOME_INFO]", nullptr}}},
        {"license", "[INSTALL_LICENSE_TITLE]",
         {{Kind::Box, {0, 0, 20, 20}, nullptr, nullptr},
          {Kind::Label, {30, 0, 235, 17}, "[INSTALL_LICENSE_MESSAGE]", nullptr},
          {Kind::Edit, {0, 27, 265, 89}, nullptr, "[License]"},
          {Kind::Label, {0, 121, 265, 16}, "[INSTALL_LICENSE_INFO]", nullptr}},
         "[INSTALL_GENERAL_YESBUTTON]", "[INSTALL_GENERAL_NOBUTTON]", "ShowLicense"},
        {"registration", "[INSTALL_REGISTRATION_TITLE]",
         {{Kind::Label, {0, 0, 265, 33}, "[INSTALL_REGISTRATION_MESSAGE]", nullptr},
          {Kind::Label, {0, 39, 265, 8}, "[INSTALL_REGISTRATION_NAME]", nullptr},
          {Kind::Edit, {0, 48, 265, 12}, nullptr, ""},
          {Kind::Label, {0, 69, 265, 8}, "[INSTALL_REGISTRATION_COMPANY]", nullptr},
          {Kind::Edit, {0, 78, 265, 12}, nullptr, ""}},
         "[INSTALL_GENERAL_NEXTBUTTON]", "[INSTALL_GENERAL_CANCELBUTTON]", "ShowRegistration"},
        {"target", "[INSTALL_TARGET_TITLE]",
         {{Kind::Label, {0, 0, 265, 84}, "[INSTALL_TARGET_MESSAGE]", nullptr},
          {Kind::Group, {0, 106, 266, 31}, "[INSTALL_TARGET_DESTINATIONDIRECTORY]", nullptr},
          {Kind::Edit, {7, 119, 178, 12}, nullptr, "[TargetFolder]"},
          {Kind::Button, {191, 117, 67, 12}, "[INSTALL_TARGET_BROWSE]", nullptr}}},
        {"startmenu", "[INSTALL_STARTMENU_TITLE]",
         {{Kind::Label, {0, 0, 265, 55}, "[INSTALL_STARTMENU_MESSAGE]", nullptr},
          {Kind::Label, {0, 55, 265, 8}, "[INSTALL_STARTMENU_PROGRAMFOLDER]", nullptr},
          {Kind::Edit, {0, 66, 265, 12}, nullptr, "[StartMenu]"},
          {Kind::Label, {0, 82, 265, 8}, "[INSTALL_STARTMENU_EXISTINGFOLDERS]", nullptr},
          {Kind::List, {0, 91, 265, 46}, nullptr, "Accessories"}},
         "[INSTALL_GENERAL_NEXTBUTTON]", "[INSTALL_GENERAL_CANCELBUTTON]", "UseInstallerStartMenu"},
        {"ready", "[INSTALL_READY_TITLE]",
         {{Kind::Label, {0, 0, 265, 50}, "[INSTALL_READY_MESSAGE]", nullptr},
          {Kind::Label, {0, 52, 265, 8}, "[INSTALL_READY_CURRENTSETTINGS]", nullptr},
          {Kind::Edit, {0, 62, 265, 75}, nullptr, "[INSTALL_TARGET_TITLE]:\n      [TargetFolder]"}}},
        {"installing", "[INSTALL_INSTALLING_TITLE]",
         {{Kind::Label, {0, 0, 265, 30}, "[INSTALL_INSTALLING_MESSAGE]", nullptr},
          {Kind::Box, {0, 36, 265, 28}, nullptr, nullptr},
          {Kind::Edit, {1, 91, 263, 12}, nullptr, ""}}},
        {"done", "[INSTALL_DONE_TITLE]",
         {{Kind::Label, {0, 0, 265, 61}, "[INSTALL_DONE_MESSAGE]", nullptr}},
         "[INSTALL_GENERAL_CLOSEBUTTON]"},
        {"failed", "[INSTALL_DONE_TITLE_ERROR]",
         {{Kind::Label, {0, 0, 265, 61}, "[INSTALL_DONE_MESSAGE_ERROR]", nullptr}},
         "[INSTALL_GENERAL_CLOSEBUTTON]"},
        {"uninstalling", "[INSTALL_UNINST_UNINSTALLING_TITLE]",
         {{Kind::Label, {0, 0, 265, 30}, "[INSTALL_UNINST_UNINSTALLING_MESSAGE]", nullptr},
          {Kind::Box, {0, 36, 265, 28}, nullptr, nullptr},
          {Kind::Edit, {1, 93, 263, 8}, nullptr, ""}}},
        {"uninstalled", "[INSTALL_UNINST_DONE_TITLE]",
         {{Kind::Label, {0, 0, 265, 78}, "[INSTALL_UNINST_DONE_MESSAGE]", nullptr}},
         "[INSTALL_GENERAL_CLOSEBUTTON]"},
    };
    return pages;
}

// The texts of one language as the wizard expands them.
class Texts {
public:
    // Keeps references to the tree and the language's group, so both must outlive this object.
    Texts(const core::DataGroup& tree, const std::string& language, const core::DataGroup& texts)
        : tree_(tree), language_(language), texts_(texts), codePage_(CodePageOfLanguage(texts)) {
        // Setting gives "" for an absent or non-text value, so the folder is then "C:\Program
        // Files\" alone.
        const std::string folder = "C:\\Program Files\\" + Setting("AltApplicationName");
        // These are looked up before the language's texts in Pass, so a language text of the same
        // key never wins.
        placeholders_ = {{"ApplicationName", Setting("ApplicationName")},
                         {"AltApplicationName", Setting("AltApplicationName")},
                         {"ApplicationID", Setting("ApplicationID")},
                         {"CurrentLanguage", language},
                         {"TargetFolder", folder},
                         {"StartMenu", Setting("ApplicationName")},
                         {"License", Setting("License")}};
    }

    // The text as the runtime shows it, in UTF-8; *missing names a key that stayed.
    std::string Expand(const std::string& text, std::string* missing) const {
        std::string current = text;
        // Pass does not rescan what it inserts, so three rounds resolve keys nested up to three
        // deep, e.g. a title whose text holds "[ApplicationName]" resolves in the second round.
        for (int round = 0; round < 3; ++round) current = Pass(current);
        missing->clear();
        // Only the first bracketed run made solely of capitals, digits and underscores is
        // reported; "[a b]" or "[]" count as plain text.
        for (size_t open = current.find('['); open != std::string::npos; open = current.find('[', open + 1)) {
            const size_t close = current.find(']', open);
            if (close == std::string::npos) break;
            const std::string key = current.substr(open + 1, close - open - 1);
            if (!key.empty() && key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos) {
                *missing = key;
                break;
            }
        }
        // Replacement and "|" work on bytes of the language's code page; only the finished text is
        // converted.
        std::string utf8;
        CodePageToUtf8(current, codePage_, &utf8);
        return utf8;
    }

    bool RightAligned() const {
        const core::DataValue* v = texts_.FindValue("RightAligned");
        // A non-text value in the language overrides the tree; a text value there, or none, falls
        // back to the tree's setting.
        return v && !v->TextObject() ? v->Bool() : tree_.GetValue("RightAligned").Bool();
    }

private:
    std::string Setting(const char* key) const {
        const core::DataValue* v = tree_.FindValue(key);
        return v && v->TextObject() ? *v->TextObject() : "";
    }
    // One pass of the language's texts and the placeholders: "[KEY]" is
    // replaced by its text, "|" by a line break.
    std::string Pass(const std::string& text) const {
        // One left-to-right scan: for "[[KEY]" the first "[" finds the key "[KEY", which is
        // unknown, so "[" is copied and the next "[" resolves KEY.
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '|') {
                out += '\n';
                continue;
            }
            const size_t close = text[i] == '[' ? text.find(']', i) : std::string::npos;
            if (close != std::string::npos) {
                const std::string key = text.substr(i + 1, close - i - 1);
                auto p = placeholders_.find(key);
                const core::DataValue* v = texts_.FindValue(key);
                // A key whose language value is not text is left in place, bracket and all.
                if (p != placeholders_.end() || (v && v->TextObject())) {
                    out += p != placeholders_.end() ? p->second : *v->TextObject();
                    i = close;
                    continue;
                }
            }
            out += text[i];
        }
        return out;
    }

    const core::DataGroup& tree_;
    std::string language_;
    const core::DataGroup& texts_;
    int codePage_;
    std::map<std::string, std::string> placeholders_;
};

// What is wrong with a text: by its key, the first page that shows it, how
// many pages do and what is wrong; the frame's texts show on every page.
struct Problem {
    // The file is the PNG of the first page that reported the key; what is the finished message.
    std::string file, what;
    // Counted per report, so a text shown on four pages counts 4.
    int pages = 0;
};
using Problems = std::map<std::string, Problem>;

// Draws one page and says what does not fit or is missing.
class PageDrawer {
public:
    PageDrawer(const Texts& texts, const std::string& file, Problems* problems)
        : texts_(texts), file_(file), problems_(problems), canvas_(X(280), kCaptionHeight + Y(210), kFace) {}

    void Draw(const Page& page) {
        std::string missing;
        // The caption bar, as the frame's window shows it.
        canvas_.Fill(0, 0, canvas_.width, kCaptionHeight, kCaption);
        // With caption set, Text ignores this rectangle's y and height: it draws at pixel row 3,
        // one line high, never right-aligned.
        Text(Kind::Label, {2, 0, 276, 11}, "[ApplicationName]", kWhite, true, true);
        // The frame: the white header with the page's title and the picture, the lines, the buttons.
        canvas_.Fill(X(0), Top(0), X(228), Y(29), kWhite);
        // X(232) = 348 and X(47) = 71, ending at 419, inside the 420-pixel canvas.
        canvas_.Fill(X(232), Top(0), X(47), Y(29), kHeaderArt);
        Etched({23, 31, 241, 1});
        Etched({7, 181, 270, 1});
        // Frame rectangles are not offset; only page controls get the 7 and 37 unit shift below.
        Text(Kind::Label, {9, 9, 210, 11}, page.title, kText, true);
        Text(Kind::Button, {116, 189, 50, 14}, "[INSTALL_GENERAL_BACKBUTTON]");
        Text(Kind::Button, {166, 189, 50, 14}, page.next);
        Text(Kind::Button, {223, 189, 50, 14}, page.cancel);
        for (const Control& c : page.controls) {
            // Page controls start at (7, 37) units: the welcome message at (30, 0) lands at X(37)
            // = 56, Top(37) = 18 + 60 = 78 pixels.
            const Rect at{7 + c.at.x, 37 + c.at.y, c.at.w, c.at.h};
            switch (c.kind) {
            case Kind::Box: canvas_.Frame(X(at.x), Top(at.y), X(at.w), Y(at.h), kShadow); break;
            case Kind::Edit:
            case Kind::List: {
                canvas_.Fill(X(at.x), Top(at.y), X(at.w), Y(at.h), kWhite);
                Sunken(at);
                // What edit boxes hold scrolls; only its first lines show.
                const std::string contents = texts_.Expand(c.contents, &missing);
                // Two pixels inside the sunken border, so lines beyond the box's height are cut
                // off.
                const Clip clip{X(at.x) + 2, Top(at.y) + 2, X(at.x + at.w) - 2, Top(at.y + at.h) - 2};
                int y = Top(at.y) + 1;
                bool tooWide;
                // Six pixels narrower than the box for border and margin; these boxes scroll, so
                // their length is not reported as a problem.
                for (const std::string& line : WrapText(contents, X(at.w) - 6, &tooWide)) {
                    DrawText(&canvas_, X(at.x) + 3, y, line, kText, clip);
                    y += kPreviewLineHeight;
                }
                break;
            }
            // Label, Button and Group all draw through Text.
            default: Text(c.kind, at, c.text); break;
            }
        }
    }

    const Canvas& Picture() const { return canvas_; }

private:
    // Every page coordinate sits below the caption bar: Top(0) = 18.
    int Top(int du) const { return kCaptionHeight + Y(du); }

    void Etched(const Rect& r) {
        canvas_.Fill(X(r.x), Top(r.y), X(r.w), 1, kShadow);
        // Shadow line above a white one gives the etched divider.
        canvas_.Fill(X(r.x), Top(r.y) + 1, X(r.w), 1, kWhite);
    }
    void Sunken(const Rect& r) {
        const int x = X(r.x), y = Top(r.y), w = X(r.w), h = Y(r.h);
        canvas_.Fill(x, y, w, 1, kShadow), canvas_.Fill(x, y, 1, h, kShadow);
        // Shadow top and left, white bottom and right, so the field looks pressed in.
        canvas_.Fill(x, y + h - 1, w, 1, kWhite), canvas_.Fill(x + w - 1, y, 1, h, kWhite);
    }
    void Raised(int x, int y, int w, int h) {
        canvas_.Fill(x, y, w, 1, kWhite), canvas_.Fill(x, y, 1, h, kWhite);
        // The reverse of Sunken, with a second, inner shadow line on bottom and right.
        canvas_.Fill(x, y + h - 1, w, 1, kDark), canvas_.Fill(x + w - 1, y, 1, h, kDark);
        canvas_.Fill(x + 1, y + h - 2, w - 2, 1, kShadow), canvas_.Fill(x + w - 2, y + 1, 1, h - 2, kShadow);
    }

    // A text in its control: wrapped and clipped as Windows does; a text
    // that does not fit is framed in red, a missing one drawn in red.
    void Text(Kind kind, const Rect& r, const char* key, uint32_t colour = kText, bool bold = false,
              bool caption = false) {
        std::string missing;
        const std::string text = texts_.Expand(key, &missing);
        int x = X(r.x), y = caption ? 3 : Top(r.y), w = X(r.w), h = caption ? kPreviewLineHeight : Y(r.h);
        // A missing key colours the whole text red and is reported; the overflow check below is
        // then skipped, so one text gives one problem.
        if (!missing.empty()) {
            colour = kProblem;
            Report("[" + missing + "]", "is no text of this language: the wizard shows it as it is");
        }
        bool overflow = false;
        std::string why;
        if (kind == Kind::Button) {
            Raised(x, y, w, h);
            const int width = TextWidth(text);
            // Four pixels are left for the border: a 50-unit button is X(50) = 75 pixels, so the
            // text may take 71.
            overflow = width > w - 4;
            const Clip clip{x + 2, y + 2, x + w - 2, y + h - 2};
            // For a text wider than the button the start falls left of it; the clip keeps the
            // drawing inside the border.
            DrawText(&canvas_, x + (w - width) / 2, y + (h - kPreviewLineHeight) / 2, text, colour, clip);
            if (overflow) why = "is " + std::to_string(width) + " pixels wide, the button " + std::to_string(w - 4);
        } else if (kind == Kind::Group) {
            // The frame starts six pixels down so its top line runs through the caption, whose
            // face-coloured fill below hides that part, at most w - 10 wide.
            canvas_.Frame(x, y + 6, w, h - 6, kShadow);
            const int width = TextWidth(text);
            canvas_.Fill(x + 8, y, std::min(width + 4, w - 10), kPreviewLineHeight, kFace);
            DrawText(&canvas_, x + 10, y, text, colour, {x + 8, y, x + w - 2, y + kPreviewLineHeight});
            // Ten pixels before the caption and two after it must fit inside the frame.
            overflow = width + 12 > w;
            if (overflow) why = "is " + std::to_string(width) + " pixels wide, the frame's caption " + std::to_string(w - 12);
        } else {
            bool tooWide = false;
            const std::vector<std::string> lines = WrapText(text, w, &tooWide, bold);
            // Right alignment comes from the language; the caption bar is always left-aligned.
            const bool right = texts_.RightAligned() && !caption;
            const Clip clip{x, y, x + w, y + h};
            for (size_t i = 0; i < lines.size(); ++i) {
                const int lineX = right ? x + w - TextWidth(lines[i], bold) : x;
                DrawText(&canvas_, lineX, y + int(i) * kPreviewLineHeight, lines[i], colour, clip, bold);
            }
            // At least one line, so a control shorter than a line still holds one.
            const int room = std::max(1, h / kPreviewLineHeight);
            overflow = int(lines.size()) > room || tooWide;
            if (overflow)
                why = tooWide ? "has a word wider than its " + std::to_string(w) + " pixels"
                              : "needs " + std::to_string(lines.size()) + " lines, the control holds " + std::to_string(room);
        }
        // Framed one pixel outside the control so the frame does not cover the text.
        if (overflow && missing.empty()) {
            canvas_.Frame(x - 1, y - 1, w + 2, h + 2, kProblem);
            Report(key, why + ": drawn cut off and framed in red");
        }
    }

    void Report(const std::string& key, const std::string& what) {
        Problem& p = (*problems_)[key];
        // Only the first report of a key records the file and message; later ones only raise the
        // count.
        if (!p.pages++) p.file = file_, p.what = key + " " + what;
    }

    const Texts& texts_;
    std::string file_;
    Problems* problems_;
    Canvas canvas_;
};

}  // namespace

bool WriteWizardPreview(const core::DataGroup& tree, const std::string& dir, std::vector<std::string>* written,
                        std::vector<std::string>* problems) {
    const core::DataGroup* languages = tree.FindGroup(schema::kLanguages);
    // No languages or no installer is nothing to preview, not a failure, so true is returned with
    // nothing written.
    if (!languages || !tree.GetValue("UseInstaller").Bool()) return true;
    // Operator[] below gives "" for a language absent from this map.
    std::map<std::string, std::string> fileNames = PreviewFileNames(tree);
    for (const auto& [language, value] : languages->Values()) {
        // Values of the languages group that are not groups are not languages and are skipped.
        if (!value.Group()) continue;
        const Texts texts(tree, language, *value.Group());
        // Collected per language, so counts and first files are per language too.
        Problems found;
        // Counts only drawn pages, so numbers have no gaps: with ShowLicense off, registration is
        // 02.
        int number = 0;
        for (const Page& page : Pages()) {
            if (page.setting && !tree.GetValue(page.setting).Bool()) continue;
            char name[64];
            // For instance "-wizard-01-welcome.png", appended to the language's base name.
            std::snprintf(name, sizeof name, "-wizard-%02d-%s.png", ++number, page.name);
            const std::string file = fileNames[language] + name;
            PageDrawer drawer(texts, file, &found);
            drawer.Draw(page);
            const std::string path = (fs::path(dir) / file).string();
            std::string why;
            const Canvas& c = drawer.Picture();
            if (!WritePng(path, uint32_t(c.width), uint32_t(c.height), c.bgrx.data(), &why))
                return Fail("%s: %s", path.c_str(), why.c_str()), false;
            written->push_back(path);
        }
        for (const auto& [key, p] : found)
            problems->push_back(p.file + ": " + p.what +
                                (p.pages > 1 ? " (and on " + std::to_string(p.pages - 1) + " more pages)" : ""));
    }
    return true;
}

}  // namespace disctool
