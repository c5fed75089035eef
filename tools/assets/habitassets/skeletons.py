"""Skeletal animations (Spine 3.8 JSON + libgdx atlas + page PNG) of the characters and the pouring cup.

A character skeleton has bones root -> body -> {eyes, mouth, arm_l, arm_r, extra}; each part is a region
attachment drawn by characters.py. Coordinates are Spine's: y grows upwards, rotation in degrees anticlockwise.
"""
import math

from PIL import Image, ImageDraw

from . import characters as ch
from . import packing
from .common import MANIFEST, BROWN, WHITE, dump_json, save_png, write_text


def _atlas_text(png_name, page, rects):
    lines = ["", png_name, "size: %d,%d" % page.size, "format: RGBA8888", "filter: Linear,Linear", "repeat: none"]
    for name in sorted(rects):
        x, y, w, h = rects[name]
        lines += [name, "  rotate: false", "  xy: %d, %d" % (x, y), "  size: %d, %d" % (w, h),
                  "  orig: %d, %d" % (w, h), "  offset: 0, 0", "  index: -1"]
    return "\n".join(lines) + "\n"


def write_skeleton(rel_base, regions, bones, slots, attachments, animations, size):
    """regions: {name: picture}; attachments: {slot: {attachment name: placement dict}} (width/height are
    filled in from the pictures); writes rel_base + .json/.atlas/.png and records the animations."""
    page, rects = packing.pack(sorted(regions.items()))
    png_name = rel_base.rsplit("/", 1)[-1] + ".png"
    skin = {}
    for slot in sorted(attachments):
        skin[slot] = {}
        for att, place in sorted(attachments[slot].items()):
            region = place.get("path", att)
            entry = {"x": round(place.get("x", 0), 2), "y": round(place.get("y", 0), 2)}
            if place.get("rotation"):
                entry["rotation"] = place["rotation"]
            if "path" in place:
                entry["path"] = region
            entry["width"] = regions[region].width
            entry["height"] = regions[region].height
            skin[slot][att] = entry
    doc = {
        "skeleton": {"spine": "3.8.99", "width": size[0], "height": size[1]},
        "bones": bones,
        "slots": slots,
        "skins": [{"name": "default", "attachments": skin}],
        "animations": animations,
    }
    save_png(rel_base + ".png", page)
    write_text(rel_base + ".atlas", _atlas_text(png_name, page, rects))
    write_text(rel_base + ".json", dump_json(doc))
    MANIFEST["skeletons"][rel_base + ".json"] = set(animations)


# ------------------------------------------------------------------ keyframe helpers


def rot(*keys):
    return [{"time": t, "angle": a} for t, a in keys]


def move(*keys):
    return [{"time": t, "x": x, "y": y} for t, x, y in keys]


def scl(*keys):
    return [{"time": t, "x": x, "y": y} for t, x, y in keys]


def show(*keys):
    return [{"time": t, "name": n} for t, n in keys]


def blink(start, length, open_name="eyes_open", closed_name="eyes_closed"):
    """Eyes keys for one blink starting at `start`."""
    return [(start, closed_name), (start + 0.12, open_name)]


# ------------------------------------------------------------------ characters


def character_parts(name, scale):
    b = ch.body(name, scale)
    regions = {
        "body": b,
        "eyes_open": ch.eyes("open", scale),
        "eyes_closed": ch.eyes("closed", scale),
        "eyes_happy": ch.eyes("happy", scale),
        "mouth_smile": ch.mouth("smile", scale),
        "mouth_open": ch.mouth("open", scale),
        "mouth_teeth": ch.mouth("teeth", scale),
        "arm": ch.arm(name, scale),
    }
    ax, ay = ch.body_anchor(scale)
    # offset of the picture centre from the body centre, in Spine axes (y up)
    body_dx = b.width / 2 - ax
    body_dy = -(b.height / 2 - ay)
    return regions, (body_dx, body_dy)


def character_rig(name, scale, body_at, extra_regions=None, extra_slots=(), setup=None):
    """Bones, slots and attachments shared by every character skeleton. body_at: body centre relative to
    the skeleton origin (Spine axes). setup: attachment names of the setup pose per slot."""
    regions, (bdx, bdy) = character_parts(name, scale)
    regions.update(extra_regions or {})
    s = scale
    ex, ey = ch.PART_LAYOUT["eyes"]
    mx, my = ch.PART_LAYOUT["mouth"]
    lx, ly = ch.PART_LAYOUT["arm_l"]
    rx, ry = ch.PART_LAYOUT["arm_r"]
    bones = [
        {"name": "root"},
        {"name": "body", "parent": "root", "x": body_at[0], "y": body_at[1], "length": 60},
        {"name": "eyes", "parent": "body", "x": ex * s, "y": -ey * s},
        {"name": "mouth", "parent": "body", "x": mx * s, "y": -my * s},
        # arms hang from the shoulder: the bone sits at the top of the arm, the picture below it
        {"name": "arm_l", "parent": "body", "x": lx * s + 6 * s, "y": -ly * s + 30 * s, "rotation": -20},
        {"name": "arm_r", "parent": "body", "x": rx * s - 6 * s, "y": -ry * s + 30 * s, "rotation": 20},
        {"name": "extra", "parent": "body", "x": 0, "y": 150 * s},
    ]
    setup = dict({"eyes": "eyes_open", "mouth": "mouth_smile"}, **(setup or {}))
    slots = [
        {"name": "arm_l", "bone": "arm_l", "attachment": "arm"},
        {"name": "arm_r", "bone": "arm_r", "attachment": "arm"},
        {"name": "body", "bone": "body", "attachment": "body"},
        {"name": "eyes", "bone": "eyes", "attachment": setup["eyes"]},
        {"name": "mouth", "bone": "mouth", "attachment": setup["mouth"]},
    ] + [dict(sl) for sl in extra_slots]
    arm_h = regions["arm"].height
    attachments = {
        "arm_l": {"arm": {"x": 0, "y": -arm_h / 2 + 8 * s}},
        "arm_r": {"arm": {"x": 0, "y": -arm_h / 2 + 8 * s}},
        "body": {"body": {"x": bdx, "y": bdy}},
        "eyes": {n: {} for n in ("eyes_open", "eyes_closed", "eyes_happy")},
        "mouth": {n: {} for n in ("mouth_smile", "mouth_open", "mouth_teeth")},
    }
    for sl in extra_slots:
        attachments[sl["name"]] = {n: {} for n in sl.get("_regions", [sl.get("attachment")]) if n}
        sl_clean = [x for x in slots if x["name"] == sl["name"]][0]
        sl_clean.pop("_regions", None)
    return regions, bones, slots, attachments


def zzz_picture(scale):
    img = Image.new("RGBA", (int(90 * scale), int(90 * scale)), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    from .common import font
    for i, (x, y, sz) in enumerate(((10, 50, 26), (38, 26, 32), (62, 0, 38))):
        d.text((x * scale, y * scale), "z", font=font(int(sz * scale)), fill=(90, 110, 200), stroke_width=2,
               stroke_fill=WHITE)
    return img


def intro_skeleton(rel_base, name, scale=1.1):
    """The sleepy character of the first scene: "1" a sleepy nod, "2" a big stretch, "3" a wake-up jump.
    The setup pose sleeps (eyes closed, z's shown); "3" ends awake with the z's gone."""
    extra_slots = [{"name": "zzz", "bone": "extra", "attachment": "zzz", "_regions": ["zzz"]}]
    regions, bones, slots, att = character_rig(name, scale, (0, 0), {"zzz": zzz_picture(scale)}, extra_slots,
                                               {"eyes": "eyes_closed"})
    att["zzz"]["zzz"] = {"x": 70 * scale, "y": 0}
    anims = {
        "1": {
            "bones": {
                "body": {"rotate": rot((0, 0), (0.3, 6), (0.6, -4), (0.9, 5), (1.2, 0)),
                         "translate": move((0, 0, 0), (0.3, 0, -8), (0.6, 0, 0), (0.9, 0, -6), (1.2, 0, 0))},
                "extra": {"translate": move((0, 0, 0), (0.6, 10, 20), (1.2, 0, 0)),
                          "scale": scl((0, 1, 1), (0.6, 1.25, 1.25), (1.2, 1, 1))},
            },
            "slots": {"eyes": {"attachment": show((0, "eyes_closed"), (0.5, "eyes_open"), (0.7, "eyes_closed"))}},
        },
        "2": {
            "bones": {
                "arm_l": {"rotate": rot((0, 0), (0.5, -140), (1.1, -140), (1.5, 0))},
                "arm_r": {"rotate": rot((0, 0), (0.5, 140), (1.1, 140), (1.5, 0))},
                "body": {"scale": scl((0, 1, 1), (0.5, 0.92, 1.12), (1.1, 0.95, 1.1), (1.5, 1, 1))},
                "mouth": {"scale": scl((0, 1, 1), (0.5, 1.1, 1.4), (1.1, 1.1, 1.4), (1.5, 1, 1))},
            },
            "slots": {
                "eyes": {"attachment": show((0, "eyes_closed"), (0.4, "eyes_happy"), (1.2, "eyes_closed"))},
                "mouth": {"attachment": show((0, "mouth_smile"), (0.4, "mouth_open"), (1.2, "mouth_smile"))},
                "zzz": {"attachment": show((0, None), (1.4, "zzz"))},
            },
        },
        "3": {
            "bones": {
                "root": {"translate": move((0, 0, 0), (0.3, 0, -15), (0.6, 0, 70), (0.9, 0, 0), (1.1, 0, -8),
                                           (1.3, 0, 0))},
                "body": {"scale": scl((0, 1, 1), (0.3, 1.1, 0.88), (0.6, 0.95, 1.08), (0.9, 1.08, 0.92), (1.3, 1, 1))},
                "arm_l": {"rotate": rot((0, 0), (0.6, -120), (1.0, -40), (1.3, 0))},
                "arm_r": {"rotate": rot((0, 0), (0.6, 120), (1.0, 40), (1.3, 0))},
            },
            "slots": {
                "eyes": {"attachment": show((0, "eyes_open"), (0.5, "eyes_happy"), (1.0, "eyes_open"))},
                "mouth": {"attachment": show((0, "mouth_teeth"), (1.1, "mouth_smile"))},
                "zzz": {"attachment": show((0, None))},
            },
        },
    }
    write_skeleton(rel_base, regions, bones, slots, att, anims, (300, 360))


def brush_skeleton(rel_base, name, mouth_at, scale=1.2):
    """The character of the brushing scene, placed so its mouth lies at mouth_at from the skeleton origin:
    "1" waits swaying with blinks, "2" is brushed (mouth wide open, wiggling), "3" waits grinning,
    "4" jumps for joy with arms up."""
    mx, my = ch.PART_LAYOUT["mouth"]
    body_at = (mouth_at[0] - mx * scale, mouth_at[1] + my * scale)
    regions, bones, slots, att = character_rig(name, scale, body_at)
    eyes_blink = show((0, "eyes_open"), *blink(0.7, 0.12), (1.6, "eyes_open"))
    anims = {
        "1": {
            "bones": {"body": {"rotate": rot((0, 0), (0.4, 4), (1.2, -4), (1.6, 0))},
                      "arm_l": {"rotate": rot((0, 0), (0.8, -15), (1.6, 0))},
                      "arm_r": {"rotate": rot((0, 0), (0.8, 15), (1.6, 0))}},
            "slots": {"eyes": {"attachment": eyes_blink}},
        },
        "2": {
            "bones": {"body": {"rotate": rot((0, 0), (0.15, 3), (0.3, -3), (0.45, 3), (0.6, 0)),
                               "scale": scl((0, 1, 1), (0.3, 1.03, 0.97), (0.6, 1, 1))},
                      "arm_l": {"rotate": rot((0, -30), (0.3, -45), (0.6, -30))},
                      "arm_r": {"rotate": rot((0, 30), (0.3, 45), (0.6, 30))}},
            "slots": {"eyes": {"attachment": show((0, "eyes_happy"))},
                      "mouth": {"attachment": show((0, "mouth_open"))}},
        },
        "3": {
            "bones": {"body": {"translate": move((0, 0, 0), (0.6, 0, 6), (1.2, 0, 0)),
                               "scale": scl((0, 1, 1), (0.6, 1.02, 1.03), (1.2, 1, 1))}},
            "slots": {"eyes": {"attachment": show((0, "eyes_open"), *blink(0.5, 0.12), (1.2, "eyes_open"))},
                      "mouth": {"attachment": show((0, "mouth_teeth"))}},
        },
        "4": {
            "bones": {"root": {"translate": move((0, 0, 0), (0.2, 0, -10), (0.5, 0, 60), (0.8, 0, 0), (1.0, 0, 0))},
                      "body": {"scale": scl((0, 1, 1), (0.2, 1.1, 0.9), (0.5, 0.95, 1.06), (0.8, 1.1, 0.9),
                                            (1.0, 1, 1))},
                      "arm_l": {"rotate": rot((0, -150), (0.5, -110), (1.0, -150))},
                      "arm_r": {"rotate": rot((0, 150), (0.5, 110), (1.0, 150))}},
            "slots": {"eyes": {"attachment": show((0, "eyes_happy"))},
                      "mouth": {"attachment": show((0, "mouth_teeth"))}},
        },
    }
    write_skeleton(rel_base, regions, bones, slots, att, anims, (320, 380))


def cup_pictures():
    """The cup upright (at rest), and tilted for pouring; the water stream in two wobble frames."""
    def cup(w=90, h=110):
        img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.polygon([(4, 6), (w - 5, 6), (w - 14, h - 4), (14, h - 4)], fill=(120, 200, 255), outline=(50, 120, 200))
        d.polygon([(10, 24), (w - 11, 24), (w - 16, h - 10), (16, h - 10)], fill=(175, 230, 255))
        d.rectangle((4, 6, w - 5, 14), fill=(90, 170, 240))
        for k in range(3):
            x = 26 + k * 18
            d.ellipse((x - 4, 50 + k * 8, x + 4, 58 + k * 8), fill=WHITE)
        return img
    upright = cup()
    stream = []
    for k in range(2):
        img = Image.new("RGBA", (60, 170), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        for y in range(0, 170, 4):
            wob = math.sin((y + k * 10) / 14.0) * 5
            wdt = 9 + y / 22
            d.ellipse((30 + wob - wdt, y, 30 + wob + wdt, y + 10), fill=(120, 200, 255, 210))
        for i in range(5):
            y = 20 + ((i * 37 + k * 18) % 150)
            d.ellipse((22 + (i * 13) % 18, y, 30 + (i * 13) % 18, y + 8), fill=(235, 250, 255, 230))
        stream.append(img)
    return upright, stream


def pour_skeleton(rel_base):
    """The cup pouring water: animation "2" tips the cup and keeps the stream flowing (loops)."""
    upright, stream = cup_pictures()
    regions = {"cup": upright, "water_1": stream[0], "water_2": stream[1]}
    bones = [{"name": "root"},
             {"name": "cup", "parent": "root", "x": 0, "y": 0, "rotation": 0},
             {"name": "water", "parent": "root", "x": -40, "y": -70}]
    slots = [{"name": "water", "bone": "water", "attachment": "water_1"},
             {"name": "cup", "bone": "cup", "attachment": "cup"}]
    att = {"cup": {"cup": {"x": 0, "y": 0}}, "water": {"water_1": {}, "water_2": {}}}
    anims = {
        "2": {
            "bones": {"cup": {"rotate": rot((0, 55), (0.3, 62), (0.6, 55), (0.9, 62), (1.2, 55))},
                      "water": {"scale": scl((0, 1, 1), (0.3, 1.08, 1.0), (0.6, 1, 1), (0.9, 1.08, 1.0), (1.2, 1, 1))}},
            "slots": {"water": {"attachment": show((0, "water_1"), (0.15, "water_2"), (0.3, "water_1"),
                                                   (0.45, "water_2"), (0.6, "water_1"), (0.75, "water_2"),
                                                   (0.9, "water_1"), (1.05, "water_2"), (1.2, "water_1"))}},
        },
    }
    write_skeleton(rel_base, regions, bones, slots, att, anims, (200, 260))


def menu_skeleton(rel_base="main/brush"):
    """The main menu's tooth friend holding a toothbrush; origin at its feet. "1": waves the brush,
    bobs and blinks (loops)."""
    scale = 1.0
    brush = ch.toothbrush(170)
    regions, bones, slots, att = character_rig("toothy", scale, (0, 125), {"brush": brush}, [])
    # the brush sticks out of the hand along the arm (the arm picture hangs along the bone's -y axis)
    slots.insert(2, {"name": "brush", "bone": "arm_r", "attachment": "brush"})
    att["brush"] = {"brush": {"x": 0, "y": -130, "rotation": -90}}
    anims = {
        "1": {
            "bones": {
                "arm_r": {"rotate": rot((0, 100), (0.4, 140), (0.8, 100), (1.2, 140), (1.6, 100))},
                "arm_l": {"rotate": rot((0, 0), (0.8, -12), (1.6, 0))},
                "body": {"translate": move((0, 0, 0), (0.4, 0, 8), (0.8, 0, 0), (1.2, 0, 8), (1.6, 0, 0)),
                         "rotate": rot((0, 0), (0.8, -4), (1.6, 0))},
            },
            "slots": {"eyes": {"attachment": show((0, "eyes_open"), *blink(1.0, 0.12))},
                      "mouth": {"attachment": show((0, "mouth_teeth"), (0.8, "mouth_smile"), (1.2, "mouth_teeth"))}},
        },
    }
    write_skeleton(rel_base, regions, bones, slots, att, anims, (300, 300))


def build():
    menu_skeleton()
