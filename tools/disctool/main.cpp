// disctool: the authoring tool for disc projects.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "core/exceptions.h"

#include "tools/disctool/commands.h"

namespace disctool {

// Dispatches disctool's first argument to a command in kCommands. The command gets argc-1 and
// argv+1, so it sees its own name as argv[0]. RunGuarded turns any exception a command lets
// through into one line. Fail prints "disctool: " and the formatted line to stderr and returns 1,
// so callers can write return Fail(...). Exit codes are 0 for success, 1 for failure and 2 for bad
// usage.
int Fail(const char* format, ...) {
    std::fputs("disctool: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

}  // namespace disctool

namespace {

// The version printed by --version.
const char kVersion[] = "1.1";

struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

const Command kCommands[] = {
    {"tree", disctool::RunTree, "inspect and convert project tree files (dump, to-json, from-json)"},
    {"pack", disctool::RunPack, "write, list, extract and verify Setup.pac packages"},
    {"project", disctool::RunProject, "check, build, preview and decompile disc projects"},
    {"pe", disctool::RunPe, "list, extract and set resources of Windows programs"},
    {"ini", disctool::RunIni, "show configuration files (Tessor.ini) as JSON and compile them"},
};

void Usage(FILE* out) {
    std::fputs("usage: disctool COMMAND [ARGS...]\n\nCommands:\n", out);
    // %-8s pads each command name to eight columns so the summaries line up.
    for (const Command& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    std::fputs("\nRun 'disctool COMMAND --help' for the arguments of a command; 'disctool --version' for the version.\n", out);
}

// Every command reports its own failures as one line; this is the last guard
// that keeps an unforeseen one from ending the program with an uncaught
// exception.
int RunGuarded(const Command& c, int argc, char** argv) {
    try {
        // Handlers are tried in order; bad_alloc derives from std::exception and has to precede
        // the general handler to get its own message.
        return c.run(argc, argv);
    } catch (const std::bad_alloc&) {
        return disctool::Fail("%s: out of memory", c.name);
    } catch (const core::HException&) {
        return disctool::Fail("%s: a file ended early or could not be read", c.name);
    } catch (const core::CQmException&) {
        return disctool::Fail("%s: a GUID text is not well formed", c.name);
    } catch (const std::exception& e) {
        return disctool::Fail("%s: %s", c.name, e.what());
    } catch (...) {
        return disctool::Fail("%s: failed for an unknown reason", c.name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        Usage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("disctool %s\n", kVersion);
        return 0;
    }
    // Names compare exactly, so a command has to be written in lower case.
    for (const Command& c : kCommands)
        if (!std::strcmp(argv[1], c.name)) return RunGuarded(c, argc - 1, argv + 1);
    disctool::Fail("unknown command '%s'", argv[1]);
    Usage(stderr);
    return 2;
}
