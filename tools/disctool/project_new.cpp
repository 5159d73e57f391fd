// disctool project new: a small complete project to start from. It installs,
// uninstalls and ends; its pictures and its click are drawn here, so that the
// first build works before the author has made any media of their own.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/disctool/ansi_text.h"
#include "tools/disctool/builtin_texts.h"
#include "tools/disctool/arguments.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/png_io.h"
#include "tools/disctool/project.h"

namespace fs = std::filesystem;

namespace disctool {

namespace {

const char kNewUsage[] =
    "usage: disctool project new DIR [--languages English,Deutsch,...]\n"
    "\n"
    "Writes a small complete project into DIR (which must not exist or be empty):\n"
    "project.yaml with an Install, an Uninstall and an Exit entry, one language per name\n"
    "given (default English), the installer's files, registry values (the programs-list\n"
    "entry with its uninstall command) and Start-menu shortcut, drawn pictures, a click\n"
    "sound and a payload folder. 'disctool project check DIR' passes on it and\n"
    "'disctool project build DIR -o DISC' makes it a disc.\n";

const int kWidth = 480, kHeight = 320, kButtonW = 180, kButtonH = 44;

struct Rgb {
    int r, g, b;
};

// Pixel blocks as png_io writes them: blue, green, red, unused.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 4, 0) {}
    void Set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
    }
};

Rgb Mix(Rgb a, Rgb b, double t) {
    return {int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t)};
}

// The symbol of each entry, drawn in the left part of its button: a down
// arrow (install), a cross (uninstall), an arrow out of a door (exit).
bool InSymbol(int entry, int x, int y) {
    const int cx = 26, cy = kButtonH / 2;
    const int dx = x - cx, dy = y - cy;
    switch (entry) {
    case 0:  // arrow down
        return (std::abs(dx) <= 3 && dy >= -13 && dy <= 2) || (dy > 0 && dy <= 12 && std::abs(dx) <= 12 - dy);
    case 1:  // cross
        return std::abs(dx) <= 12 && std::abs(dy) <= 12 && (std::abs(dx - dy) <= 3 || std::abs(dx + dy) <= 3);
    default:  // a door frame and an arrow leaving it
        return ((dx == -12 || dx == -11 || dx == 2 || dx == 3) && std::abs(dy) <= 13) ||
               ((dy == -13 || dy == -12 || dy == 12 || dy == 13) && dx >= -12 && dx <= 3) ||
               (std::abs(dy) <= 2 && dx >= -6 && dx <= 12) || (dx > 6 && dx <= 14 && std::abs(dy) <= 14 - dx);
    }
}

// state: 0 at rest, 1 hot, 2 pressed, 3 greyed.
Canvas Button(int entry, int state) {
    static const Rgb kFaces[4] = {{46, 84, 150}, {70, 118, 196}, {30, 60, 112}, {128, 128, 128}};
    const Rgb face = kFaces[state], light = Mix(face, {255, 255, 255}, 0.35), dark = Mix(face, {0, 0, 0}, 0.45);
    const Rgb ink = state == 3 ? Rgb{200, 200, 200} : Rgb{255, 255, 255};
    Canvas c(kButtonW, kButtonH);
    for (int y = 0; y < kButtonH; ++y)
        for (int x = 0; x < kButtonW; ++x) {
            const bool edge = x < 2 || y < 2 || x >= kButtonW - 2 || y >= kButtonH - 2;
            const bool topLeft = x < 2 || y < 2;
            Rgb col = Mix(face, dark, double(y) / kButtonH * 0.5);
            if (edge) col = (topLeft != (state == 2)) ? light : dark;
            if (InSymbol(entry, x - (state == 2), y - (state == 2))) col = ink;
            c.Set(x, y, col);
        }
    return c;
}

Canvas Background() {
    Canvas c(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Rgb col = Mix({16, 28, 56}, {58, 92, 150}, double(y) / kHeight);
            if ((x + y) % 24 == 0) col = Mix(col, {255, 255, 255}, 0.06);  // a faint diagonal pattern
            c.Set(x, y, col);
        }
    return c;
}

// 8-bit mono PCM: a short tone that dies away.
std::string Click() {
    const uint32_t rate = 22050, samples = rate / 25;
    std::string w;
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) w += char(uint8_t(v >> (8 * k)));
    };
    auto u16 = [&](uint16_t v) {
        w += char(uint8_t(v));
        w += char(uint8_t(v >> 8));
    };
    w += "RIFF";
    u32(36 + samples);
    w += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    w += "data";
    u32(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        w += char(uint8_t(128 + 90 * std::exp(-t * 120) * std::sin(2 * M_PI * 1400 * t)));
    }
    return w;
}

bool WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Letters and digits of the folder's name, as the registry names the application.
std::string ApplicationIdFrom(const fs::path& dir) {
    std::string id;
    for (char c : dir.filename().string())
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) id += c;
    if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id = "MyApplication" + id;
    return id;
}

std::string ProjectYaml(const std::string& id, const std::vector<const BuiltinLanguage*>& languages) {
    std::string y;
    y += "# A new disc project made by 'disctool project new'. docs/authoring.md describes every key.\n"
         "# Check it:  disctool project check .\n"
         "# Build it:  disctool project build . -o ../disc\n"
         "\n"
         "ApplicationName: \"[APP_TITLE]\"     # a text of each language below\n"
         "ApplicationID: " + id + "          # names the application in the registry\n"
         "DefaultLanguage: " + std::string(languages[0]->names[0]) + "\n"
         "Width: " + std::to_string(kWidth) + "\n"
         "Height: " + std::to_string(kHeight) + "\n"
         "UseInstaller: true\n"
         "UseInstallerStartMenu: true\n"
         "Version: \"1.0\"\n"
         "Publisher: My Company             # shown in the programs list and the file's details\n"
         "\n"
         "# The menu entries. Install shows until the application is installed; Uninstall\n"
         "# is greyed until then. The wizard's and the menu's standard texts are built in.\n"
         "Controllers:\n"
         "  - Name: Install\n"
         "    Sound: media/click.wav\n"
         "    Actions: [install]\n"
         "    Dependencies: [not-installed]\n"
         "  - Name: Uninstall\n"
         "    Sound: media/click.wav\n"
         "    Actions: [require-admin, uninstall]\n"
         "    Dependencies: [installed]\n"
         "  - Name: Exit\n"
         "    Sound: media/click.wav\n"
         "    Actions: [exit]\n"
         "\n"
         "# Each language: its pictures and places, and its own texts. Replace the pictures\n"
         "# in media/ with your own (PNG, the same sizes).\n"
         "Languages:\n";
    static const char* const kEntries[3] = {"Install", "Uninstall", "Exit"};
    static const char* const kFiles[3] = {"install", "uninstall", "exit"};
    for (const BuiltinLanguage* l : languages) {
        char langid[16];
        std::snprintf(langid, sizeof langid, "%d", l->langid);
        y += "  " + std::string(l->names[0]) + ":\n    ID: \"" + langid + "\"\n    Background: media/background.png\n"
             "    Objects:\n";
        for (int e = 0; e < 3; ++e) {
            y += "      - {Controller: " + std::string(kEntries[e]) + ", XPos: 40, YPos: " + std::to_string(110 + 60 * e);
            for (int s = 1; s <= 4; ++s)
                y += ", Image" + std::to_string(s) + ": media/" + kFiles[e] + "-" + std::to_string(s) + ".png";
            y += "}\n";
        }
        y += "    Texts:\n      APP_TITLE: My Application\n";
    }
    y += "\n"
         "# What the wizard installs: payload/ becomes the folder the user picks; Setup.exe\n"
         "# and dsetup.dll come along from the disc so that the installed copy can uninstall.\n"
         "Installer:\n"
         "  Files: payload\n"
         "  DiscFiles: [Setup.exe, dsetup.dll]\n"
         "  # The entry in the system's list of installed programs, and the record of the\n"
         "  # install that the installed / not-installed dependencies read. Your own keys\n"
         "  # go under Registry (HKEY_LOCAL_MACHINE: Software: ...).\n"
         "  Register: true\n"
         "  StartMenu:\n"
         "    \"[StartMenu]\":\n"
         "      \"[APP_TITLE]\": {Target: \"[TargetFolder]\\\\Setup.exe\", CurrentDir: \"[TargetFolder]\", "
         "IconName: \"[TargetFolder]\\\\Setup.exe\", IconIndex: 0}\n";
    return y;
}

}  // namespace

int NewProject(int argc, char** argv) {
    std::string dir, list = "English";
    // Read in order: what is wrong before a later --help is said first.
    Arguments args(argc, argv);
    while (args.Next()) {
        if (args.IsHelp()) return std::fputs(kNewUsage, stdout), 0;
        if (args.Is("--languages")) {
            if (!args.Value(&list)) return 2;
        } else if (args.IsOption()) {
            return Fail("project new: unknown option '%s'", args.Current()), 2;
        } else if (!dir.empty()) {
            return Fail("project new: one DIR only; '%s' is one too many", args.Current()), 2;
        } else {
            dir = args.Current();
        }
    }
    if (dir.empty()) return Fail("project new: no DIR given (see 'disctool project new --help')"), 2;

    std::vector<const BuiltinLanguage*> languages;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        const BuiltinLanguage* l = FindBuiltinLanguage("", {name});
        if (!l) {
            std::string known;
            for (const BuiltinLanguage* b : BuiltinLanguages()) known += (known.empty() ? "" : ", ") + std::string(b->names[0]);
            return Fail("project new: '%s' is no language with built-in texts (one of: %s)", name.c_str(), known.c_str()), 2;
        }
        for (const BuiltinLanguage* seen : languages)
            if (seen == l) return Fail("project new: '%s' is given twice", name.c_str()), 2;
        languages.push_back(l);
    }
    if (languages.empty()) return Fail("project new: --languages names no language"), 2;

    std::error_code ec;
    const fs::path root(dir);
    if (fs::exists(root, ec) && (!fs::is_directory(root, ec) || !fs::is_empty(root, ec)))
        return Fail("%s: exists and is not an empty folder; not writing a project into it", dir.c_str());
    fs::create_directories(root / "media", ec);
    if (!ec) fs::create_directories(root / "payload", ec);
    if (ec) return Fail("%s: cannot be created (%s)", dir.c_str(), ec.message().c_str());

    // Every language shows the same pictures: each is written once.
    std::string why;
    auto png = [&](const std::string& name, const Canvas& c) {
        return WritePng((root / "media" / name).string(), uint32_t(c.w), uint32_t(c.h), c.px.data(), &why);
    };
    bool ok = png("background.png", Background());
    static const char* const kFiles[3] = {"install", "uninstall", "exit"};
    for (int e = 0; ok && e < 3; ++e)
        for (int s = 0; ok && s < 4; ++s) ok = png(std::string(kFiles[e]) + "-" + std::to_string(s + 1) + ".png", Button(e, s));
    if (!ok) return Fail("%s: a picture cannot be written: %s", dir.c_str(), why.c_str());
    const std::string id = ApplicationIdFrom(fs::absolute(root).lexically_normal());
    if (!WriteBytes(root / "media" / "click.wav", Click()) ||
        !WriteBytes(root / "payload" / "ReadMe.txt",
                    "This file stands for the application. Put the files to install into payload/.\r\n") ||
        !WriteBytes(root / "project.yaml", ProjectYaml(id, languages)))
        return Fail("%s: cannot be written", dir.c_str());
    std::printf("%s: new project written (%zu language%s); next: disctool project check %s\n",
                (root / "project.yaml").string().c_str(), languages.size(), languages.size() > 1 ? "s" : "",
                dir.c_str());
    return 0;
}

}  // namespace disctool
