#!/usr/bin/python3
"""Draws the desktop icons (dist/icons/hicolor/, see habitassets/icons.py); deterministic, and files whose
bytes did not change are not rewritten. Usage: tools/assets/icons.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from habitassets import icons  # noqa: E402

if __name__ == "__main__":
    icons.build()
