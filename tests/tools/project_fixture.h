// The good fixture project and the small edits the project tests make to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../core/test_util.h"

namespace testutil {

inline const std::filesystem::path kGoodProject = std::filesystem::path(DISC_FIXTURES_DIR) / "projects" / "good";

// A copy of the good fixture project to change.
inline std::string CopyGoodProject(const TempFolder& dir) {
    std::filesystem::path to = dir.Path() / "project";
    std::filesystem::copy(kGoodProject, to, std::filesystem::copy_options::recursive);
    return to.string();
}

inline void Replace(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The lines of a check's output that are messages about the source, split
// into errors and warnings.
struct Messages {
    std::vector<std::string> errors, warnings;
};

inline Messages MessagesAbout(const std::string& output, const std::string& source = "project.yaml:") {
    Messages m;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.find(source) == std::string::npos || line.find(": ok (") != std::string::npos) continue;
        (line.find(": warning: ") != std::string::npos ? m.warnings : m.errors).push_back(line);
    }
    return m;
}

}  // namespace testutil
