/*
 * Classifies a path with std::filesystem::status using the error_code overload, so a missing or
 * odd path yields a message instead of an exception.
 */
#include "tools/disctool/input_file.h"

#include <filesystem>

namespace disctool {

std::string NotAFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::is_regular_file(st)) return "";
    if (fs::is_directory(st)) return "is a folder, not a file";
    if (!fs::exists(st)) return kNoSuchFile;
    return "is not a regular file";
}

}  // namespace disctool
