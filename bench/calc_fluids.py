#!/usr/bin/python3
"""The peer of `vantrel-cli calc`: the same project file read, every segment recomputed with the
fluids library's Colebrook friction factor, the table and totals printed (or the JSON)."""
import json
import math
import sys

from fluids.friction import friction_factor

G = 9.80665
path, fmt = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else "table")
with open(path, encoding="utf-8") as f:
    project = json.load(f)
elev = {int(k): float(v) for k, v in project.get("node_elevations", {}).items()}
rows, tot = [], dict.fromkeys(["DP_fric", "DP_static", "DP_total", "h_f", "h_static", "h_total"], 0.0)
for s in project["segments"]:
    L, Dmm, QLs = float(s["L"]), float(s["Dmm"]), float(s["QLs"])
    rho, mu, epsmm = float(s["rho"]), float(s["mu"]), float(s["epsmm"])
    D = Dmm / 1000.0
    v = QLs / 1000.0 / (math.pi / 4 * D * D)
    Re = rho * v * D / mu
    Le = sum(fit["count"] * (fit["value"] * D if fit["method"] == "LeD" else fit["value"])
             for fit in s.get("manual_fittings") or [])
    f = 64.0 / Re if Re < 2300 else friction_factor(Re=Re, eD=epsmm / 1000.0 / D, Method="Colebrook")
    h_f = f * ((L + Le) / D) * v * v / (2 * G)
    z_i, z_j = elev.get(s["i"], 0.0), elev.get(s["j"], 0.0)
    h_static = z_j - z_i
    s.update({"z_i": z_i, "z_j": z_j, "dh": h_static, "v": v, "Re": Re, "f": f, "h_f": h_f,
              "h_static": h_static, "h_total": h_f + h_static, "DP_fric": rho * G * h_f,
              "DP_static": rho * G * h_static, "DP_total": rho * G * (h_f + h_static),
              "Le_nodes": 0.0, "Le_manual": Le, "L_eq": L + Le})
    for k in tot:
        tot[k] += s[k]
    rows.append(s)
if fmt == "json":
    print(json.dumps({"segments": rows, "totals": tot}, indent=2, ensure_ascii=False))
else:
    out = []
    for s in rows:
        out.append("  ".join([str(s["i"]), str(s["j"])] + ["%.3f" % s[k] for k in (
            "z_i", "z_j", "dh", "L")] + ["%.1f" % s["Dmm"], "%.2f" % s["QLs"]] + ["%.3f" % s[k] for k in (
            "v", "h_f", "h_static", "h_total")] + ["%.1f" % s[k] for k in ("DP_fric", "DP_static", "DP_total")]
            + [s.get("fit_short_raw", "")]))
    out.append("")
    out.append("ΣΔP_total: %.1f Pa" % tot["DP_total"])
    print("\n".join(out))
