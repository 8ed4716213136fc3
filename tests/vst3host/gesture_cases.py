#!/usr/bin/env python3
"""Writes the panel's gestures table (tests/web/gestures.json) as the steps qs_vst3host's "view ...
gestures" sends to the plug-in's window as mouse messages, with the values each must set.

Usage: gesture_cases.py GESTURES.json PANEL.json OUT
PANEL.json is the layout that the tool's web-assets command writes: the controls' bounds in the
editor's pixels, and each parameter's range and skew, which turn the expected plain values into the
normalised values a host reads."""
import json
import sys


def normalised(parameter, value):
    """A plain value as the host reads it: its place along the range, through the parameter's skew."""
    span = parameter["maximum"] - parameter["minimum"]
    p = min(1.0, max(0.0, (value - parameter["minimum"]) / span))
    return p if parameter["skew"] == 1 else p ** parameter["skew"]


def main(gestures_file, panel_file, out_file):
    with open(gestures_file, encoding="utf-8") as f:
        gestures = json.load(f)["gestures"]
    with open(panel_file, encoding="utf-8") as f:
        layout = json.load(f)
    bounds = {c["name"]: c["bounds"] for c in layout["controls"]}
    index = {p["id"]: i for i, p in enumerate(layout["parameters"])}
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
                i = index[name]
                lines.append(f"expect {name} {i} {normalised(layout['parameters'][i], value):.9f}")
    with open(out_file, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: gesture_cases.py GESTURES.json PANEL.json OUT")
    main(*sys.argv[1:])
