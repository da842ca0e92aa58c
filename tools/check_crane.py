#!/usr/bin/python3
"""Checks the Crane values in hydraulics/crane.cpp against python3-fluids.

f_T per nominal size against fluids.fittings.ft_Crane at the schedule 40 bore, and K = (L/D) f_T
of the valves against the K_*_Crane functions. A test tool, not a run-time dependency: run it
with Debian's /usr/bin/python3, which has python3-fluids. Exits 1 when a value is off by more
than the tolerance (f_T is tabulated to two significant figures: 3 %).
"""
import pathlib
import re
import sys
from fractions import Fraction

from fluids import fittings
from fluids.piping import nearest_pipe

SOURCE = pathlib.Path(__file__).resolve().parent.parent / "hydraulics" / "crane.cpp"
TOLERANCE = 0.03


def nps_number(label):
    return float(sum(Fraction(part) for part in label.split()))


def main():
    text = SOURCE.read_text(encoding="utf-8")
    ft = {m[1]: float(m[2]) for m in re.finditer(r'\{"([0-9/ ]+)", (0\.[0-9]+)\}', text)}
    ld = {m[1]: float(m[2]) for m in re.finditer(r'\{"([a-z]+)", ([0-9.]+)\}', text)}
    worst = 0.0
    print(f"{'NPS':>6} {'ID mm':>7} {'f_T ours':>9} {'ft_Crane':>9} {'diff %':>7}")
    bores = {}
    for label, ours in ft.items():
        try:
            _, Di, _, _ = nearest_pipe(NPS=nps_number(label), schedule="40")
        except ValueError:
            print(f"{label:>6} {'':>7} {ours:9.3f}   (no steel size: not checked)")
            continue
        bores[label] = Di
        theirs = fittings.ft_Crane(Di)
        diff = (ours - theirs) / theirs
        worst = max(worst, abs(diff))
        print(f"{label:>6} {Di * 1000:7.2f} {ours:9.3f} {theirs:9.5f} {diff * 100:7.2f}")

    # Our K at a size is (L/D) x our f_T; fluids' K at the same bore uses its own f_T.
    valves = {
        "gv": lambda D: fittings.K_gate_valve_Crane(D, D, 0.0),
        "bv": lambda D: fittings.K_ball_valve_Crane(D, D, 0.0),
        "bfv": lambda D: fittings.K_butterfly_valve_Crane(D, style=0),
        "cv": lambda D: fittings.K_swing_check_valve_Crane(D, angled=True),
    }
    print(f"\n{'code':>4} {'NPS':>6} {'K ours':>8} {'K fluids':>9} {'diff %':>7}")
    for code, k_of in valves.items():
        for label in ("1", "2", "4", "8"):
            Di = bores[label]
            ours = ld[code] * ft[label]
            theirs = k_of(Di)
            diff = (ours - theirs) / theirs
            worst = max(worst, abs(diff))
            print(f"{code:>4} {label:>6} {ours:8.4f} {theirs:9.4f} {diff * 100:7.2f}")
    print(f"\nlargest difference: {worst * 100:.2f} % (tolerance {TOLERANCE * 100:.0f} %)")
    return 0 if worst <= TOLERANCE else 1


if __name__ == "__main__":
    sys.exit(main())
