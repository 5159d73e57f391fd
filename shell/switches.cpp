/*
 * Turns a command line into words and the words into a Switches record. SplitCommandWords drops
 * the program's own word and strips quotes. ParseSwitches then matches each word against two
 * tables, one of plain flags and one of name=value switches, and puts every word it cannot place
 * under bad. The menu's own switches count as known without setting any field, so callers read
 * them through first.
 */
#include "shell/switches.h"

namespace shell {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    // The first word is the program's path: it is split like the others but never kept.
    bool program = true;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string word;
        bool quoted = false;
        // A quote toggles quoting and is itself dropped, so blanks inside quotes stay in the word:
        // -dir="C:\Program Files\Demo" becomes -dir=C:\Program Files\Demo. An unclosed quote runs
        // to the end of the line.
        for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
            if (line[i] == '"') quoted = !quoted;
            else word += line[i];
        }
        // A word made only of quotes ("") is kept as an empty word, which ParseSwitches then puts
        // under bad because it is shorter than two characters.
        if (!program) words.push_back(word);
        program = false;
    }
    return words;
}

Switches ParseSwitches(const std::vector<std::string>& words) {
    Switches s;
    if (!words.empty()) s.first = words[0];
    // Pointers to members let one loop set any flag. help appears twice, so that -help and -? both
    // set it.
    static const struct {
        const char* name;
        bool Switches::*flag;
    } kFlags[] = {
        {"silent", &Switches::silent},         {"progress", &Switches::progress},
        {"uninst", &Switches::uninst},         {"help", &Switches::help},
        {"?", &Switches::help},                {"nostartmenu", &Switches::noStartMenu},
        {"norestart", &Switches::noRestart},   {"acceptlicense", &Switches::acceptLicense},
    };
    static const struct {
        const char* name;
        std::optional<std::string> Switches::*value;
    } kValues[] = {
        {"dir", &Switches::dir},   {"group", &Switches::group}, {"lang", &Switches::lang},
        {"log", &Switches::log},   {"name", &Switches::name},   {"company", &Switches::company},
    };
    for (const std::string& word : words) {
        // "-silent" as the menu writes its own switches, "/silent" as many installers do.
        if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) {
            s.bad.push_back(word);
            continue;
        }
        const std::string body = word.substr(1);
        // Without '=', equals is npos and substr(0, npos) takes the whole body, so the word is
        // looked up only as a flag. With '=', it is looked up only as a value switch, so -silent=1
        // goes under bad.
        const size_t equals = body.find('=');
        const std::string name = body.substr(0, equals);
        bool known = false;
        if (equals == std::string::npos) {
            for (const auto& f : kFlags)
                if (name == f.name) {
                    s.*f.flag = true;
                    known = true;
                }
            // The menu's own switches, which start-up reads as before.
            known = known || name == "restart" || name == "checkrestart";
        } else {
            for (const auto& v : kValues)
                if (name == v.name && equals + 1 < body.size()) {
                    s.*v.value = body.substr(equals + 1);
                    known = true;
                }
        }
        // A known name spelled with another case, or a value switch written without '=', also
        // lands here.
        if (!known) s.bad.push_back(word);
    }
    return s;
}

// RunUnattended always logs this text, and shows it in a message box only when the run is neither
// silent nor progress.
std::string SwitchHelp() {
    return "Setup.exe [switches]\n"
           "\n"
           "(none)\tshows the menu\n"
           "-silent\tinstalls without any window\n"
           "-progress\tinstalls showing only its progress\n"
           "-uninst\tremoves the installed application (with -silent: without any window)\n"
           "-dir=PATH\tthe folder to install to\n"
           "-group=NAME\tthe Start-menu folder\n"
           "-nostartmenu\tno Start-menu folder or shortcuts\n"
           "-lang=NAME\tthe language, as the project names it\n"
           "-log=PATH\twrites every install line, its result and each error to PATH (UTF-8)\n"
           "-name=TEXT, -company=TEXT\tthe registration page's values\n"
           "-acceptlicense\taccepts the licence of a silent install\n"
           "-norestart\tnever restarts the computer on its own\n"
           "-help, /?\tshows this text\n"
           "\n"
           "Exit codes: 0 success, 2 licence not accepted, 1602 cancelled, 1603 failed and rolled back, "
           "1618 another Setup.exe of this application is running, 1622 the log cannot be written, "
           "1639 a bad switch, 1641 a restart was started, 3010 success, a restart is needed.";
}

}  // namespace shell
