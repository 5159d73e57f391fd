// Built-in translations of the texts the runtime itself shows (menu errors,
// language dialog, installer wizard, uninstaller): a project language that
// lacks one gets it from here, chosen by the language's ID or name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/disctool/project.h"

namespace disctool {

inline constexpr size_t kStandardTextCount = std::size(schema::kMenuTextKeys) + std::size(schema::kInstallerTextKeys);

struct BuiltinLanguage {
    int langid;                // the Windows LANGID it is written for; its low 10 bits name the language
    const char* names[3];      // names it goes by, compared without case (UTF-8)
    const char* texts[kStandardTextCount];  // UTF-8, in the order of StandardTextKeys()
};

// kMenuTextKeys followed by kInstallerTextKeys.
const std::vector<const char*>& StandardTextKeys();
const std::vector<const BuiltinLanguage*>& BuiltinLanguages();

// The built-in language of a project language: by its ID (a LANGID in decimal
// or 0x hexadecimal) first, else by one of its names (UTF-8). Null when none fits.
const BuiltinLanguage* FindBuiltinLanguage(const std::string& id, const std::vector<std::string>& names);

// The code page of a language that names none: its ID's (a LANGID), else the
// one of the built-in language its names (UTF-8) are, else 1252.
int DerivedCodePage(const std::string& id, const std::vector<std::string>& names);

}  // namespace disctool
