#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Finds the rows of a popup menu on a screenshot of a plain desktop: reads a greyscale PGM
# (P5) on stdin, takes the light box that starts below y=MIN_Y as the menu, and prints the
# centre "x y" of each line of dark text in it, top to bottom (disabled rows are drawn in
# grey and are not counted).   menu-rows.py MIN_Y
import sys

data = sys.stdin.buffer.read()
fields = []
pos = 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos)
        continue
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pos += 1
width, height = int(fields[1]), int(fields[2])
pixels = data[pos:]
min_y = int(sys.argv[1])


def at(x, y):
    return pixels[y * width + x]


light = [(x, y) for y in range(min_y, height) for x in range(width) if at(x, y) > 235]
if not light:
    sys.exit("no menu on the screenshot")
left = min(x for x, _ in light)
right = max(x for x, _ in light)
top = min(y for _, y in light)
bottom = max(y for _, y in light)
lines = []
start = None
for y in range(top, bottom + 1):
    dark = any(at(x, y) < 70 for x in range(left + 4, right - 4))
    if dark and start is None:
        start = y
    elif not dark and start is not None:
        lines.append((start + y - 1) // 2)
        start = None
# A dot above a letter ("i") is drawn apart from it: parts closer than a row are one line.
merged = []
for y in lines:
    if merged and y - merged[-1][-1] < 10:
        merged[-1].append(y)
    else:
        merged.append([y])
for parts in merged:
    print((left + right) // 2, (parts[0] + parts[-1]) // 2)
