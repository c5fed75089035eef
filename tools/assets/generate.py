#!/usr/bin/python3
"""Draws, composes and encodes every asset of habitgame into assets/ (committed, so builds need no tools).

Re-runnable: fixed seeds, no timestamps; files whose bytes did not change are not rewritten.
Usage: tools/assets/generate.py [--no-sound]   (sounds take the longest; pictures alone are quick)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from habitassets import audio_table, front, game, gate, manifest, sample_service, sheets, skeletons, texts  # noqa: E402
from habitassets import hints  # noqa: E402


def main(argv):
    with_sound = "--no-sound" not in argv
    front.build()
    sheets.build()
    skeletons.build()
    texts.build()
    game.build()
    sample_service.build()
    audio_table.build(with_sound)
    gate.build(with_sound)
    hints.build(with_sound)
    manifest.write()


if __name__ == "__main__":
    main(sys.argv[1:])
