// Reading what an uninstall works from: the uninstall log Setup.uni ("ToDo",
// "Stamps", "RightAligned") and the script Setup.exe hands to the
// uninstaller ("ToDo", "Lang", "RightAligned" and "Log", Setup.uni's exact
// bytes, so that the uninstaller can check them against the stored digest).
// Both come from files anybody may have edited: nothing here trusts them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_group.h"

namespace installer {

enum class ContentsStatus {
    kOk,
    kDamaged,  // not a tree, or a value of the wrong type
    kEmpty,    // no delete line: removing nothing must not pass for a removal
};

struct LogContents {
    std::vector<std::string> todo;    // the delete lines, as recorded
    std::vector<std::string> stamps;  // "path|size|time" of the copied files
    bool rightAligned = false;
};

// A log tree: "ToDo" must be a non-empty list of texts; "Stamps", when there,
// a list of texts; "RightAligned" is read when it is there.
ContentsStatus ReadLogContents(const core::DataGroup& tree, LogContents* out);
// The same from a file's bytes (one tree record; what follows is ignored).
ContentsStatus ReadLogBytes(std::string_view bytes, LogContents* out);

struct ScriptContents {
    std::vector<std::string> todo;  // the script's own "ToDo"
    core::DataGroup texts;          // "Lang": the language texts, name, ID, folder
    bool rightAligned = false;
    bool hasLog = false;  // "Log" is there (Setup.exe versions that check digests)
    std::string log;      // its bytes
};

// A script tree: "ToDo" a list of texts (empty only with a "Log"), "Lang" a
// group, "Log" a binary. The log's own contents are left to ReadLogBytes,
// once its digest has been checked.
ContentsStatus ReadScriptBytes(std::string_view bytes, ScriptContents* out);

// The recorded stamps ("size|time") by path, the path's letters in upper
// case (Windows paths compare without case). An entry that is not
// "path|size|time" is left out: its file is deleted as one without a stamp.
using StampTable = std::map<std::string, std::string>;
StampTable ReadStamps(const std::vector<std::string>& entries);

// The recorded stamp of path, or empty when it has none.
std::string StampOf(const StampTable& stamps, std::string_view path);

}  // namespace installer
