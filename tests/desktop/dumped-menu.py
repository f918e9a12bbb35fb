#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads what dbusmenu-dumper prints (JSON-like, with GVariant values) on stdin and prints the
# menu one row per line as the menu tests describe a QMenu: "Refresh [Ctrl+R]", "---",
# "Projects (disabled)", "site >", then a submenu's rows indented by two spaces. With --ids
# each row is preceded by its item id and a tab.
import ast
import re
import signal
import sys

# A reader that stops early (grep -m 1) is no error.
signal.signal(signal.SIGPIPE, signal.SIG_DFL)

KEYS = {"Control": "Ctrl", "comma": ",", "period": "."}


def value(text):
    text = text.strip().rstrip(",")
    text = re.sub(r"\btrue\b", "True", re.sub(r"\bfalse\b", "False", text))
    return ast.literal_eval(text)


def label(text):
    # "_" marks an access key; "__" is a plain underscore.
    return re.sub(r"_(.)", r"\1", text)


items = []  # (depth, properties)
for line in sys.stdin:
    match = re.match(r'^( *)"([^"]+)": ?(.*)$', line.rstrip("\n"))
    if not match:
        continue
    indent, key, rest = len(match.group(1)), match.group(2), match.group(3)
    if key == "id":
        items.append(((indent - 2) // 6, {"id": int(rest.rstrip(","))}))
    elif key != "submenu" and items:
        items[-1][1][key] = value(rest)

show_ids = "--ids" in sys.argv
for depth, item in items[1:]:
    row = "  " * (depth - 1)
    if item.get("type") == "separator":
        row += "---"
    else:
        row += label(item.get("label", ""))
        if item.get("enabled", True) is False:
            row += " (disabled)"
        if "shortcut" in item:
            row += " [%s]" % "+".join(KEYS.get(k, k) for k in item["shortcut"][0])
        if item.get("children-display") == "submenu":
            row += " >"
    print(("%d\t" % item["id"] if show_ids else "") + row)
