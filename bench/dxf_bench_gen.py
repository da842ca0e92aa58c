#!/usr/bin/env python3
"""Writes the DXF benchmark file: 200 000 LINEs and 20 000 LWPOLYLINEs with bulges, about 60 MB.

Standard library only. Usage: dxf_bench_gen.py OUT.dxf [--lines N] [--polylines N]
The drawing is a site plan in millimetres: pipe runs as LINEs, routed pipes as polylines whose
bends are fillet arcs (bulges).
"""
import argparse
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--lines", type=int, default=200_000)
    ap.add_argument("--polylines", type=int, default=20_000)
    ap.add_argument("--vertices", type=int, default=20)
    args = ap.parse_args()
    rng = random.Random(6)
    handle = 0x100

    def h():
        nonlocal handle
        handle += 1
        return format(handle, "X")

    with open(args.out, "w", newline="\r\n") as f:
        w = f.write
        w("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n"
          "  9\n$DWGCODEPAGE\n  3\nANSI_1252\n  0\nENDSEC\n")
        w("  0\nSECTION\n  2\nENTITIES\n")
        for _ in range(args.lines):
            x, y = rng.uniform(0, 500_000), rng.uniform(0, 300_000)
            dx, dy = rng.uniform(-5_000, 5_000), rng.uniform(-5_000, 5_000)
            w(f"  0\nLINE\n  5\n{h()}\n330\n1F\n100\nAcDbEntity\n  8\nPIPES\n"
              f" 62\n256\n370\n-1\n100\nAcDbLine\n"
              f" 10\n{x:.6f}\n 20\n{y:.6f}\n 30\n0.0\n"
              f" 11\n{x + dx:.6f}\n 21\n{y + dy:.6f}\n 31\n0.0\n")
        for _ in range(args.polylines):
            n = args.vertices
            x, y = rng.uniform(0, 500_000), rng.uniform(0, 300_000)
            w(f"  0\nLWPOLYLINE\n  5\n{h()}\n330\n1F\n100\nAcDbEntity\n  8\nROUTES\n"
              f" 62\n256\n370\n-1\n100\nAcDbPolyline\n 90\n{n}\n 70\n0\n 43\n0.0\n")
            for k in range(n):
                w(f" 10\n{x:.6f}\n 20\n{y:.6f}\n")
                if k % 3 == 1:  # a fillet: 20 to 90 degrees, either way
                    w(f" 42\n{rng.choice((-1, 1)) * rng.uniform(0.176, 0.4142):.6f}\n")
                x += rng.uniform(-2_000, 2_000)
                y += rng.uniform(-2_000, 2_000)
        w("  0\nENDSEC\n  0\nEOF\n")


if __name__ == "__main__":
    main()
