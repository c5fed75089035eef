#!/usr/bin/env python3
"""The installed game: `cmake --install` of this build into a temporary prefix gives the binary, the assets
under share/habitgame, a menu entry that desktop-file-validate accepts, the icons in every hicolor size,
AppStream metainfo that appstreamcli accepts and the man page; and the installed binary plays a headless round
from the installed files alone: the source and build trees are hidden from it (a tmpfs over each, in a mount
namespace of its own), so neither the build's assets link nor any path into the trees can serve it.

Usage: install_test.py --build DIR --source DIR --version X.Y.Z
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

APP_ID = "com.habitgame.brushteeth"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
# A headless round takes seconds; this bounds a game that would hang.
ROUND_SECONDS = 120

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return ok


def need(tool):
    path = shutil.which(tool)
    check(path, f"{tool} is missing (scripts/install-deps test installs it)")
    return path


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def hidden_run(command, hide, cwd):
    """Runs `command` with the folders of `hide` covered by empty tmpfs mounts, in a user and mount namespace
    of its own; (status, stderr). None when this machine gives no such namespace."""
    probe = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        return None
    script = 'for d in "$@"; do [ "$d" = -- ] && break; mount -t tmpfs none "$d" || exit 90; shift; done; ' \
             'shift; exec "$@"'
    hide = sorted(set(hide), key=len, reverse=True)  # the build inside the source: mount it first
    result = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh"] + hide +
                            ["--"] + command, capture_output=True, text=True, cwd=cwd, timeout=ROUND_SECONDS,
                            stdin=subprocess.DEVNULL)
    return result.returncode, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    build, source = os.path.realpath(args.build), os.path.realpath(args.source)

    work = tempfile.mkdtemp(prefix="habitinstall-")
    try:
        prefix = os.path.join(work, "prefix")
        installed = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True,
                                   text=True)
        if not check(installed.returncode == 0, f"cmake --install failed:\n{installed.stdout}{installed.stderr}"):
            return 1
        game = os.path.join(prefix, "bin", "habitgame")
        share = os.path.join(prefix, "share")
        check(os.access(game, os.X_OK), "no bin/habitgame")
        check(os.path.isfile(os.path.join(share, "habitgame", "config", "service.json")),
              "no assets in share/habitgame")

        # The menu entry: valid, in the game categories, starting the installed binary.
        entry = os.path.join(share, "applications", APP_ID + ".desktop")
        if check(os.path.isfile(entry), f"no share/applications/{APP_ID}.desktop"):
            validate = need("desktop-file-validate")
            if validate:
                result = subprocess.run([validate, entry], capture_output=True, text=True)
                check(result.returncode == 0 and not result.stdout.strip(),
                      f"desktop-file-validate: {result.stdout}{result.stderr}")
            with open(entry, encoding="utf-8") as f:
                fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
            check(fields.get("Exec") == game, f"Exec is {fields.get('Exec')!r}, not {game}")
            check(fields.get("Icon") == APP_ID, f"Icon is {fields.get('Icon')!r}")
            check({"Game", "KidsGame"} <= set(fields.get("Categories", "").split(";")),
                  f"Categories are {fields.get('Categories')!r}")

        for size in ICON_SIZES:
            icon = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
            check(os.path.isfile(icon) and png_size(icon) == (size, size), f"no {size}x{size} icon")

        metainfo = os.path.join(share, "metainfo", APP_ID + ".metainfo.xml")
        if check(os.path.isfile(metainfo), "no AppStream metainfo"):
            appstream = need("appstreamcli")
            if appstream:
                result = subprocess.run([appstream, "validate", "--no-net", metainfo], capture_output=True,
                                        text=True)
                check(result.returncode == 0, f"appstreamcli validate: {result.stdout}{result.stderr}")
            with open(metainfo, encoding="utf-8") as f:
                check(f'<release version="{args.version}"' in f.read(), f"no release {args.version} in metainfo")

        page = os.path.join(share, "man", "man6", "habitgame.6")
        if check(os.path.isfile(page), "no man page share/man/man6/habitgame.6"):
            groff = need("groff")
            if groff:
                result = subprocess.run([groff, "-man", "-ww", "-z", page], capture_output=True, text=True)
                check(result.returncode == 0 and not result.stderr, f"groff warns: {result.stderr}")
            with open(page, encoding="utf-8") as f:
                check("\\fB\\-\\-headless\\fR" in f.read(), "the man page lists no --headless")

        version = subprocess.run([game, "--version"], capture_output=True, text=True)
        check(re.fullmatch(rf"habitgame {re.escape(args.version)} \(commit ([0-9a-f]{{12}}|unknown)\)\n",
                           version.stdout), f"--version printed {version.stdout!r}")

        # A round from the installed files alone, run from an empty folder.
        play = os.path.join(work, "play")
        os.makedirs(play)
        trace = os.path.join(work, "trace.jsonl")
        round_ = [game, "--headless", "--autoplay", "1", "--data-dir", os.path.join(work, "data"), "--trace", trace]
        outcome = hidden_run(round_, [build, source], play)
        if outcome is None:
            print("note: no user namespace here; the round runs with the trees in sight", flush=True)
            result = subprocess.run(round_, capture_output=True, text=True, cwd=play, timeout=ROUND_SECONDS)
            outcome = result.returncode, result.stderr
        status, err = outcome
        check(status == 0, f"the installed round ended with {status}:\n{err[-2000:]}")
        text = open(trace, encoding="utf-8").read() if os.path.exists(trace) else ""
        check('"to":"GameHabitCharacter"' in text, "the installed round never reached the game")
        check('"ok":true' in text, "the installed round got no answer from its embedded service")

        # The binary alone, without its share/: one line, status 1.
        alone = os.path.join(work, "alone")
        os.makedirs(os.path.join(alone, "bin"))
        shutil.copy2(game, os.path.join(alone, "bin"))
        result = subprocess.run([os.path.join(alone, "bin", "habitgame"), "--headless", "--until", "1",
                                 "--data-dir", os.path.join(work, "data-alone")], capture_output=True, text=True,
                                timeout=ROUND_SECONDS)
        check(result.returncode == 1 and result.stderr.count("\n") == 1 and "no assets" in result.stderr,
              f"a binary without assets: status {result.returncode}, {result.stderr!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"install.round: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
