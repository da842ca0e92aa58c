#!/usr/bin/python3
"""Writes a project of N segments holding only their inputs, for calc_vs_fluids.sh."""
import json
import sys

n = int(sys.argv[2])
fits = [{"type": "Elbow 90° (standard)", "method": "Le", "value": 1.524, "count": 2},
        {"type": "Gate valve (open)", "method": "Le", "value": 0.3048, "count": 1}]
segments = [{"i": k + 1, "j": k + 2, "L": 10.0 + k % 7, "Dmm": 50.0, "QLs": 2.0 + k % 3,
             "rho": 998.2, "mu": 0.001, "epsmm": 0.045, "manual_fittings": fits, "nps": "2",
             "fit_short_raw": "e90x2, gv"} for k in range(n)]
project = {"project_name": "Bench", "drawing_state": {"items": []}, "segments": segments,
           "node_elevations": {str(k + 1): 0.1 * (k + 1) for k in range(n + 1)},
           "fluid_settings": {"fluid": "Water", "P_kPa": 101.325, "T_C": 20.0, "P_res_bar": 1.5,
                              "material": "Carbon steel (new)"}}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(project, f, indent=2, ensure_ascii=False)
