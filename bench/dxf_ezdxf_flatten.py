#!/usr/bin/python3
"""The reference side of dxf_vs_ezdxf.sh: python3-ezdxf reads a DXF file and flattens its
model-space LINEs and LWPOLYLINEs into straight pieces, within the same tolerance.

Usage: dxf_ezdxf_flatten.py IN.dxf [TOL]. Prints the piece count.
"""
import sys

import ezdxf
from ezdxf import path


def main():
    tol = float(sys.argv[2]) if len(sys.argv) > 2 else 1.5
    doc = ezdxf.readfile(sys.argv[1])
    pieces = 0
    for e in doc.modelspace():
        if e.dxftype() in ("LINE", "LWPOLYLINE"):
            points = list(path.make_path(e).flattening(tol))
            pieces += max(len(points) - 1, 0)
    print(pieces)


if __name__ == "__main__":
    main()
