#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Walks the settings window's tree over AT-SPI, as a screen reader does: every tab is chosen
through the bus, and on each one every control that takes the focus must have a name, a role
that says what it is, and its checked or selected state; the add-project sheet the same. The
program under test is tests/support/settings_window_main.cpp, with its fixture's entries."""
import sys
import time

import pyatspi

PROGRAM = "tarnwick-settings-probe"
R = pyatspi
CONTROL_ROLES = {R.ROLE_PUSH_BUTTON, R.ROLE_TOGGLE_BUTTON, R.ROLE_CHECK_BOX, R.ROLE_RADIO_BUTTON,
                 R.ROLE_PAGE_TAB, R.ROLE_TEXT, R.ROLE_ENTRY, R.ROLE_COMBO_BOX,
                 # Text that can be selected with the mouse (the command preview) takes the
                 # focus on a click; it is read as the label it is.
                 R.ROLE_LABEL}
TEXT = {R.ROLE_TEXT, R.ROLE_ENTRY}
BUTTON = {R.ROLE_PUSH_BUTTON}
TABS = ["General", "Ports", "Processes", "Projects", "Appearance", "Support"]
# Per tab: (name, roles, checked) for the controls it must show; checked None is not checked here.
EXPECTED = {
    "General": [("Scan Interval", TEXT, None), ("Enable Notifications", {R.ROLE_CHECK_BOX}, False),
                ("Docker Integration", {R.ROLE_CHECK_BOX}, True), ("Start at Login", {R.ROLE_CHECK_BOX}, None)],
    "Ports": [("Delete range 3000\u20139999", BUTTON, None), ("Delete port 8080", BUTTON, None),
              ("Start Port", TEXT, None), ("End Port", TEXT, None), ("Single Port", TEXT, None),
              ("Delete ignored port 5432", BUTTON, None), ("Ignored Port Number", TEXT, None),
              ("Reset to Defaults", BUTTON, None)],
    "Processes": [("Remove kernel", BUTTON, None), ("Remove node", BUTTON, None),
                  ("Process Name", TEXT, None), ("Add Process", BUTTON, None)],
    "Projects": [("Add Project", BUTTON, None), ("Remove web", BUTTON, None)],
    "Appearance": [("Light", {R.ROLE_RADIO_BUTTON}, False), ("Dark", {R.ROLE_RADIO_BUTTON}, True),
                   ("System", {R.ROLE_RADIO_BUTTON}, False)],
    "Support": [("Buy Me a Coffee", BUTTON, None)],
}
SHEET = [("Project Name", TEXT, None), ("Project Path", TEXT, None), ("Browse", BUTTON, None),
         ("Package Manager", {R.ROLE_COMBO_BOX}, None), ("Cancel", BUTTON, None), ("Add", BUTTON, None)]

failures = []


def fail(message):
    failures.append(message)
    print("FAILED:", message, file=sys.stderr)


def wait(condition, what, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        try:
            result = condition()
        except Exception:  # an object that went away while being read: try again
            result = None
        if result:
            return result
        time.sleep(0.2)
    sys.exit("FAILED: " + what)


def has(accessible, state):
    return accessible.getState().contains(state)


def tree(accessible):
    yield accessible
    # A pop-up picker's items are read through the picker.
    if accessible.getRole() == R.ROLE_COMBO_BOX:
        return
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None and not has(child, R.STATE_DEFUNCT):
            yield from tree(child)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            return app
    return None


def window(app, roles, name):
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        if child is not None and child.getRole() in roles and child.name == name and has(child, R.STATE_SHOWING):
            return child
    return None


def press(accessible):
    action = accessible.queryAction()
    for index in range(action.nActions):
        if action.getName(index).lower() in ("press", "click"):
            action.doAction(index)
            return
    fail(f"{accessible.name!r} cannot be pressed")


def label_of(accessible):
    """What a screen reader announces a control by: a pop-up picker is named by its value, as
    Qt does on this platform, and labelled by the text it is tied to."""
    if accessible.getRole() == R.ROLE_COMBO_BOX:
        for relation in accessible.getRelationSet():
            if relation.getRelationType() == R.RELATION_LABELLED_BY and relation.getNTargets() > 0:
                return relation.getTarget(0).name
        fail(f"the picker {accessible.name!r} has no label")
    return accessible.name


def controls(top):
    """The controls that take the focus and are on screen, by name."""
    found = {}
    for accessible in tree(top):
        if not (has(accessible, R.STATE_FOCUSABLE) and has(accessible, R.STATE_SHOWING)):
            continue
        role = accessible.getRole()
        name = label_of(accessible)
        if not name:
            fail(f"a focusable {accessible.getRoleName()} in {top.name!r} has no name")
        if role not in CONTROL_ROLES:
            fail(f"{name!r} has the role {accessible.getRoleName()}, not a control's")
        found.setdefault(name, accessible)
    return found


def page_tabs(top):
    """The tab bar's buttons, by name; only the selected one takes the focus."""
    return {a.name: a for a in tree(top) if a.getRole() == R.ROLE_PAGE_TAB and has(a, R.STATE_SHOWING)}


def check(place, found, expected):
    for name, roles, checked in expected:
        accessible = found.get(name)
        if accessible is None:
            fail(f"{place}: no control named {name!r} (there are {sorted(found)})")
            continue
        if accessible.getRole() not in roles:
            fail(f"{place}: {name!r} is a {accessible.getRoleName()}")
        if checked is not None and has(accessible, R.STATE_CHECKED) != checked:
            fail(f"{place}: {name!r} should {'' if checked else 'not '}be checked")
    print(f"{place}: {len(found)} controls, all named: {', '.join(sorted(found))}")


def main():
    app = wait(application, f"{PROGRAM} never appeared on the accessibility bus")
    frame = wait(lambda: window(app, {R.ROLE_FRAME, R.ROLE_WINDOW}, "Tarnwick+ Settings"),
                 "the settings window never showed")
    for tab in TABS:
        button = wait(lambda: page_tabs(frame).get(tab), f"no tab button {tab!r}")
        press(button)
        wait(lambda: has(page_tabs(frame)[tab], R.STATE_SELECTED), f"{tab!r} was never selected")
        # The new content, once the old tab's controls have gone.
        found = wait(lambda: (lambda f: f if all(n in f for n, _, _ in EXPECTED[tab]) else None)(controls(frame)),
                     f"the {tab} tab's controls never showed")
        bar = page_tabs(frame)
        if sorted(bar) != sorted(TABS):
            fail(f"the tab bar holds {sorted(bar)}")
        if found.get(tab) is not bar.get(tab) and (tab not in found or found[tab].getRole() != R.ROLE_PAGE_TAB):
            fail(f"the selected tab {tab!r} is not the bar's stop of the Tab key")
        for other in TABS:
            if other in bar and has(bar[other], R.STATE_SELECTED) != (other == tab):
                fail(f"on {tab}, the tab {other!r} is {'' if other != tab else 'not '}selected")
        check(tab, found, EXPECTED[tab])
        if tab == "Projects":
            press(found["Add Project"])
            sheet = wait(lambda: window(app, {R.ROLE_DIALOG, R.ROLE_FRAME, R.ROLE_WINDOW}, "Add Project"),
                         "the add-project sheet never showed")
            sheet_controls = controls(sheet)
            check("the sheet", sheet_controls, SHEET)
            if has(sheet_controls["Add"], R.STATE_ENABLED):
                fail("the sheet's Add is enabled with the form empty")
            press(sheet_controls["Cancel"])
            wait(lambda: window(app, {R.ROLE_DIALOG, R.ROLE_FRAME, R.ROLE_WINDOW}, "Add Project") is None,
                 "the sheet did not close")
    if failures:
        sys.exit(f"{len(failures)} failures")


main()
