// The arguments of a subcommand, read in one pass: flags, options with a
// value and the names in between. Every command file reads its argv through
// this, so that "--help", "-h" and the option forms mean the same everywhere.
#pragma once

#include <cstring>
#include <string>

namespace disctool {

class Arguments {
public:
    // argv[0] is the subcommand's name, the rest its arguments.
    Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // "--help" or "-h" anywhere: a command answers it before anything else.
    bool WantsHelp() const;

    // Steps to the next argument; false after the last.
    bool Next() { return ++at_ < argc_; }
    const char* Current() const { return argv_[at_]; }
    bool Is(const char* name) const { return !std::strcmp(argv_[at_], name); }
    bool IsHelp() const { return Is("--help") || Is("-h"); }
    // "-x" or "--xyz" ("-" alone is a name).
    bool IsOption() const { return argv_[at_][0] == '-' && argv_[at_][1]; }
    bool HasValue() const { return at_ + 1 < argc_; }

    // The next argument as the value of the current option; false after
    // saying "OPTION needs a value" when nothing follows.
    bool Value(std::string* value);

    // The current argument is the option name, written "name value" or
    // "name=value": true with its value, empty when nothing follows (which
    // no such option takes as valid, so its own check reports it).
    bool Option(const char* name, std::string* value);

private:
    int argc_;
    char** argv_;
    int at_ = 0;
};

}  // namespace disctool
