#!/usr/bin/env python3
"""The publisher's preview (scripts/preview) on a fixture answer: one event that shows, one skipped for a typo,
one whose picture is a JPEG larger than the screen, one promoted app, pictures at the publisher's own
addresses. Checks the screenshots it must write (found in the scene: the later popups are only reached by
closing the earlier ones) and its report; and that it refuses to write into docs/.

    preview_test.py --habitgame PROGRAM --service PROGRAM
"""
import argparse
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURE = ROOT / "tests" / "tools" / "preview"


def png_size(path):
    data = path.read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", data[16:24])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--habitgame", required=True)
    parser.add_argument("--service", required=True)
    args = parser.parse_args()
    env = dict(os.environ, HABITGAME=args.habitgame, SAMPLE_SERVICE=args.service)
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="habit-preview-test-") as temp:
        temp = pathlib.Path(temp)
        pictures = temp / "pictures"
        pictures.mkdir()
        for name in ("youtube.png", "more_apps.png", "event_1_en.png", "event_2_en.png", "app_1.png"):
            shutil.copy(ROOT / "assets" / "sample-service" / "pictures" / name, pictures / name)
        shutil.copy(ROOT / "assets" / "common" / "img" / "popup" / "privacy" / "background.jpg",
                    pictures / "photo.jpg.png")
        out = temp / "out"
        done = subprocess.run([str(ROOT / "scripts" / "preview"), str(FIXTURE / "answer.json"), str(pictures),
                               str(out)], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        expect(done.returncode == 0, f"the preview ended with {done.returncode}:\n{done.stdout}")
        report = (out / "report.txt").read_text(encoding="utf-8") if (out / "report.txt").exists() else ""

        for language in ("ko", "en"):
            for shot in ("event_1", "event_2", "app_1", "header"):
                path = out / f"{language}_{shot}.png"
                expect(path.exists() and png_size(path) == (1024, 614), f"{path.name}: missing or not 1024 x 614")
                expect(f"-> out/{language}_{shot}.png" in report, f"the report names {path.name}")
            expect(not (out / f"{language}_event_3.png").exists(), "the skipped event has no screenshot")
            script = (out / f"{language}_script.txt").read_text()
            # Three popups closed by their close buttons, found where the scene put them: the JPEG's popup is
            # shrunk to fit the screen, so its close button is elsewhere than the others'.
            taps = [line.split()[2:] for line in script.splitlines() if " tap " in line][-3:]
            expect(len(taps) == 3 and taps[1] != taps[0], f"{language} taps: {taps}")

        for line in [
            "event_info[1].btn_txt: unknown key (ignored; did you mean \"btn_text\"?)",
            "event_info[1].btn_text: missing (the record is skipped)",
            "the game logged: ____ onHttpInitResultData, EVENT RECORD SKIPPED :: event_info[1].btn_text: missing",
            "PICTURE LARGER THAN THE SCREEN :: 1024x614",
            "shown at",
            "event 1 (\"Summer stickers\"): shows \"See more\"",
            "event 2 (\"A photo\"): shows \"Look\"",
            "app 1 (\"com.example.wash\"): shows \"Hand washing\" / \"Go to Store\"",
            "report sent: POST /rpc/mobile/advertise/event country=korean&event_name=Summer stickers&",
            "report sent: POST /rpc/mobile/advertise/event country=english&event_name=A photo&",
            "report sent: POST /rpc/mobile/advertise/show banner=0&country=english&home=0&list=0&os=android&",
            "ended: the main menu with its header",
        ]:
            expect(line in report, f"the report holds: {line}")
        expect("request failed" not in report, "no request failed")

        # docs/ belongs to scripts/screenshots.
        refused = subprocess.run([str(ROOT / "scripts" / "preview"), str(FIXTURE / "answer.json"), str(pictures),
                                  str(ROOT / "docs" / "preview")], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        expect(refused.returncode == 2 and not (ROOT / "docs" / "preview").exists(), "docs/ is refused")

    if failures:
        print(report)
        print("\n".join("FAILED: " + f for f in failures))
        return 1
    print("preview: every screenshot and report line as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
