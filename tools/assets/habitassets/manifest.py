"""assets/manifest.json: what the generator wrote (files, sheet frames, skeleton animations, text keys)."""
from .common import MANIFEST, dump_json, write_text


def write():
    doc = {
        "files": sorted(MANIFEST["files"]),
        "sheets": {k: sorted(v) for k, v in sorted(MANIFEST["sheets"].items())},
        "skeletons": {k: sorted(v) for k, v in sorted(MANIFEST["skeletons"].items())},
        "tables": {k: sorted(v) for k, v in sorted(MANIFEST["tables"].items())},
    }
    write_text("manifest.json", dump_json(doc))
