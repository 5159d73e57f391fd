#!/usr/bin/env python3
"""The menu that `disctool project preview` draws equals the menu the real
Setup.exe shows in the same state, pixel for pixel.

usage: compare_preview.py DISCTOOL PROJECT CAPTURE.bmp

Draws the project's first start (not installed, run by an administrator, as
every Wine user is) with DISCTOOL into a temporary folder and compares its
English.png with CAPTURE.bmp, the screen capture the Windows test
DemoDiscTest.MenuAsTheScreenShowsItForThePreview saved. Exit 0 when equal,
1 naming the first differing pixels, 77 (skipped) when there is no capture.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit("%s: only 8-bit RGB or RGBA, not interlaced" % path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def read_bmp(path):
    data = open(path, "rb").read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height, _, bits = struct.unpack("<iiHH", data[18:30])
    if bits != 32 or height >= 0:
        raise SystemExit("%s: only 32-bit top-down pictures" % path)
    height = -height
    rows = []
    for y in range(height):
        row = data[offset + y * width * 4:offset + (y + 1) * width * 4]
        rows.append([(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]) for x in range(width)])
    return width, height, rows


def main():
    disctool, project, capture = sys.argv[1:4]
    if not os.path.exists(capture) or not os.path.exists(disctool):
        print("no capture %s or no %s: nothing to compare" % (capture, disctool))
        return 77
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([disctool, "project", "preview", project, "-o", out, "--state", "not-installed",
                        "--admin", "yes"], check=True, stdout=subprocess.DEVNULL)
        drawn = read_png(os.path.join(out, "English.png"))
    shown = read_bmp(capture)
    if drawn[:2] != shown[:2]:
        print("preview %dx%d, screen %dx%d" % (drawn[0], drawn[1], shown[0], shown[1]))
        return 1
    differences = [(x, y) for y in range(drawn[1]) for x in range(drawn[0]) if drawn[2][y][x] != shown[2][y][x]]
    if differences:
        x, y = differences[0]
        print("%d of %d pixels differ; the first at %d,%d: preview %s, screen %s" %
              (len(differences), drawn[0] * drawn[1], x, y, drawn[2][y][x], shown[2][y][x]))
        return 1
    print("preview and screen agree on all %d pixels" % (drawn[0] * drawn[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
