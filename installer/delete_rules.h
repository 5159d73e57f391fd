// Which delete lines an uninstall (or an install's rollback) may carry out.
// The lines come from a file on disk (Setup.uni, the journal), which anybody
// with write access to the installed folder can edit; run with administrator
// rights, a line naming a system folder or a whole hive would remove what no
// install made. So every line is checked before it runs:
// - delete_file and delete_folder name an absolute, normalised path: "X:\..."
//   or, only when the installed folder lies on a share, "\\server\share\...";
//   no "." or ".." or empty components, no "/" anywhere, no "\\?\" or "\\.\"
//   device forms, no name ending in a dot or a blank (Windows drops those, so
//   "C:\Windows." is "C:\Windows"), no ":" after the drive (streams) and none
//   of the characters Windows refuses in names; never a drive or share root,
//   never one of the protected places below (compared without case);
// - registry lines name a known root (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
//   HKEY_LOCAL_MACHINE: core/registry_roots.h) and a key without empty
//   components or a leading or trailing "\"; delete_registry_key needs at
//   least two components, so that no top-level key of a hive ("Software")
//   goes; value lines need a key;
// - each delete operation has its exact number of fields (operation.h);
//   any other operation is refused.
#pragma once

#include <string>
#include <vector>

#include "installer/operation.h"

namespace installer {

struct ProtectedPlaces {
    // Folders a line may never name: the Windows and system folders, Program
    // Files and Common Files (32- and 64-bit), the profiles folder and the
    // shared profiles (All Users, Public, Default), with their short names.
    std::vector<std::string> folders;
    // Folders whose direct children may never be named either: the profiles
    // folder, whose children are the users' profile roots.
    std::vector<std::string> parents;
    // "\\server\share\..." paths are allowed only for an install on a share.
    bool networkPaths = false;
};

// Empty when the line may run; else a short reason ("a protected folder").
std::string RefusalOf(const Operation& op, const ProtectedPlaces& places);
std::string RefusalOf(const std::string& line, const ProtectedPlaces& places);

#ifdef _WIN32
// The protected places of this system, for an install in installedFolder
// (which only decides whether share paths are allowed).
ProtectedPlaces CollectProtectedPlaces(const std::string& installedFolder);
#endif

}  // namespace installer
