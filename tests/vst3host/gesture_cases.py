#!/usr/bin/env python3
"""Writes the panel's gestures table (tests/web/gestures.json) as the steps qs_vst3host's "view ...
gestures" sends to the plug-in's window as mouse messages, with the values each must set.

Usage: gesture_cases.py GESTURES.json PANEL.json OUT
PANEL.json is the layout that the tool's web-assets command writes, for the controls' bounds in the
editor's pixels. An expected value is written in the parameter's own units under the parameter's VST3
number; the host turns it into the normalised value through the plug-in's own reading of a text."""
import json
import sys


def vst3_number(parameter_id):
    """The number hosts know a parameter by: the 31-fold hash of its ID's characters, as 31 bits."""
    h = 0
    for c in parameter_id:
        h = (h * 31 + ord(c)) & 0xFFFFFFFF
    return h & 0x7FFFFFFF


def main(gestures_file, panel_file, out_file):
    with open(gestures_file, encoding="utf-8") as f:
        gestures = json.load(f)["gestures"]
    with open(panel_file, encoding="utf-8") as f:
        layout = json.load(f)
    bounds = {c["name"]: c["bounds"] for c in layout["controls"]}
    lines = []
    for n, g in enumerate(gestures):
        box = bounds[g["control"]]

        def point(p):
            return f'{box["x"] + p[0]} {box["y"] + p[1]}'

        lines.append(f'case {n}: {g["gesture"]} {g["control"]} from program {g["program"]}')
        lines.append(f'program {g["program"]}')
        kind = g["gesture"]
        if kind == "drag":
            lines += [f'down {point(g["at"])}', f'move {point(g["to"])}', f'up {point(g["to"])}']
        elif kind == "click":
            lines += [f'down {point(g["at"])}', f'up {point(g["at"])}']
        elif kind == "doubleClick":
            # Windows sends the second press of a double-click as WM_LBUTTONDBLCLK.
            at = point(g["at"])
            lines += [f"down {at}", f"up {at}", f"dblclick {at}", f"up {at}"]
        elif kind == "altClick":
            lines += [f'altdown {point(g["at"])}', f'up {point(g["at"])}']
        elif kind == "wheel":
            right, away = g["notches"]
            lines.append(f'wheel {point(g["at"])} {right} {away}')
        elif kind == "pick":
            # A click on the program box opens the list; its items count from 1 as the editor's do.
            centre = [box["width"] // 2, box["height"] // 2]
            lines += [f"down {point(centre)}", f"up {point(centre)}", f'pick {g["item"] - 1}']
        else:
            sys.exit(f"gesture_cases.py: unknown gesture {kind}")
        for name, value in g["expect"].items():
            if name == "program":
                lines.append(f"expect program -1 {value}")
            else:
                lines.append(f"expect {name} {vst3_number(name)} {value!r}")
    with open(out_file, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: gesture_cases.py GESTURES.json PANEL.json OUT")
    main(*sys.argv[1:])
