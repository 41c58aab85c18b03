#!/usr/bin/python3
"""What a screen reader gets from a running app over AT-SPI, printed as one line of JSON.

  atspi_probe.py tree PID             the app's accessible tree, walked from the desktop
  atspi_probe.py keys PID KEY...      presses each key with xdotool; the object focused after each
  atspi_probe.py round PID KEY        presses the key until the focus is back where it first went
  atspi_probe.py seek PID KEY STOP    presses the key until STOP ('role "name"') has the focus
  atspi_probe.py reply PID TEXT       types TEXT and Return; the log's children-changed events
  atspi_probe.py fields PID           every text field of the app with its text and its place
  atspi_probe.py listen               listens, as a screen reader does from login, until killed
"""

import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

STATES = ["focused", "focusable", "editable", "multi-line", "showing", "visible", "enabled", "checked"]


def state_names(obj):
    try:
        states = obj.get_state_set()
    except GLib.Error:  # gone while being read
        return []
    return [n for n in STATES if states.contains(getattr(Atspi.StateType, n.upper().replace("-", "_")))]


def attributes(obj):
    try:
        return dict(obj.get_attributes() or {})
    except GLib.Error:
        return {}


def text_of(obj):
    try:
        text = obj.get_text_iface()
        return text.get_text(0, text.get_character_count()) if text else None
    except GLib.Error:
        return None


def role(obj):
    try:
        return obj.get_role_name()
    except GLib.Error:
        return ""


def name_of(obj):
    try:
        return obj.get_name() or ""
    except GLib.Error:
        return ""


def children(obj):
    try:
        count = obj.get_child_count()
    except GLib.Error:
        return []
    out = []
    for i in range(count):
        try:
            child = obj.get_child_at_index(i)
        except GLib.Error:
            continue
        if child is not None:
            out.append(child)
    return out


def node(obj, depth=0):
    entry = {"role": role(obj), "name": name_of(obj)}
    states = state_names(obj)
    if states:
        entry["states"] = states
    attrs = {k: v for k, v in attributes(obj).items() if k in ("live", "container-live", "tag", "level")}
    if attrs:
        entry["attrs"] = attrs
    text = text_of(obj)
    if text:
        entry["text"] = text
    below = [node(child, depth + 1) for child in children(obj)] if depth < 60 else []
    if below:
        entry["children"] = below
    return entry


def app_of(pid):
    for app in children(Atspi.get_desktop(0)):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def find(obj, test, depth=0):
    if test(obj):
        return obj
    if depth > 60:
        return None
    for child in children(obj):
        found = find(child, test, depth + 1)
        if found is not None:
            return found
    return None


def wait_for_document(pid, limit=30.0):
    """The app, once its page's document hangs under it: the first walk makes it register."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        app = app_of(pid)
        if app is not None and find(app, lambda o: role(o) == "document web") is not None:
            return app
        pump(0.2)
    return app_of(pid)


def pump(seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.01)


def ancestors(obj):
    roles = []
    try:
        parent = obj.get_parent()
        while parent is not None and len(roles) < 80:
            roles.append(role(parent))
            parent = parent.get_parent()
    except GLib.Error:
        pass
    return roles


def describe(obj):
    entry = {"role": role(obj), "name": name_of(obj), "states": state_names(obj)}
    try:
        entry["pid"] = obj.get_application().get_process_id()
    except (GLib.Error, AttributeError):
        entry["pid"] = None
    entry["in_document"] = "document web" in ancestors(obj)
    return entry


def quiet(seen, still=0.4, limit=3.0):
    """Pumps events until none has come for a while."""
    deadline = time.monotonic() + limit
    count = -1
    while time.monotonic() < deadline and count != len(seen):
        count = len(seen)
        pump(still)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def cmd_tree(pid):
    app = wait_for_document(pid)
    return node(app) if app is not None else None


def press(seen, key):
    """Presses one key; the object that has the focus after it, as the events tell."""
    quiet(seen)
    seen.clear()
    xdotool("key", key)
    deadline = time.monotonic() + 3.0
    while time.monotonic() < deadline and not seen:
        pump(0.05)
    quiet(seen)
    # Where the focus went: the last object told of that still has it.
    holding = [e for e in seen if "focused" in e["states"]]
    return holding[-1] if holding else (seen[-1] if seen else None)


def with_focus_events(run):
    seen = []
    listener = Atspi.EventListener.new(
        lambda event: seen.append(describe(event.source)) if event.detail1 == 1 else None
    )
    listener.register("object:state-changed:focused")
    try:
        return run(seen)
    finally:
        listener.deregister("object:state-changed:focused")


def cmd_keys(pid, keys):
    return with_focus_events(lambda seen: [{"key": key, "focused": press(seen, key)} for key in keys])


def stop_of(focused):
    return None if focused is None else focused["role"] + " \"" + focused["name"] + "\""


def cmd_round(pid, key, limit=24):
    """Presses the key until the focus is back on the first stop it reached."""
    def run(seen):
        stops = []
        for _ in range(limit):
            focused = press(seen, key)
            stops.append(focused)
            if focused is None or (len(stops) > 1 and stop_of(focused) == stop_of(stops[0])):
                break
        return stops
    return with_focus_events(run)


def cmd_seek(pid, key, wanted, limit=20):
    """Presses the key until this control ("role \"name\"") has the focus."""
    def run(seen):
        for _ in range(limit):
            focused = press(seen, key)
            if focused is None or stop_of(focused) == wanted:
                return focused
        return None
    return with_focus_events(run)


def live_log(app):
    return find(app, lambda o: role(o) == "list" and attributes(o).get("live") == "polite")


def cmd_reply(pid, text):
    app = wait_for_document(pid)
    log = live_log(app)
    if log is None:
        return {"error": "no live list in the tree"}
    before = len(children(log))
    events = []

    def on_change(event):
        source = event.source
        if role(source) == "list" and attributes(source).get("live") == "polite":
            events.append({"type": event.type, "child": role(event.any_data) if event.any_data else None})

    listener = Atspi.EventListener.new(on_change)
    listener.register("object:children-changed")
    pump(0.3)
    xdotool("type", "--delay", "15", text)
    xdotool("key", "Return")
    # The answer's own bubble and the waiting bubble come at once; the reply follows. The log is
    # looked up afresh each time, as a screen reader reading it again would.
    deadline = time.monotonic() + 45
    items = []
    while time.monotonic() < deadline:
        pump(0.3)
        log = live_log(app)
        items = [name_of(i) for i in children(log)] if log is not None else []
        if len(items) >= before + 2 and "Orrin is thinking" not in items:
            break
    pump(0.5)
    listener.deregister("object:children-changed")
    return {"before": before, "after": len(items), "items": items, "events": events}


def cmd_fields(pid):
    app = wait_for_document(pid)
    fields = []

    def walk(obj, in_document, depth):
        if depth > 80:
            return
        here = in_document or role(obj) == "document web"
        text = text_of(obj)
        if text is not None and (role(obj) in ("text", "entry", "password text", "terminal") or
                                 "editable" in state_names(obj)):
            fields.append({"role": role(obj), "name": name_of(obj), "text": text,
                           "in_document": here, "states": state_names(obj)})
        for child in children(obj):
            walk(child, here, depth + 1)

    if app is not None:
        walk(app, False, 0)
    return fields


# The events the other commands listen for. A web process in its sandbox learns which events
# have listeners when it starts, not later, so a listener that comes after it hears no focus.
LISTENED = ["object:state-changed:focused", "object:children-changed"]


def cmd_listen():
    listener = Atspi.EventListener.new(lambda event: None)
    for kind in LISTENED:
        listener.register(kind)
    pump(0.3)
    print("listening", flush=True)
    GLib.MainLoop().run()


def main(argv):
    if len(argv) == 2 and argv[1] == "listen":
        cmd_listen()
        return 0
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, pid = argv[1], int(argv[2])
    if command == "tree":
        result = cmd_tree(pid)
    elif command == "keys":
        result = cmd_keys(pid, argv[3:])
    elif command == "round":
        result = cmd_round(pid, argv[3])
    elif command == "seek":
        result = cmd_seek(pid, argv[3], argv[4])
    elif command == "reply":
        result = cmd_reply(pid, argv[3])
    elif command == "fields":
        result = cmd_fields(pid)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    print(json.dumps(result, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
