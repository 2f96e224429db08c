#!/usr/bin/python3
"""Reads the windowed tool's windows through AT-SPI, as a screen reader does.

  a11y_check.py APP STAGE

Waits (up to 30 s) until APP shows the window of STAGE, then checks it:
every window a dialog named by the tool's caption, every control that a
person can reach named (buttons by their text, the terms and the bar by what
they are, each version box by its row and its column), and a box's text
given as its description. Prints the tree it read; exits 1 on a failure.

Stages: terms, main (started with /Sum: all eight version boxes shown), box
(the confirmation before an update).
"""
import sys
import time

import pyatspi

CAPTION = "Vistoria W ファームウェア アップデートツール"
ROWS = ("ファームウェア１", "ファームウェア２")
COLUMNS = ("現在のバージョン", "アップデートするバージョン")
TEXT_ROLES = ("text", "entry")

STAGES = {
    "terms": {
        "buttons": ["同意する", "同意しない"],
        "texts": ["ご使用条件"],
        "bars": [],
    },
    "main": {
        "buttons": ["アップデート開始", "終了"],
        "texts": [f"{row} {column}{sum}" for column in COLUMNS for row in ROWS for sum in ("", "のサム")],
        "bars": ["進行状況"],
    },
    "box": {
        "buttons": ["OK", "キャンセル"],
        "texts": [],
        "bars": [],
        "description": "アップデートが失敗し、スキャナが起動しなくなります。",
    },
}


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:  # a node that went away meanwhile
        return False


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    out.append((depth, node))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)
    return out


def dump(nodes):
    return "\n".join(f"{'  ' * d}{n.getRoleName()} {n.name!r}" + (" (showing)" if showing(n) else "")
                     for d, n in nodes)


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def front_window(app, stage):
    """The showing top-level window of the stage: for a box, the one holding OK."""
    windows = [app.getChildAtIndex(i) for i in range(app.childCount)]
    windows = [w for w in windows if w is not None and showing(w)]
    for window in windows:
        names = {n.name for _, n in walk(window) if n.getRoleName() == "push button"}
        if set(STAGES[stage]["buttons"]) <= names:
            return window
    return None


def check(window, stage):
    want = STAGES[stage]
    nodes = walk(window)
    problems = []
    if window.getRoleName() != "dialog":
        problems.append(f"the window is a {window.getRoleName()}, not a dialog")
    if window.name != CAPTION:
        problems.append(f"the window is named {window.name!r}")
    shown = [n for _, n in nodes if showing(n)]
    names = {}
    for node in shown:
        names.setdefault(node.getRoleName(), []).append(node.name)
    for button in want["buttons"]:
        if button not in names.get("push button", []):
            problems.append(f"no push button named {button!r}")
    texts = [name for role in TEXT_ROLES for name in names.get(role, [])]
    for text in want["texts"]:
        if text not in texts:
            problems.append(f"no text box named {text!r}")
    for bar in want["bars"]:
        if bar not in names.get("progress bar", []):
            problems.append(f"no progress bar named {bar!r}")
    # Nothing a person can reach is left without a name.
    for node in shown:
        if node.getRoleName() in ("push button", "progress bar") + TEXT_ROLES and not node.name:
            problems.append(f"an unnamed {node.getRoleName()}")
        if node.getRoleName() == "filler" and node is window:
            problems.append("the window is a filler")
    if "description" in want and want["description"] not in (window.description or ""):
        problems.append(f"the box's description is {window.description!r}")
    return problems, dump(nodes)


def main():
    app_name, stage = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + 30
    problems, tree = ["the application was not found"], ""
    while time.monotonic() < deadline:
        app = find_app(app_name)
        window = front_window(app, stage) if app is not None else None
        if window is not None:
            problems, tree = check(window, stage)
            if not problems:
                break
        time.sleep(0.2)
    print(f"a11y {stage}:\n{tree}")
    for problem in problems:
        print(f"a11y {stage}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
