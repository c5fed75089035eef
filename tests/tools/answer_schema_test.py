#!/usr/bin/env python3
"""The start-up answer's JSON Schema (docs/startup-answer.schema.json) against the answers the repository ships
(the sample service's, the example in docs/service.md) and a table of broken ones, which must each fail it.
Needs Debian's python3-jsonschema (scripts/install-deps); exits 77 (skipped) without it."""
import copy
import json
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

try:
    import jsonschema
except ImportError:
    # A Python earlier on PATH may lack the system's packages; the system's own one has them.
    system = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system) \
            and not os.environ.get("HABIT_SCHEMA_TEST_REEXEC"):
        os.environ["HABIT_SCHEMA_TEST_REEXEC"] = "1"
        os.execv(system, [system] + sys.argv)
    print("answer_schema_test: python3-jsonschema is not installed (scripts/install-deps)")
    sys.exit(77)


def shipped():
    answers = {}
    for path in sorted((ROOT / "assets" / "sample-service").glob("startup*.json")):
        answers[str(path.relative_to(ROOT))] = json.loads(path.read_text(encoding="utf-8"))
    # The example of docs/service.md: the indented block after its heading.
    doc = (ROOT / "docs" / "service.md").read_text(encoding="utf-8")
    block = re.search(r"### A complete answer\n\n((?:    .*\n)+)", doc)
    answers["docs/service.md"] = json.loads(block.group(1))
    return answers


def broken(good):
    """Each broken answer: (what is wrong, answer)."""
    def edit(change):
        answer = copy.deepcopy(good)
        change(answer)
        return answer
    event, app = good["event_info"][0], good["popup_list"][0]
    return [
        ("a typo in a top-level key", edit(lambda a: a.update(popup_peroid=a.pop("popup_period")))),
        ("a typo in an event key", edit(lambda a: a["event_info"][0].update(btn_txt=a["event_info"][0].pop("btn_text")))),
        ("a missing required string", edit(lambda a: a["popup_list"][0].pop("img_text"))),
        ("a string for a number", edit(lambda a: a.update(popup_period="24"))),
        ("a fraction for an integer", edit(lambda a: a["status_info"].update(version_code=1.5))),
        ("the service switched off", edit(lambda a: a["status_info"].update(active=0))),
        ("a picture URL without .png", edit(lambda a: a["event_info"][0].update(img_url=event["img_url"][:-4] + ".jpg"))),
        ("a picture name in a folder that holds .png", edit(lambda a: a["youtube_info"].update(
            img="https://cdn.example.com/a.png/youtube.png"))),
        ("an app folder without its last /", edit(lambda a: a["popup_list"][0].update(img_url=app["img_url"] + "pre_"))),
        ("an app picture name with a folder", edit(lambda a: a["popup_list"][0].update(img="x/" + app["img"]))),
        ("a page that is not http or https", edit(lambda a: a["event_info"][0].update(event_link="javascript:alert(1)"))),
        ("a tbl_key too long", edit(lambda a: a["event_info"][0].update(tbl_key="k" * 257))),
        ("a list that is an object", edit(lambda a: a.update(event_info={"0": event}))),
        ("not an object", [good]),
    ]


def main():
    schema = json.loads((ROOT / "docs" / "startup-answer.schema.json").read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []
    answers = shipped()
    for name, answer in answers.items():
        for error in validator.iter_errors(answer):
            failures.append(f"{name}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
    # The preview's fixture is a broken answer on purpose (a typo that skips a record).
    fixture = json.loads((ROOT / "tests" / "tools" / "preview" / "answer.json").read_text(encoding="utf-8"))
    cases = broken(answers["docs/service.md"]) + [("the preview's fixture (a typo)", fixture)]
    for what, answer in cases:
        errors = list(validator.iter_errors(answer))
        if not errors:
            failures.append(f"the schema passes a broken answer: {what}")
        else:
            print(f"refused as it should be: {what}: {errors[0].message[:100]}")
    if failures:
        print("\n".join("FAILED: " + f for f in failures))
        return 1
    print(f"answer_schema_test: {len(answers)} shipped answers pass, {len(cases)} broken ones fail")
    return 0


if __name__ == "__main__":
    sys.exit(main())
