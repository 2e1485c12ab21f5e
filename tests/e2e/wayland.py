"""The real program on Wayland, as a screen reader drives it: the browser button's Press action
writes the default page (checked byte for byte) and hands its absolute path to the opener; a
body set through the editor's editable text reaches the next page. With a seat, keys typed on
it reach the page too; with fcitx5 and mozc, a word still in composition reaches it as well.
Usage: wayland.py (wayland.sh has started the program; the mode and paths come in the
environment)."""

import os
import subprocess
import sys
import time

import pyatspi

MODE = os.environ["SHEETLOOM_WAYLAND_MODE"]
FIXTURE = os.environ["SHEETLOOM_FIXTURE"]
PID = os.environ["SHEETLOOM_PID"]
WORK = os.environ["SHEETLOOM_E2E_WORK"]
RECORD = os.path.join(WORK, "recorded")
PAGE = os.path.join(WORK, "pages", "untitled.htm")
BODY_LINE = 33  # the first body line, counted from 0


def fail(message):
    print("FAIL (%s): %s" % (MODE, message), file=sys.stderr)
    sys.exit(1)


def running():
    try:
        with open("/proc/%s/stat" % PID) as stat:
            return stat.read().split()[2] != "Z"
    except OSError:
        return False


def wait_for(what, probe, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        found = probe()
        if found:
            return found
        if not running():
            fail(what + ": the program has ended")
        time.sleep(0.1)
    fail(what)


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "sheetloom" and app.childCount > 0:
            return app
    return None


def main_window(app):
    for child in app:
        if child is not None and child.getRole() == pyatspi.ROLE_FRAME and child.name == "Sheetloom":
            return child
    return None


def recorded():
    try:
        with open(RECORD) as record:
            return record.read().splitlines()
    except FileNotFoundError:
        return []


def text_of(node):
    return node.queryText().getText(0, -1)


def press_browser():
    """Presses the browser button; returns the page once the opener has been asked to show it."""
    before = len(recorded())
    try:
        browser.queryAction().doAction(0)
    except Exception as error:  # the call fails when the program dies under it
        wait_for("the program did not answer the Press action (%s)" % error, lambda: False, 2)
    wait_for("the opener was never asked to show the page", lambda: len(recorded()) > before)
    if recorded()[-1] != PAGE:
        fail("the opener got '%s', not '%s'" % (recorded()[-1], PAGE))
    with open(PAGE, "rb") as page:
        return page.read()


def body_line(page):
    return page.split(b"\r\n")[BODY_LINE].decode("shift_jis")


app = wait_for("the program never appeared on the accessibility bus", application)
window = wait_for("no main window in the tree", lambda: main_window(app))
# Roles by their number: their names differ between AT-SPI versions (Debian 13's calls a push
# button "button").
nodes = {(node.getRole(), node.name): node for node in walk(window)}
browser = nodes[(pyatspi.ROLE_PUSH_BUTTON, "ブラウザで表示")]
editor = nodes[(pyatspi.ROLE_TEXT, "ページの本文")]

with open(FIXTURE, "rb") as fixture:
    if press_browser() != fixture.read():
        fail("the page differs from the default page")
print("ok: the Press action wrote the default page and opened it")

body = "本文は Wayland から"
editor.queryEditableText().setTextContents(body)
line = body_line(press_browser())
if line != body + "<br>":
    fail("the body set over AT-SPI became '%s'" % line)
print("ok: the body set over AT-SPI reached the page")

if MODE == "headless":
    print("PASS: without a seat")
    sys.exit(0)


# The seat's keyboard is weston's window on the session's Xvfb: keys go where the pointer is.
def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, timeout=20,
                          stdout=subprocess.PIPE, text=True).stdout


weston = xdotool("search", "--sync", "--onlyvisible", "--class", "^Weston Compositor$").split()[0]
xdotool("mousemove", "--window", weston, "500", "400")


def retype(keys, *then):
    editor.queryEditableText().setTextContents("")
    wait_for("the editor was not emptied", lambda: text_of(editor) == "", 5)
    xdotool("type", "--delay", "30", keys)
    if then:
        xdotool("key", "--delay", "30", *then)


editor.queryComponent().grabFocus()
wait_for("the editor never took the keyboard focus",
         lambda: editor.getState().contains(pyatspi.STATE_FOCUSED), 10)

if MODE == "seat":
    retype("typed keys")
    wait_for("the typed keys never reached the editor", lambda: text_of(editor) == "typed keys", 10)
    line = body_line(press_browser())
    if line != "typed keys<br>":
        fail("the typed keys became '%s'" % line)
    print("PASS: keys typed on the seat reached the page")
    sys.exit(0)

# Qt connects to fcitx5 a moment after the window shows, and keys typed before that bypass the
# input method: type "a" and Return until mozc turns them into あ.
for attempt in range(30):
    retype("a", "Return")
    typed = wait_for("the typed 'a' never reached the editor",
                     lambda: text_of(editor) in ("あ", "a\n") and text_of(editor), 10)
    if typed == "あ":
        break
else:
    fail("typing never went through mozc")
print("ok: typing goes through mozc after %d attempt(s)" % (attempt + 1))


def keys_handled():
    with open(os.path.join(WORK, "fcitx5.log"), errors="replace") as log:
        return log.read().count("KeyEvent handling time")


# The word is left in composition: nothing but the browser button commits it. fcitx5 notes each
# key once it has handled it and told the program what to show: a press and a release for each
# of the seven letters.
handled = keys_handled()
retype("nihongo")
wait_for("fcitx5 did not handle the typed word", lambda: keys_handled() >= handled + 14, 10)
if text_of(editor) != "":
    fail("the word left the composition before the browser button: '%s'" % text_of(editor))
line = body_line(press_browser())
if line != "にほんご<br>":
    fail("the composed word became '%s' in the page" % line)
if text_of(editor) != "にほんご":
    fail("the editor holds '%s' after the word was committed" % text_of(editor))
print("PASS: the word in composition reached the page")
