#!/usr/bin/env python3
"""The scripts' command lines: each answers --help (exit 0, its usage on standard output) and refuses an
argument it does not take with one line on standard error and exit 2, before it installs, builds or runs
anything. scripts/install-deps installs every package of the groups asked for, and takes the web group's
deb-src entry from the machine's own apt sources (fixtures in both of apt's formats), never from an address
written in the script.

Usage: flags_test.py --root SOURCE_DIR
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# A script that starts working instead of answering is stopped by this bound.
BOUND_SECONDS = 60
SCRIPTS = ["demo", "test", "bench", "soak", "screenshots", "fuzz-smoke", "picture-bombs", "web-deps",
           "install-deps", "web"]
# Arguments refused beside an unknown flag: a bad value of a flag or a word the script does not take.
BAD_ARGUMENTS = {
    "demo": [["extra"]],
    "test": [["--no-webb"]],
    "soak": [["many"], ["3", "4"]],
    "web-deps": [["--jobs"], ["--jobs", "zero"], ["--dir"]],
    "web": [["--port"], ["--port", "eighty"], ["--dir"], ["serve"]],
    "install-deps": [["everything"]],
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)


def run(root, script, args, env=None):
    return subprocess.run([os.path.join(root, "scripts", script)] + args, capture_output=True, text=True,
                          timeout=BOUND_SECONDS, env=env, stdin=subprocess.DEVNULL)


def flags(root):
    for script in SCRIPTS:
        shown = run(root, script, ["--help"])
        check(shown.returncode == 0 and shown.stdout.strip() and not shown.stderr,
              f"{script} --help: status {shown.returncode}, stderr {shown.stderr!r}")
        for args in [["--no-such-flag"]] + BAD_ARGUMENTS.get(script, []):
            refused = run(root, script, args)
            lines = refused.stderr.strip().splitlines()
            check(refused.returncode == 2, f"{script} {' '.join(args)}: status {refused.returncode}, not 2")
            check(len(lines) == 1 and any(a in lines[0] for a in args),
                  f"{script} {' '.join(args)}: not one line naming it: {refused.stderr!r}")
            check(not refused.stdout, f"{script} {' '.join(args)}: printed {refused.stdout[:200]!r}")


# deb-src entry of the web group for apt sources laid out as FILES ({relative path: text}).
def web_source(root, files, release="bookworm"):
    with tempfile.TemporaryDirectory() as etc:
        os.makedirs(os.path.join(etc, "sources.list.d"))
        for name, text in files.items():
            with open(os.path.join(etc, name), "w") as f:
                f.write(text)
        env = dict(os.environ, HABIT_APT_ETC=etc, HABIT_RELEASE=release)
        return run(root, "install-deps", ["--show-web-source"], env)


# Sources of the reserved example domain; the scheme is filled in so that no line of this file reads as an
# apt source of a real mirror.
HTTP, HTTPS = "http" + "://", "https" + "://"
DEB822 = """# the machine's own archive
Types: deb
URIs: {scheme}disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: {scheme}security.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# a comment inside the paragraph
URIs: {scheme}mirror.example/debian/
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
""".format(scheme=HTTP, secure=HTTPS)
ONE_LINE = """# deb {scheme}old.example/debian bookworm main
deb {scheme}security.example/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/mirror.gpg] {scheme}mirror.example/debian bookworm main
deb {scheme}mirror.example/debian bookworm-updates main
""".format(scheme=HTTP, secure=HTTPS)
THIRD_PARTY = "deb {secure}vendor.example/apt stable main\n".format(secure=HTTPS)


def mirror(root):
    cases = [
        ("deb822", {"sources.list.d/debian.sources": DEB822, "sources.list.d/vendor.list": THIRD_PARTY},
         "Types: deb-src\nURIs: " + HTTP + "mirror.example/debian\nSuites: bookworm bookworm-updates\n"
         "Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"),
        ("one line", {"sources.list": ONE_LINE},
         "Types: deb-src\nURIs: " + HTTP + "mirror.example/debian\nSuites: bookworm bookworm-updates\n"
         "Components: main\nSigned-By: /usr/share/keyrings/mirror.gpg\n"),
        # A file that is neither .list nor .sources is not read by apt, nor here.
        ("without -updates", {"sources.list": "deb " + HTTP + "mirror.example/debian bookworm main\n",
                              "sources.list.d/off.sources.disabled": DEB822},
         "Types: deb-src\nURIs: " + HTTP + "mirror.example/debian\nSuites: bookworm\nComponents: main\n"),
        ("deb-src present", {"sources.list": ONE_LINE + "deb-src " + HTTP + "mirror.example/debian bookworm main\n"},
         "install-deps: apt has a deb-src entry for the release already\n"),
    ]
    for name, files, expected in cases:
        shown = web_source(root, files)
        check(shown.returncode == 0 and shown.stdout == expected,
              f"web source, {name}: status {shown.returncode}, got {shown.stdout!r} {shown.stderr!r}")
    missing = web_source(root, {"sources.list": ONE_LINE}, release="trixie")
    check(missing.returncode == 1 and "no deb entry for trixie" in missing.stderr,
          f"web source without an entry for the release: status {missing.returncode}, {missing.stderr!r}")
    with open(os.path.join(root, "scripts", "install-deps")) as f:
        addresses = re.findall(r"\w+://[\w.-]+", "".join(l for l in f if not l.lstrip().startswith("#")))
    check(not addresses, f"install-deps writes addresses of its own: {addresses}")


def groups(root):
    """Every package of a group is installed, not only the first line of its list."""
    expected = {
        "run": {"build-essential", "libsdl2-mixer-dev", "libcurl4-openssl-dev", "libcpp-httplib-dev", "git"},
        "test": {"libgtest-dev", "xvfb", "x11-utils", "desktop-file-utils", "appstream", "clang-tidy"},
        "web": {"emscripten", "dpkg-dev", "chromium"},
    }
    for group, names in expected.items():
        listed = set(run(root, "install-deps", ["--list", group]).stdout.split())
        check(names <= listed, f"install-deps --list {group} lacks {sorted(names - listed)}")
    both = set(run(root, "install-deps", ["--list", "run", "test"]).stdout.split())
    check(expected["run"] | expected["test"] <= both and not expected["web"] & both,
          "install-deps --list run test is not the union of the two")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    root = parser.parse_args().root
    flags(root)
    groups(root)
    mirror(root)
    print(f"scripts.flags: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
