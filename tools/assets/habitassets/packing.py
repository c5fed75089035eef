"""Shelf packing of named pictures into one page, used by sprite sheets and skeleton atlases."""
from PIL import Image

PAD = 2


def _pow2(n):
    p = 64
    while p < n:
        p *= 2
    return p


def pack(pictures):
    """pictures: list of (name, RGBA image). Returns (page image, {name: (x, y, w, h)}).

    Tallest first, left to right in shelves, PAD pixels between and around pictures; the page is the smallest
    power-of-two size (at least 64) that holds them, so textures stay friendly to every renderer."""
    widest = max(img.width for _, img in pictures) + 2 * PAD
    order = sorted(range(len(pictures)), key=lambda i: (-pictures[i][1].height, pictures[i][0]))
    best = None
    page_w = 64
    while page_w <= 4096:
        if page_w >= widest:
            places, used_h = _shelves(pictures, order, page_w)
            area = page_w * _pow2(used_h)
            if best is None or area < best[0]:
                best = (area, page_w, places, used_h)
        page_w *= 2
    _, page_w, places, used_h = best
    page = Image.new("RGBA", (page_w, _pow2(used_h)), (0, 0, 0, 0))
    rects = {}
    for i, (x, y) in places.items():
        name, img = pictures[i]
        page.alpha_composite(img, (x, y))
        rects[name] = (x, y, img.width, img.height)
    return page, rects


def _shelves(pictures, order, page_w):
    x, y, shelf_h = PAD, PAD, 0
    places = {}
    for i in order:
        img = pictures[i][1]
        if x + img.width + PAD > page_w:
            x, y, shelf_h = PAD, y + shelf_h + PAD, 0
        places[i] = (x, y)
        x += img.width + PAD
        shelf_h = max(shelf_h, img.height)
    return places, y + shelf_h + PAD
