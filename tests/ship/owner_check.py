#!/usr/bin/env python3
"""Lists every call that closes or releases a handle outside the owner made for it.

Each handle kind has one owner (core/os/handle.h, core/registry_win.cpp,
ui/gdi.h, ...); a raw call anywhere else is a handle a return or an exception
can leak. Usage: owner_check.py SOURCE_ROOT. Exits 1 and prints file:line for
each raw call, or when an owner no longer holds its call (the check would then
be looking at the wrong place).
"""
import pathlib
import re
import sys

FOLDERS = ["core", "ui", "installer", "wizard", "shell", "actions", "uninstaller"]

# call pattern -> the files allowed to make it
RULES = [
    (r"\bCloseHandle\s*\(", {"core/os/handle.h"}),
    (r"\bEndPaint\s*\(", {"ui/gdi.h"}),
    (r"\bReleaseDC\s*\(", {"ui/gdi.h"}),
    (r"\bDestroyIcon\s*\(", {"ui/gdi.h"}),
    (r"\bReg[A-Z]\w*(?:Key|Value)\w*\s*\(", {"core/registry_win.cpp"}),
    (r"\bGWLP_WNDPROC\b", {"ui/subclass.cpp"}),
    # COM pointers; the two others own core's own reference-counted objects.
    (r"->\s*Release\s*\(\s*\)", {"core/os/com_ptr.h", "core/binary_buffer.cpp", "core/file_list_win.cpp"}),
]


def code_only(text):
    """The text with comments and string literals blanked, lines kept."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def main():
    root = pathlib.Path(sys.argv[1])
    problems = []
    seen_in_owner = {i: False for i in range(len(RULES))}
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            name = path.relative_to(root).as_posix()
            lines = code_only(path.read_text(errors="replace")).splitlines()
            for number, line in enumerate(lines, 1):
                for i, (pattern, owners) in enumerate(RULES):
                    if not re.search(pattern, line):
                        continue
                    if name in owners:
                        seen_in_owner[i] = True
                    else:
                        problems.append(f"{name}:{number}: raw {pattern} outside {', '.join(sorted(owners))}")
    for i, seen in seen_in_owner.items():
        if not seen:
            problems.append(f"no owner holds {RULES[i][0]}: is the check looking at the sources?")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("every handle is closed by its owner")
    return 0


if __name__ == "__main__":
    sys.exit(main())
