#!/usr/bin/python3
"""Writes a project of N segments in a chain with its drawing (a line per segment, a node
circle and its label per node), as the editor draws a route, for cli_scale.sh."""
import json
import sys

n = int(sys.argv[2])
fits = [{"type": "Elbow 90° (standard)", "method": "Le", "value": 1.524, "count": 2},
        {"type": "Gate valve (open)", "method": "Le", "value": 0.3048, "count": 1}]
segments = [{"i": k + 1, "j": k + 2, "L": 10.0 + k % 7, "Dmm": 50.0, "QLs": 2.0 + k % 3,
             "rho": 998.2, "mu": 0.001, "epsmm": 0.045, "manual_fittings": fits, "nps": "2",
             "fit_short_raw": "e90x2, gv"} for k in range(n)]
cols = max(1, int(n ** 0.5))


def at(node):
    row, col = divmod(node - 1, cols)
    return 40.0 + 30.0 * (col if row % 2 == 0 else cols - 1 - col), 40.0 + 30.0 * row


items = []
for k in range(n):
    (x1, y1), (x2, y2) = at(k + 1), at(k + 2)
    items.append({"type": "line", "coords": [x1, y1, x2, y2], "fill": "#111", "width": 2,
                  "capstyle": "round", "tags": ["edge"]})
for node in range(1, n + 2):
    x, y = at(node)
    items.append({"type": "oval", "coords": [x - 6, y - 6, x + 6, y + 6], "fill": "#1e90ff",
                  "outline": "#2d3436", "width": 1, "tags": ["node", f"node_{node}"]})
    items.append({"type": "text", "coords": [x, y - 14], "text": str(node), "fill": "#111",
                  "font": "TkDefaultFont 9 bold", "tags": ["label", f"label_{node}"]})
project = {"project_name": "Bench", "drawing_state": {"items": items}, "segments": segments,
           "node_elevations": {str(k + 1): 0.1 * (k + 1) for k in range(n + 1)},
           "fluid_settings": {"fluid": "Water", "P_kPa": 101.325, "T_C": 20.0, "P_res_bar": 1.5,
                              "material": "Carbon steel (new)"}}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(project, f, indent=2, ensure_ascii=False)
