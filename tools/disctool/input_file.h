// Reading the files a command is given: a folder, a device or a missing file
// is named as such rather than failing somewhere inside a reader.
#pragma once

#include <string>

namespace disctool {

// Empty when path is a regular file; otherwise why it cannot be read as one
// ("is a folder, not a file", "no such file", ...).
std::string NotAFile(const std::string& path);
inline constexpr char kNoSuchFile[] = "no such file";

}  // namespace disctool
