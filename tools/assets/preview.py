#!/usr/bin/python3
"""Renders a skeleton (Spine JSON + atlas) at a few animation times to one PNG, to look at the poses.
Usage: preview.py SKELETON.json ANIMATION OUT.png [times...]"""
import json
import math
import os
import sys

from PIL import Image


def read_atlas(path):
    regions, page, cur = {}, None, None
    for line in open(path, encoding="utf-8").read().splitlines():
        if not line.strip():
            continue
        if not line.startswith(" ") and ":" not in line:
            if page is None:
                page = Image.open(os.path.join(os.path.dirname(path), line)).convert("RGBA")
            else:
                cur = line
                regions[cur] = {}
        elif cur and line.startswith(" "):
            k, v = line.strip().split(":", 1)
            regions[cur][k] = v.strip()
    out = {}
    for name, r in regions.items():
        x, y = (int(v) for v in r["xy"].split(","))
        w, h = (int(v) for v in r["size"].split(","))
        out[name] = page.crop((x, y, x + w, y + h))
    return out


def sample(keys, t, fields, default):
    if not keys:
        return default
    if t <= keys[0].get("time", 0):
        return tuple(keys[0].get(f, d) for f, d in zip(fields, default))
    for a, b in zip(keys, keys[1:]):
        ta, tb = a.get("time", 0), b.get("time", 0)
        if ta <= t <= tb:
            u = 0 if tb == ta else (t - ta) / (tb - ta)
            return tuple(a.get(f, d) + (b.get(f, d) - a.get(f, d)) * u for f, d in zip(fields, default))
    return tuple(keys[-1].get(f, d) for f, d in zip(fields, default))


def pose(doc, anim, t):
    bones = {}
    ab = doc["animations"].get(anim, {}).get("bones", {}) if anim else {}
    for b in doc["bones"]:
        tl = ab.get(b["name"], {})
        (rot,) = sample(tl.get("rotate", []), t, ["angle"], [0])
        tx, ty = sample(tl.get("translate", []), t, ["x", "y"], [0, 0])
        sx, sy = sample(tl.get("scale", []), t, ["x", "y"], [1, 1])
        x, y = b.get("x", 0) + tx, b.get("y", 0) + ty
        r = math.radians(b.get("rotation", 0) + rot)
        sx *= b.get("scaleX", 1)
        sy *= b.get("scaleY", 1)
        local = (math.cos(r) * sx, -math.sin(r) * sy, x, math.sin(r) * sx, math.cos(r) * sy, y)
        if "parent" in b:
            p = bones[b["parent"]]
            a, bb, c, d = p[0], p[1], p[3], p[4]
            m = (a * local[0] + bb * local[3], a * local[1] + bb * local[4], a * local[2] + bb * local[5] + p[2],
                 c * local[0] + d * local[3], c * local[1] + d * local[4], c * local[2] + d * local[5] + p[5])
        else:
            m = local
        bones[b["name"]] = m
    return bones


def render(doc, regions, anim, t, size=420, origin=(210, 380)):
    img = Image.new("RGBA", (size, size), (235, 245, 255, 255))
    bones = pose(doc, anim, t)
    skins = doc["skins"]
    skin = skins[0]["attachments"] if isinstance(skins, list) else skins["default"]
    slot_anims = doc["animations"].get(anim, {}).get("slots", {}) if anim else {}
    for slot in doc["slots"]:
        att = slot.get("attachment")
        keys = slot_anims.get(slot["name"], {}).get("attachment", [])
        for k in keys:
            if k.get("time", 0) <= t:
                att = k.get("name")
        if not att:
            continue
        a = skin[slot["name"]][att]
        pic = regions[a.get("path", att)]
        m = bones[slot["bone"]]
        cx = m[0] * a.get("x", 0) + m[1] * a.get("y", 0) + m[2]
        cy = m[3] * a.get("x", 0) + m[4] * a.get("y", 0) + m[5]
        ang = math.degrees(math.atan2(m[3], m[0])) + a.get("rotation", 0)
        sx = math.hypot(m[0], m[3])
        sy = math.hypot(m[1], m[4])
        p = pic.resize((max(1, int(pic.width * sx)), max(1, int(pic.height * sy))))
        p = p.rotate(ang, expand=True, resample=Image.BICUBIC)
        img.alpha_composite(p, (int(origin[0] + cx - p.width / 2), int(origin[1] - cy - p.height / 2)))
    return img


def main(argv):
    path, anim, out = argv[0], argv[1], argv[2]
    times = [float(v) for v in argv[3:]] or [0, 0.3, 0.6, 0.9, 1.2]
    doc = json.load(open(path, encoding="utf-8"))
    regions = read_atlas(path[:-5] + ".atlas")
    frames = [render(doc, regions, anim if anim != "-" else None, t) for t in times]
    sheet = Image.new("RGBA", (420 * len(frames), 420))
    for i, f in enumerate(frames):
        sheet.alpha_composite(f, (420 * i, 0))
    sheet.save(out)


if __name__ == "__main__":
    main(sys.argv[1:])
