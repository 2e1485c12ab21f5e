"""What a screen reader finds in the real program over AT-SPI: every control's role and name,
the press action of the clickable labels and the link, the boxes tied to their labels, no
hidden overflow button; and on the real keyboard, Alt with a letter types nothing in a box.
Usage: accessibility.py (the program is already running, alone on its display and bus)."""

import subprocess
import sys
import time

import pyatspi


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    fail(what)


# Roles are compared by their number: their names differ between AT-SPI versions (Debian 13's
# calls a push button "button").
BUTTON, TEXT, COMBO_BOX, CHECK_BOX, LINK = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT,
                                            pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_CHECK_BOX,
                                            pyatspi.ROLE_LINK)
FRAMES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG)


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def labels(node):
    out = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            out += [relation.getTarget(i).name.strip() for i in range(relation.getNTargets())]
    return out


def text_of(node):
    return node.queryText().getText(0, -1)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "sheetloom" and app.childCount > 0:
            return app
    return None


def frame_named(app, name):
    for child in app:
        if child is not None and child.getRole() in FRAMES and child.name == name:
            return child
    return None


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=10)


app = wait_for("the program never appeared on the accessibility bus", application)
window = wait_for("no main window in the tree", lambda: frame_named(app, "Sheetloom"))
nodes = list(walk(window))
by_name = {}
for node in nodes:
    by_name.setdefault((node.getRole(), node.name), node)
    print("%s%s '%s' %s %s" % ("  " if node.getRole() != pyatspi.ROLE_FRAME else "",
                                node.getRoleName(), node.name, actions(node), labels(node)))

# role, name, the label it is tied to (None: none needed), whether it has a press action.
expected = [
    (BUTTON, "貼り付け", None, True),
    (BUTTON, "ブラウザで表示", "ブラウザ", True),
    (BUTTON, "背景色", "背景色", True),
    (BUTTON, "フォント", "フォント", True),
    (COMBO_BOX, "650", "文字列の幅", True),
    (TEXT, "文字列の幅", None, False),
    (BUTTON, "画像を左に挿入", None, True),
    (BUTTON, "画像を中央に挿入", None, True),
    (BUTTON, "画像を右に挿入", None, True),
    (TEXT, "挿入画像のファイル名", "挿入画像のファイル名を入れ左中右を選択", False),
    (BUTTON, "オンラインヘルプ", None, True),
    (TEXT, "ページタイトル", "ページタイトル", False),
    (TEXT, "ファイル名", "ファイル名", False),
    (TEXT, "背景画像のファイル名", "背景画像のファイル名", False),
    (BUTTON, "バージョン情報", None, True),
    (TEXT, "ページの本文", None, False),
]
for role, name, label, press in expected:
    node = by_name.get((role, name))
    if node is None:
        fail("no %s named '%s'" % (role, name))
    if label is not None and label not in labels(node):
        fail("%s '%s' is tied to %s, not '%s'" % (role, name, labels(node), label))
    if press and "Press" not in actions(node):
        fail("%s '%s' cannot be pressed: %s" % (role, name, actions(node)))
for node in nodes:
    if node.getRole() in (BUTTON, TEXT, CHECK_BOX) and not node.name:
        fail("a %s without a name" % node.getRoleName())
    if node.getRole() == CHECK_BOX:
        fail("a check box '%s' in the main window" % node.name)

# The real keyboard: a letter types, Alt with a letter does not.
title = by_name[(TEXT, "ページタイトル")]
box = title.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
xdotool("mousemove", str(box.x + box.width - 10), str(box.y + box.height // 2), "click", "1")
before = text_of(title)
xdotool("type", "--delay", "50", "x")
wait_for("a typed letter never reached the title box", lambda: text_of(title) == before + "x", 10)
xdotool("key", "alt+v", "alt+shift+v", "alt+1")
xdotool("type", "--delay", "50", "y")
wait_for("the title box did not take the next letter", lambda: text_of(title).endswith("y"), 10)
if text_of(title) != before + "xy":
    fail("Alt with a letter typed into the title box: '%s'" % text_of(title))

# Pressing the version-information label opens the about box; its link is a link.
by_name[(BUTTON, "バージョン情報")].queryAction().doAction(0)
about = wait_for("the about box did not open", lambda: frame_named(app, "バージョン情報"))
link = [n for n in walk(about) if n.getRole() == LINK]
if len(link) != 1 or "Press" not in actions(link[0]) or not link[0].name.startswith("http"):
    fail("the about box has no pressable link: %s" % [(n.getRoleName(), n.name) for n in walk(about)])
ok = [n for n in walk(about) if n.getRole() == BUTTON and n.name == "OK"]
if not ok:
    fail("no OK button in the about box")
ok[0].queryAction().doAction(0)
wait_for("the about box did not close", lambda: frame_named(app, "バージョン情報") is None or
         not frame_named(app, "バージョン情報").getState().contains(pyatspi.STATE_SHOWING), 10)
print("PASS: %d accessible objects" % len(nodes))
