#!/usr/bin/env python3
"""The folders build on each other one way: core <- ui <- installer, wizard <-
shell, actions; the uninstaller program builds on the wizard and the installer.
Checks the sources' includes against that order; given the uninstaller's
link map, that Uninstall.exe pulled in nothing of the menu (shell, actions);
given the core library and user32's import library, that core calls nothing
of user32 (windows, cursors and message boxes belong to ui/ and above).
Prints one line per breach and exits 1."""
import argparse
import pathlib
import re
import subprocess
import sys

# folder -> the folders its sources may include (besides itself)
ALLOWED = {
    "core": set(),
    "ui": {"core", "resources"},
    "installer": {"core", "ui", "resources"},
    "wizard": {"core", "ui", "installer", "resources"},
    "uninstaller": {"core", "ui", "installer", "wizard", "resources"},
    "shell": {"core", "ui", "installer", "wizard", "resources"},
    "actions": {"core", "ui", "installer", "wizard", "shell", "resources"},
}
# Setup.exe's entry is the one place that joins the menu and its action engine.
EXEMPT = {"shell/main.cpp"}
# the libraries of the menu, which the uninstaller program must not carry
MENU_LIBRARIES = ("libshell.a", "libshell_text.a", "libactions.a")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z_]+)/', re.M)


def include_breaches(root):
    for folder, allowed in ALLOWED.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            if path.relative_to(root).as_posix() in EXEMPT:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if target != folder and target in ALLOWED and target not in allowed:
                    line = text.count("\n", 0, match.start()) + 1
                    yield f"{path.relative_to(root)}:{line}: {folder}/ includes {target}/"


def map_breaches(map_path):
    text = pathlib.Path(map_path).read_text(encoding="utf-8", errors="replace")
    if "Archive member included" not in text:
        yield f"{map_path}: not a linker map with archive members"
        return
    members = set()
    for library in MENU_LIBRARIES:
        members.update(re.findall(r"[/\\]" + re.escape(library) + r"\([^)]*\)", text))
    for member in sorted(members):
        yield f"{map_path}: Uninstall.exe carries {member.lstrip('/')}"

def symbols(nm, library, *options):
    out = subprocess.run([nm, *options, library], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip() and not line.endswith(":")}


def user32_breaches(nm, core_library, user32_library):
    imports = {s for s in symbols(nm, user32_library, "-g", "--defined-only") if s.startswith("__imp_")}
    for name in sorted(symbols(nm, core_library, "-u") & imports):
        yield f"{core_library}: core calls {name[len('__imp_'):]} of user32"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", help="the source tree")
    parser.add_argument("--uninstaller-map", help="the uninstaller program's linker map")
    parser.add_argument("--core-library", help="the core library, checked with --nm against --user32")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--user32", help="user32's import library")
    args = parser.parse_args()
    breaches = list(include_breaches(pathlib.Path(args.root)))
    if args.uninstaller_map:
        breaches += list(map_breaches(args.uninstaller_map))
    if args.core_library and args.user32:
        breaches += list(user32_breaches(args.nm, args.core_library, args.user32))
    for breach in breaches:
        print(breach)
    if breaches:
        return 1
    print("layering holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
