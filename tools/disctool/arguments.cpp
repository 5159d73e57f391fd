/*
 * Scans all of argv for help flags, and reads an option's value either after an equals sign or
 * from the next argument, which then moves the cursor past that value.
 */
#include "tools/disctool/arguments.h"

#include "tools/disctool/commands.h"

namespace disctool {

bool Arguments::WantsHelp() const {
    for (int i = 1; i < argc_; ++i)
        if (!std::strcmp(argv_[i], "--help") || !std::strcmp(argv_[i], "-h")) return true;
    return false;
}

bool Arguments::Value(std::string* value) {
    if (!HasValue()) return Fail("%s needs a value", Current()), false;
    *value = argv_[++at_];
    return true;
}

bool Arguments::Option(const char* name, std::string* value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(Current(), name, n) != 0) return false;
    if (Current()[n] == '=') {
        *value = Current() + n + 1;
        return true;
    }
    // With name "--out", "--outfile" matches the prefix but is refused here, since a longer name
    // is a different option.
    if (Current()[n] != '\0') return false;
    *value = HasValue() ? argv_[++at_] : "";
    return true;
}

}  // namespace disctool
