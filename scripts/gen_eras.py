#!/usr/bin/env python3
"""Writes the nine era scenes, their backdrop, ground and gate sprites, the round HUD sprites and
the death sound. Run from the repository root; the output is the same on every run.

    python3 scripts/gen_eras.py                 writes into assets/
    python3 scripts/gen_eras.py --out DIR       writes the same files under DIR instead
    python3 scripts/gen_eras.py --out DIR --preview
                                                also writes <Era>At<N>.json scenes whose camera
                                                looks at x = -N with the round HUD shown, for
                                                checking the art along the whole map
"""
import json, math, os, random, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetgen import write_json

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")

SCREEN_PPU = 592 / 14.0    # screen pixels per world unit at the era camera's size
MAP_RIGHT, MAP_LEFT = 30.0, -150.0
START_X, FINISH_X = 0.0, -120.0
CAMERA = (-8.0, 4.0)


def dump(path, data):
    write_json(os.path.join(ROOT, path), data)


# ---- colours --------------------------------------------------------------------------------

def rgb(c):
    return [int(c[i:i + 2], 16) for i in (1, 3, 5)]


def hexc(r, g, b, a=None):
    s = "#%02X%02X%02X" % tuple(max(0, min(255, int(round(v)))) for v in (r, g, b))
    return s if a is None else s + "%02X" % max(0, min(255, int(round(a))))


def shade(c, k):
    return hexc(*(v * k for v in rgb(c)))


def mix(a, b, t):
    ra, rb = rgb(a), rgb(b)
    return hexc(*(x + (y - x) * t for x, y in zip(ra, rb)))


def alpha(c, a):
    return c[:7] + "%02X" % int(round(a * 255))


# ---- sprites in world units -------------------------------------------------------------------

class Spr:
    """A sprite drawn in world units: origin at the bottom-left, y up (the file format's pixels
    run from the top-left, y down)."""

    def __init__(self, w, h, ppu, pivot=(0.5, 0.0), comment=None):
        self.ppu = ppu
        self.W = max(1, int(round(w * ppu)))
        self.H = max(1, int(round(h * ppu)))
        self.pivot = pivot
        self.comment = comment
        self.shapes = []
        self.ow = 2.0 * ppu / SCREEN_PPU   # a 2 px outline on screen

    def p(self, x, y):
        return [round(x * self.ppu, 2), round(self.H - y * self.ppu, 2)]

    def _style(self, s, fill, ol, grad, hl, soft, ow):
        if grad:
            s["gradient"] = {"top": grad[0], "bottom": grad[1]} if len(grad) == 2 else {"left": grad[0], "right": grad[1]}
        else:
            s["fill"] = fill
        if ol:
            s["outline"] = {"color": ol, "width": round(ow if ow is not None else self.ow, 2)}
        if hl:
            s["highlight"] = hl
        if soft is not None:
            s["softness"] = soft
        self.shapes.append(s)
        return s

    def poly(self, pts, fill, ol=None, grad=None, hl=None, soft=None, ow=None):
        return self._style({"type": "polygon", "points": [self.p(x, y) for x, y in pts]}, fill, ol, grad, hl, soft, ow)

    def box(self, kind, x, y, w, h, fill, ol=None, grad=None, hl=None, soft=None, ow=None, r=None):
        s = {"type": kind, "rect": [round(x * self.ppu, 2), round(self.H - (y + h) * self.ppu, 2),
                                    round(w * self.ppu, 2), round(h * self.ppu, 2)]}
        if r is not None:
            s["radius"] = round(r * self.ppu, 2)
        return self._style(s, fill, ol, grad, hl, soft, ow)

    def rect(self, x, y, w, h, fill, **kw):
        return self.box("rect", x, y, w, h, fill, **kw)

    def rrect(self, x, y, w, h, r, fill, **kw):
        return self.box("roundrect", x, y, w, h, fill, r=r, **kw)

    def ell(self, cx, cy, rx, ry, fill, **kw):
        return self.box("ellipse", cx - rx, cy - ry, 2 * rx, 2 * ry, fill, **kw)

    def cap(self, x, y, w, h, fill, **kw):
        return self.box("capsule", x, y, w, h, fill, **kw)

    def circ(self, cx, cy, r, fill, ol=None, grad=None, hl=None, soft=None, ow=None):
        s = {"type": "circle", "center": self.p(cx, cy), "radius": round(r * self.ppu, 2)}
        return self._style(s, fill, ol, grad, hl, soft, ow)

    def line(self, pts, width, fill, soft=None):
        s = {"type": "line", "points": [self.p(x, y) for x, y in pts], "width": round(width * self.ppu, 2), "fill": fill}
        if soft is not None:
            s["softness"] = soft
        self.shapes.append(s)
        return s

    def json(self):
        d = {}
        if self.comment:
            d["comment"] = self.comment
        d.update({"size": [self.W, self.H], "pixelsPerUnit": self.ppu, "pivot": list(self.pivot), "shapes": self.shapes})
        return d


def HL(top=0.06, bottom=0.22, color="#FFFFFF30", inset=2, soft=3):
    return {"color": color, "top": top, "bottom": bottom, "inset": inset, "softness": soft}


def VHL(left=0.12, right=0.32, color="#FFFFFF2A", inset=2, soft=3):
    return {"color": color, "left": left, "right": right, "inset": inset, "softness": soft}


def periodic(rng, width, terms, amp):
    """A height function over [0, width] that tiles: whole sine periods only."""
    ks = [(k, rng.uniform(0, 2 * math.pi), amp * rng.uniform(0.4, 1.0) / (1 + 0.6 * i)) for i, k in enumerate(terms)]
    return lambda x: sum(a * math.sin(2 * math.pi * k * x / width + ph) for k, ph, a in ks)


def silhouette(spr, width, base, f, n, fill, y0=0.0, chunk=6, **kw):
    """A filled skyline. Drawn as narrow overlapping pieces: a piece's cost grows with its box and
    its corner count, so pieces load far faster than one long polygon, and the overlap hides seams."""
    pts = [(width * i / n, base + f(width * i / n)) for i in range(n + 1)]
    lap = 1.5 / spr.ppu
    for a in range(0, n, chunk):
        part = pts[a:a + chunk + 1]
        x0, x1 = part[0][0], part[-1][0]
        last = part[-1]
        ext = (x1 + lap, last[1]) if a + chunk < n else last
        spr.poly([(x0, y0)] + part[:-1] + [last, ext, (ext[0], y0)], fill, **kw)


def jagged(rng, width, n, lo, hi):
    """Peaks that tile: the first and last point meet."""
    hs = [rng.uniform(lo, hi) for _ in range(n)]
    hs.append(hs[0])
    pts = []
    for i, h in enumerate(hs):
        pts.append((width * i / n, h))
    return pts


# ---- shared pieces ----------------------------------------------------------------------------

def sky_sprite(top, bottom, haze="#FFFFFF30", comment=""):
    """2 x 16 units, centred: stretched sideways, it covers y -4..12 when placed at y = 4."""
    s = Spr(2, 16, 32, (0.5, 0.5), comment)
    s.rect(0, 0, 2, 16, None, grad=(top, bottom), soft=0)
    s.shapes.append({"type": "rect", "softness": 0, "fill": "none",
                     "highlight": {"color": haze, "top": 0.68, "bottom": 0.86, "softness": 60}})
    return s


def cloud_sprite(fill, under, w=6.0, h=2.2, seed=1, ppu=24):
    rng = random.Random(seed)
    s = Spr(w, h, ppu, (0.5, 0.0), "A flat cloud: overlapping puffs on a level base, shaded underneath.")
    s.rrect(0.3, 0.05, w - 0.6, 0.9, 0.45, under)
    n = 4
    for i in range(n):
        cx = 0.9 + (w - 1.8) * i / (n - 1)
        r = (0.55 + 0.5 * math.sin(math.pi * i / (n - 1))) * min(1.0, h / 2.2) + rng.uniform(-0.08, 0.12)
        s.circ(cx, 0.35 + r, r, under)
    s.rrect(0.35, 0.22, w - 0.7, 0.8, 0.4, fill)
    for i in range(n):
        cx = 0.9 + (w - 1.8) * i / (n - 1)
        r = (0.55 + 0.5 * math.sin(math.pi * i / (n - 1))) * min(1.0, h / 2.2) + rng.uniform(-0.08, 0.12)
        s.circ(cx, 0.5 + r, r * 0.96, fill)
    return s


def sun_sprite(core, glow, r=1.3, ppu=24, ring=None):
    d = r * 4
    s = Spr(d, d, ppu, (0.5, 0.5), "A soft-glowing disc.")
    s.circ(d / 2, d / 2, r * 1.9, alpha(glow, 0.22), soft=r * ppu * 1.2)
    s.circ(d / 2, d / 2, r * 1.3, alpha(glow, 0.35), soft=r * ppu * 0.5)
    s.circ(d / 2, d / 2, r, core, soft=1.5)
    if ring:
        s.circ(d / 2, d / 2, r, "none", ol=ring, ow=2)
    return s


def flag_sprite(cloth, pole="#5B4A3A", tip="#E2C25A", comment="The best-distance flag: a pennant on a pole, the pivot at the pole's foot."):
    s = Spr(1.3, 2.0, 64, (0.12, 0.0), comment)
    s.rrect(0.1, 0.0, 0.09, 1.9, 0.04, pole, ol=shade(pole, 0.6))
    s.circ(0.145, 1.9, 0.075, tip, ol=shade(tip, 0.6))
    s.poly([(0.2, 1.82), (1.22, 1.56), (0.2, 1.28)], cloth, ol=shade(cloth, 0.6),
           hl={"color": "#FFFFFF38", "top": 0.05, "bottom": 0.35, "inset": 2, "softness": 2})
    s.ell(0.145, 0.02, 0.2, 0.05, "#00000040", soft=3)
    return s


def ground_tile(lip, lip_edge, body_top, body_bottom, specks, lip_h=0.3, style="scallop", comment=""):
    """4 x 2 units; the pivot is the middle of the top edge, so tiles 4 apart at y = 0 make the floor."""
    s = Spr(4, 2, 64, (0.5, 1.0), comment)
    s.rect(0, 0, 4, 2, None, grad=(body_top, body_bottom), soft=0)
    for (x, y, rx, ry, c, ol) in specks:
        s.ell(x, y, rx, ry, c, ol=ol, ow=1.5 if ol else None)
    top = 2.0
    if style == "scallop":
        for i in range(9):
            s.circ(i * 0.5, top - lip_h - 0.02, 0.16, lip, ol=lip_edge, ow=2.5)
        s.rect(0, top - lip_h, 4, lip_h, lip, soft=0, hl={"color": "#FFFFFF40", "top": 0.2, "bottom": 0.5, "softness": 3})
    elif style == "wave":
        n = 16
        pts = [(4 * i / n, top - lip_h - 0.06 * math.cos(2 * math.pi * 2 * i / n)) for i in range(n + 1)]
        s.poly([(-0.1, top)] + [(-0.1, pts[0][1])] + pts + [(4.1, pts[-1][1]), (4.1, top)], lip, ol=lip_edge, ow=2.5)
        s.rect(0, top - lip_h + 0.08, 4, lip_h - 0.08, lip, soft=0, hl={"color": "#FFFFFF40", "top": 0.15, "bottom": 0.55, "softness": 3})
    elif style == "drift":
        for i in range(5):
            s.ell(i * 1.0, top - lip_h, 0.62, 0.2, lip, ol=lip_edge, ow=2.5)
        s.rect(0, top - lip_h, 4, lip_h, lip, soft=0, hl={"color": "#FFFFFF50", "top": 0.1, "bottom": 0.5, "softness": 3})
    else:  # flat
        s.rect(0, top - lip_h - 0.04, 4, 0.06, lip_edge, soft=0)
        s.rect(0, top - lip_h, 4, lip_h, lip, soft=0, hl={"color": "#FFFFFF38", "top": 0.15, "bottom": 0.5, "softness": 3})
    s.line([(-0.1, top - 0.02), (4.1, top - 0.02)], 3 / 64, lip_edge)
    return s


def specks_for(rng, colours, n, outline=None):
    out = []
    for _ in range(n):
        c = rng.choice(colours)
        out.append((rng.uniform(0.1, 3.9), rng.uniform(0.15, 1.5), rng.uniform(0.08, 0.26), rng.uniform(0.05, 0.12), c, outline))
    return out


# ---- the scene file ---------------------------------------------------------------------------

class Scene:
    def __init__(self):
        self.objects = []

    def add(self, name, parent=None, pos=None, comps=(), scale=None, **extra):
        i = len(self.objects) + 1
        o = {"id": i, "name": name}
        if parent:
            o["parent"] = parent
        o.update(extra)
        if pos is not None:
            o["position"] = [round(pos[0], 3), round(pos[1], 3)]
        if scale is not None:
            o["scale"] = [round(scale[0], 3), round(scale[1], 3)]
        o["components"] = list(comps)
        self.objects.append(o)
        return i

    def raw(self, entry):
        i = len(self.objects) + 1
        e = {"id": i}
        e.update(entry)
        self.objects.append(e)
        return i


def sr(sprite, layer, order=0, color=None, flip=False):
    c = {"type": "SpriteRenderer", "sprite": sprite, "sortingLayer": layer, "sortingOrder": order}
    if color:
        c["color"] = color
    if flip:
        c["flipX"] = True
    return c


def rt(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), size=(100, 100), pos=(0, 0)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max or anchor_min),
            "pivot": list(pivot), "sizeDelta": list(size), "anchoredPosition": list(pos)}


STRETCH = dict(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))


def label(text, size, color="#FFFFFFFF", align="MiddleCenter", outline=3, outline_color="#1E1A26FF", shadow=True):
    comps = [{"type": "Label", "text": text, "fontSize": size, "bold": True, "alignment": align, "color": color,
              "wordWrap": False, "outlineWidth": outline, "outlineColor": outline_color, "raycastTarget": False}]
    if shadow:
        comps.append({"type": "Shadow", "effectColor": "#00000066", "effectDistance": [2, -3]})
    return comps


# ---- eras -------------------------------------------------------------------------------------

class Era:
    """One era's look: its sprites (written under sprites/) and what the scene places."""

    def __init__(self, name, year, place, camera_bg, accent, sky_top):
        self.name, self.year, self.place = name, year, place
        self.key = name.lower()
        self.camera_bg, self.accent, self.sky_top = camera_bg, accent, sky_top
        self.sprites = {}
        self.sky_decor = []     # (sprite, x, y, scale, order)
        self.layers = {"Far": [], "Middle": [], "Near": []}   # (sprite, x, y, scale, order, flip)
        self.ground_fill = "#000000"
        self.barrier = self.finish_gate = self.finish_posts = self.flag = None
        self.rng = random.Random(sum(map(ord, name)) * 7919)

    def sprite(self, local, spr):
        name = "eras/%s/%s" % (self.key, local)
        self.sprites[name] = spr
        return name

    def put(self, layer, sprite, x, y=-0.15, scale=1.0, order=0, flip=False):
        self.layers[layer].append((sprite, x, y, scale, order, flip))

    def tile(self, layer, sprite, width, y=-0.3, order=0, offset=0.0):
        x = MAP_RIGHT + offset
        while x > MAP_LEFT - width:
            self.put(layer, sprite, x, y, 1.0, order)
            x -= width

    def scatter(self, layer, sprites, step, jitter, y=-0.15, scale=(1.0, 1.0), order=0, start=None, flip=True, skip=()):
        x = start if start is not None else MAP_RIGHT - self.rng.uniform(0, step)
        while x > MAP_LEFT:
            if not any(a >= x >= b for a, b in skip):
                sp = sprites[self.rng.randrange(len(sprites))] if isinstance(sprites, list) else sprites
                self.put(layer, sp, x, y, self.rng.uniform(*scale), order, flip and self.rng.random() < 0.5)
            x -= step + self.rng.uniform(-jitter, jitter)

    def clouds(self, sprites, step=22, ys=(8.0, 11.0), scale=(0.8, 1.2), order=4):
        x = MAP_RIGHT - 4
        while x > MAP_LEFT:
            self.sky_decor.append((sprites[self.rng.randrange(len(sprites))], x, self.rng.uniform(*ys), self.rng.uniform(*scale), order))
            x -= step + self.rng.uniform(-6, 6)


# Knight: meadow greens, stone greys, pale overcast sky; castle wall, banners, wooden fences.
def knight():
    e = Era("Knight", "1412 AD", "essex england", "#C9D6DFFF", "#D9463B", "#A9BCC8")
    e.ground_fill = "#35552AFF"
    dump_sprite("sky/knight", sky_sprite("#A9BCC8", "#E4E9E6", "#FFFFFF38",
                                         "Pale overcast sky, stretched sideways; haze brightens towards the horizon."))
    rng = random.Random(11)
    knight_ground = ground_tile("#8CC152", "#2F4A22", "#4F7D36", "#35552A",
                                [(0.47, 1.05, 0.17, 0.08, "#2E4A24", None), (2.08, 0.53, 0.23, 0.09, "#2E4A24", None),
                                 (3.27, 1.19, 0.14, 0.06, "#2E4A24", None), (1.25, 0.31, 0.12, 0.06, "#7C8479", "#454A43"),
                                 (2.84, 0.84, 0.16, 0.07, "#7C8479", "#454A43"), (3.8, 0.27, 0.11, 0.05, "#7C8479", "#454A43")],
                                lip_h=0.28, comment="Meadow ground tile: scalloped grass lip over a darker body. Tiles sideways; the pivot is the middle of the top edge.")
    dump_sprite("ground/knight", knight_ground)
    e.clouds([e.sprite("cloud_a", cloud_sprite("#F2F4F3", "#D5DDE0", 7, 2.2, 1)),
              e.sprite("cloud_b", cloud_sprite("#EEF1F0", "#D0D9DD", 5, 1.8, 2))], step=18)
    # far: soft blue-green downs with a distant keep
    W = 36
    far = Spr(W, 7, 20, (0, 0), "Distant downs with a far keep; tiles sideways.")
    silhouette(far, W, 3.1, periodic(rng, W, [1, 2, 3, 5], 0.9), 48, "#B5C4BF")
    kx = 22
    far.poly([(kx - 1.2, 3), (kx - 1.2, 5.6), (kx - 0.8, 5.6), (kx - 0.8, 5.9), (kx - 0.4, 5.9), (kx - 0.4, 5.6),
              (kx + 0.4, 5.6), (kx + 0.4, 5.9), (kx + 0.8, 5.9), (kx + 0.8, 5.6), (kx + 1.2, 5.6), (kx + 1.2, 3)], "#AEBDB9")
    far.poly([(kx + 1.2, 3), (kx + 1.2, 4.8), (kx + 2.6, 4.8), (kx + 2.6, 3)], "#AEBDB9")
    far.poly([(kx - 0.2, 5.9), (kx - 0.2, 6.9), (kx + 0.2, 6.6), (kx - 0.2, 6.6)], "#AEBDB9")
    silhouette(far, W, 1.9, periodic(rng, W, [1, 3, 4, 7], 0.6), 48, "#9DB29A")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    # middle: castle wall with towers and hanging banners
    wall = Spr(16, 7, 32, (0.5, 0), "A grey stone castle wall between two round-topped towers, banners hanging.")
    stone, sd = "#9AA0A3", "#5F6568"
    wall.rect(2.2, 0, 11.6, 4.2, stone, ol=sd, hl=HL(0.02, 0.1))
    for i in range(12):
        wall.rect(2.2 + i * 1.0, 4.0, 0.55, 0.55, stone, ol=sd)
    for row in range(4):
        y = 0.6 + row * 0.9
        off = 0.5 if row % 2 else 0.0
        for i in range(11):
            x = 2.6 + off + i * 1.05
            if x < 13.4:
                wall.line([(x, y), (x + 0.7, y)], 0.05, "#848A8D")
    for tx in (2.2, 13.8):
        wall.rect(tx - 1.3, 0, 2.6, 5.6, "#A3A9AC", ol=sd, hl=VHL(0.1, 0.3))
        for j in range(3):
            wall.rect(tx - 1.3 + j * 0.95, 5.5, 0.7, 0.6, "#A3A9AC", ol=sd)
        wall.rrect(tx - 0.28, 3.2, 0.56, 1.1, 0.28, "#3D4347", ol=sd)
        wall.poly([(tx - 1.4, 6.05), (tx, 7.0), (tx + 1.4, 6.05)], "#7E4A3E", ol="#4D2B23")
    wall.rrect(7.0, 0, 2.0, 2.6, 1.0, "#5E4430", ol="#3A2A1E")
    wall.line([(7.4, 0.1), (7.4, 2.3)], 0.06, "#3A2A1E")
    wall.line([(8.0, 0.1), (8.0, 2.55)], 0.06, "#3A2A1E")
    wall.line([(8.6, 0.1), (8.6, 2.3)], 0.06, "#3A2A1E")
    for bx, col in ((4.6, "#C6413A"), (11.4, "#3E6BB3")):
        wall.rect(bx - 0.45, 2.2, 0.9, 1.8, col, ol=shade(col, 0.55), hl=VHL(0.1, 0.35))
        wall.poly([(bx - 0.45, 2.25), (bx, 1.8), (bx + 0.45, 2.25)], col, ol=shade(col, 0.55))
        wall.circ(bx, 3.2, 0.22, "#F1D36B", ol="#8F7526")
        wall.line([(bx - 0.6, 4.02), (bx + 0.6, 4.02)], 0.08, "#4A3524")
    mw = e.sprite("castle_wall", wall)
    # keep: a tall tower with a long pennant
    keep = Spr(5, 9, 32, (0.5, 0), "A square castle keep with crenels and a pennant.")
    keep.rect(0.9, 0, 3.2, 7.2, "#A7ADB0", ol=sd, hl=VHL(0.08, 0.26))
    for j in range(4):
        keep.rect(0.9 + j * 0.86, 7.1, 0.6, 0.6, "#A7ADB0", ol=sd)
    for y in (2.4, 4.6):
        keep.rrect(2.2, y, 0.6, 1.1, 0.3, "#3D4347", ol=sd)
    keep.rect(2.44, 7.6, 0.12, 1.3, "#4A3524")
    keep.poly([(2.56, 8.85), (4.4, 8.55), (2.56, 8.25)], "#C6413A", ol="#7A2420")
    mk = e.sprite("keep", keep)
    for x in (-13.0, -56.0, -101.0, 14.0):
        e.put("Middle", mw, x, -0.2)
    for x in (-31.0, -78.0, -128.0):
        e.put("Middle", mk, x, -0.2)
    # trees between
    tree = Spr(3, 5, 32, (0.5, 0), "A round meadow tree.")
    tree.rrect(1.3, 0, 0.4, 2.4, 0.15, "#6B4A2E", ol="#3F2A1A")
    tree.circ(1.5, 3.2, 1.3, "#5E8F3E", ol="#355524", hl=HL(0.1, 0.4, "#FFFFFF22", 6, 6))
    tree.circ(0.9, 2.6, 0.8, "#6A9C45", ol="#355524")
    tree.circ(2.1, 2.7, 0.85, "#66983F", ol="#355524")
    e.scatter("Middle", e.sprite("tree", tree), 14, 4, -0.2, (0.8, 1.1), order=-1, skip=((-9, -18),))
    # near: wooden fences and banner poles
    fence = Spr(4, 1.4, 42, (0.5, 0), "A split-rail wooden fence section.")
    wood, wd = "#9A6B3F", "#5A3B20"
    for x in (0.3, 2.0, 3.7):
        fence.rrect(x - 0.1, 0, 0.2, 1.3, 0.06, wood, ol=wd)
    for y in (0.45, 0.95):
        fence.rrect(0, y, 4, 0.16, 0.06, "#A8784A", ol=wd)
    banner = Spr(1.4, 3.6, 42, (0.5, 0), "A tournament banner on a pole.")
    banner.rrect(0.62, 0, 0.16, 3.5, 0.06, "#6B4A2E", ol="#3F2A1A")
    banner.circ(0.7, 3.5, 0.1, "#E2C25A", ol="#8F7526")
    banner.rect(0.1, 3.18, 1.2, 0.1, "#6B4A2E", ol="#3F2A1A")
    banner.poly([(0.2, 3.18), (0.2, 1.7), (0.7, 1.95), (1.2, 1.7), (1.2, 3.18)], "#3E6BB3", ol="#223C66", hl=VHL(0.1, 0.35))
    banner.circ(0.7, 2.6, 0.22, "#F1D36B", ol="#8F7526")
    e.scatter("Near", e.sprite("fence", fence), 9, 3, -0.2, skip=((-1, -5),))
    for x in (-18.5, -47.0, -88.0, -116.0):
        e.put("Near", e.sprite("banner", banner), x, -0.15, 1.0, 1)
    # gates
    e.barrier = gate_post(e, "#9A6B3F", "#5A3B20", "#C6413A", "A wooden palisade gate: two logs, iron bands, a red band.")
    e.finish_gate, e.finish_posts = portcullis(e, "#5A4434", "#2E2119", "#9AA0A3", "#5F6568", "#C6413A")
    e.flag = e.sprite("flag", flag_sprite("#C6413A"))
    return e


def dump_sprite(name, spr):
    dump("sprites/%s.json" % name, spr.json())


def gate_post(e, wood, dark, band, comment):
    s = Spr(1.2, 4.2, 48, (0.5, 0), comment)
    for x in (0.12, 0.62):
        s.rrect(x, 0, 0.46, 3.7, 0.16, wood, ol=dark, hl=VHL(0.12, 0.36))
        s.poly([(x, 3.6), (x + 0.23, 4.1), (x + 0.46, 3.6)], wood, ol=dark)
    for y in (0.8, 2.6):
        s.rect(0.08, y, 1.04, 0.2, "#4A4E52", ol="#2B2E31")
    s.rect(0.08, 1.6, 1.04, 0.34, band, ol=shade(band, 0.55))
    return e.sprite("start_gate", s)


def portcullis(e, wood, dark, stone, sd, accent):
    g = Spr(3.2, 4.2, 40, (0.5, 0), "The finish portcullis: a timber grid with iron spikes; at y = 0 it stands on the ground.")
    for i in range(5):
        x = 0.2 + i * 0.65
        g.rrect(x, 0.15, 0.22, 3.95, 0.06, wood, ol=dark)
        g.poly([(x - 0.02, 0.25), (x + 0.11, -0.0), (x + 0.24, 0.25)], "#6E7377", ol="#34383B")
    for j in range(4):
        g.rect(0.1, 0.7 + j * 0.95, 3.0, 0.2, shade(wood, 1.15), ol=dark)
    g.rect(0.1, 3.8, 3.0, 0.35, accent, ol=shade(accent, 0.55))
    posts = Spr(4.8, 11.6, 32, (0.5, 0), "Stone gate posts at the finish, the raised portcullis hangs between them.")
    for x in (0.0, 4.0):
        posts.rect(x, 0, 0.8, 10.3, stone, ol=sd, hl=VHL(0.1, 0.32))
    posts.rect(0.0, 10.2, 4.8, 0.6, stone, ol=sd)
    posts.rect(0.25, 5.0, 0.3, 3.5, accent, ol=shade(accent, 0.55))
    posts.rect(4.25, 5.0, 0.3, 3.5, accent, ol=shade(accent, 0.55))
    chequer_pennants(posts)
    return e.sprite("finish_gate", g), e.sprite("finish_posts", posts)


def chequer_pennants(s):
    """Chequered finish pennants on both post tops."""
    for x in (0.4, 4.4):
        s.rect(x - 0.04, 10.8, 0.08, 0.8, "#3A3A3A")
        s.rect(x + 0.04, 11.0, 0.56, 0.5, "#F4F0E8", ol="#1E1A26", ow=1.5)
        for i in range(4):
            for j in range(3):
                if (i + j) % 2 == 0:
                    s.rect(x + 0.06 + i * 0.13, 11.02 + j * 0.155, 0.13, 0.155, "#1E1A26", soft=0.5)


def arch_posts(e, post, dark, beam, accent, comment, sign=None):
    s = Spr(4.8, 11.6, 32, (0.5, 0), comment)
    for x in (0.1, 4.1):
        s.rrect(x, 0, 0.6, 10.4, 0.12, post, ol=dark, hl=VHL(0.1, 0.35))
    s.rrect(-0.0, 10.2, 4.8, 0.55, 0.12, beam, ol=shade(beam, 0.55))
    s.rect(0.1, 5.0, 0.6, 0.4, accent, ol=shade(accent, 0.55))
    s.rect(4.1, 5.0, 0.6, 0.4, accent, ol=shade(accent, 0.55))
    if sign:
        s.rrect(1.0, 9.6, 2.8, 0.55, 0.12, sign, ol=shade(sign, 0.55))
    chequer_pennants(s)
    return e.sprite("finish_posts", s)


def drop_gate(e, panel, dark, trim, comment, slats=5, stripes=None):
    g = Spr(3.2, 4.2, 40, (0.5, 0), comment)
    g.rrect(0.15, 0.05, 2.9, 4.05, 0.12, panel, ol=dark, hl=VHL(0.05, 0.2))
    for i in range(1, slats):
        x = 0.15 + 2.9 * i / slats
        g.line([(x, 0.2), (x, 3.95)], 0.05, shade(panel, 0.75))
    g.rect(0.15, 0.5, 2.9, 0.3, trim, ol=shade(trim, 0.55))
    g.rect(0.15, 3.4, 2.9, 0.3, trim, ol=shade(trim, 0.55))
    g.line([(0.35, 0.8), (2.85, 3.4)], 0.2, trim)
    if stripes:
        for i in range(6):
            x = 0.15 + i * 0.6
            g.poly([(x, 2.2), (x + 0.3, 2.2), (x + 0.6, 2.8), (x + 0.3, 2.8)], stripes)
    return e.sprite("finish_gate", g)


# Cowboy: desert ochre, terracotta, cactus green, hot sky; cacti, mesas, saloon fronts.
def cowboy():
    e = Era("Cowboy", "1588 AD", "coahuila mexico", "#F1B46AFF", "#E2873A", "#E79B4E")
    e.ground_fill = "#9C6235FF"
    dump_sprite("sky/cowboy", sky_sprite("#E38E45", "#FBE6B4", "#FFF4D040", "Hot desert sky: burnt orange high up, pale gold at the horizon."))
    rng = random.Random(22)
    dump_sprite("ground/cowboy", ground_tile("#E2B06A", "#8F5A2C", "#C48749", "#9C6235",
                                             specks_for(rng, ["#B07540", "#A86C3A"], 7) + specks_for(rng, ["#D8A767"], 4, "#8F5A2C"),
                                             lip_h=0.26, style="wave", comment="Desert ground tile: sandy ochre lip over baked clay."))
    e.sky_decor.append((e.sprite("sun", sun_sprite("#FFF3C4", "#FFD27A", 1.5)), -16.0, 9.3, 1.0, 3))
    e.clouds([e.sprite("cloud", cloud_sprite("#FCE5C0", "#F2C98F", 6, 1.6, 3))], step=34, ys=(9.5, 11.5))
    W = 36
    far = Spr(W, 8, 20, (0, 0), "Distant mesas in a warm haze; tiles sideways.")
    far.rect(0, 0, W, 1.4, "#E6A874", soft=0)
    for (x0, w, h) in ((1, 7, 4.4), (12, 4, 3.2), (19, 9, 5.3), (31, 4, 2.6)):
        far.poly([(x0 - 0.9, 1.2), (x0, h), (x0 + w, h), (x0 + w + 1.1, 1.2)], "#E3A272")
    for (x0, w, h) in ((6, 3, 2.5), (27, 5, 3.0)):
        far.poly([(x0 - 0.7, 0.8), (x0 + 0.2, h), (x0 + w, h), (x0 + w + 0.8, 0.8)], "#D58E60")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    mesa = Spr(14, 6, 30, (0.5, 0), "A terracotta mesa with striped rock bands.")
    rock, rd = "#C4683F", "#7A3A22"
    mesa.poly([(0.2, 0), (2.2, 4.8), (3.0, 5.2), (10.5, 5.2), (11.6, 4.4), (13.8, 0)], rock, ol=rd, hl=HL(0.02, 0.14, "#FFFFFF2A"))
    mesa.poly([(1.1, 2.1), (12.8, 2.1), (12.6, 2.5), (1.3, 2.5)], "#B35B36")
    mesa.poly([(1.7, 3.4), (12.1, 3.4), (11.9, 3.7), (1.8, 3.7)], "#D27A4E")
    mesa.poly([(5.5, 5.2), (6.0, 3.1), (6.4, 5.2)], "#A9532F")
    mm = e.sprite("mesa", mesa)
    for x in (-3.0, -44.0, -92.0, -140.0, 26.0):
        e.put("Middle", mm, x, -0.2, 1.0, -2)
    saloon = Spr(7, 6.2, 32, (0.5, 0), "A false-front saloon with a porch, swinging doors and a sign.")
    wood, wd = "#B07A48", "#5E3A1E"
    saloon.rect(0.3, 0, 6.4, 4.6, wood, ol=wd)
    saloon.poly([(0.3, 4.5), (0.3, 5.5), (1.2, 5.5), (1.2, 5.9), (5.8, 5.9), (5.8, 5.5), (6.7, 5.5), (6.7, 4.5)], "#C08650", ol=wd, hl=HL(0.05, 0.3))
    for i in range(1, 12):
        saloon.line([(0.3 + i * 0.53, 0.1), (0.3 + i * 0.53, 4.4)], 0.04, "#9A6638")
    saloon.rrect(1.5, 4.7, 4.0, 0.85, 0.1, "#F0D8A8", ol="#6E4A28")
    saloon.rect(2.0, 5.0, 3.0, 0.1, "#8A3A22")
    saloon.rect(2.2, 5.22, 2.6, 0.08, "#8A3A22")
    saloon.rect(0.0, 2.5, 7.0, 0.28, "#8C5A32", ol=wd)
    for x in (0.3, 6.5):
        saloon.rect(x, 0, 0.2, 2.5, "#7A4A28", ol=wd)
    for x in (1.0, 4.9):
        saloon.rect(x, 3.1, 1.1, 1.0, "#3B2E2A", ol=wd)
        saloon.rect(x + 0.05, 3.15, 1.0, 0.35, "#F3C16A")
    saloon.rect(2.8, 0, 1.4, 2.1, "#2E2420", ol=wd)
    saloon.rect(2.85, 0.7, 0.62, 0.9, "#C08650", ol=wd)
    saloon.rect(3.53, 0.7, 0.62, 0.9, "#C08650", ol=wd)
    adobe = Spr(6, 4.2, 32, (0.5, 0), "A terracotta adobe house with wooden roof beams.")
    ad, add = "#D98A5A", "#8A4A2A"
    adobe.rrect(0.3, 0, 5.4, 3.5, 0.2, ad, ol=add, hl=HL(0.04, 0.2))
    for i in range(6):
        adobe.rrect(0.5 + i * 0.95, 2.85, 0.5, 0.22, 0.1, "#7A4A28", ol="#4A2A16")
    adobe.rrect(2.6, 0, 1.0, 1.9, 0.5, "#5A3420", ol=add)
    adobe.rrect(0.9, 1.3, 0.9, 0.8, 0.1, "#4A2E22", ol=add)
    adobe.rrect(4.2, 1.3, 0.9, 0.8, 0.1, "#4A2E22", ol=add)
    ms, ma = e.sprite("saloon", saloon), e.sprite("adobe", adobe)
    for x in (-15.0, -63.0, -107.0):
        e.put("Middle", ms, x, -0.2)
    for x in (-24.5, -36.0, -72.0, -133.0):
        e.put("Middle", ma, x, -0.2, 1.0, 1)
    cactus = Spr(2.6, 3.8, 42, (0.5, 0), "A saguaro cactus with two arms.")
    cg, cd = "#5E9A4C", "#2F5A28"
    cactus.cap(1.0, 0, 0.6, 3.6, cg, ol=cd, hl=VHL(0.15, 0.4, "#FFFFFF30"))
    cactus.cap(0.2, 1.6, 0.46, 1.5, cg, ol=cd)
    cactus.cap(0.2, 1.35, 1.2, 0.46, cg, ol=cd)
    cactus.cap(1.95, 2.2, 0.42, 1.2, cg, ol=cd)
    cactus.cap(1.2, 1.95, 1.15, 0.42, cg, ol=cd)
    cactus.cap(1.0, 0, 0.6, 3.6, cg, ol=cd, hl=VHL(0.15, 0.4, "#FFFFFF30"))
    for y in (0.6, 1.4, 2.2, 3.0):
        cactus.line([(1.3, y), (1.3, y + 0.4)], 0.04, "#3F7034")
    small = Spr(1.6, 1.4, 42, (0.5, 0), "A round barrel cactus with a pink bloom.")
    small.ell(0.8, 0.6, 0.6, 0.6, cg, ol=cd, hl=VHL(0.2, 0.45, "#FFFFFF30"))
    small.circ(0.8, 1.22, 0.16, "#F27FA0", ol="#9A3A5A")
    rocks = Spr(2.2, 1.0, 42, (0.5, 0), "Sun-baked desert rocks.")
    rocks.ell(0.8, 0.35, 0.7, 0.4, "#B97A4E", ol="#6E4026", hl=HL(0.1, 0.4))
    rocks.ell(1.6, 0.25, 0.5, 0.28, "#A86C44", ol="#6E4026")
    e.scatter("Near", [e.sprite("cactus", cactus), e.sprite("barrel_cactus", small), e.sprite("rocks", rocks)], 8, 3, -0.12, (0.85, 1.15), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", hitch_post("#A2703F", "#5A3B20", "#E2873A"))
    e.finish_posts = arch_posts(e, "#8C5A32", "#4A2E16", "#A2703F", "#C4683F", "A ranch gate arch with a sign board.", "#E9C98F")
    e.finish_gate = drop_gate(e, "#A2703F", "#5A3B20", "#7A4A28", "The finish gate: plank doors with a cross brace.")
    e.flag = e.sprite("flag", flag_sprite("#E2873A"))
    return e


def hitch_post(wood, dark, band):
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start post: a squared timber with a cap and a coloured band.")
    s.rrect(0.25, 0, 0.7, 3.8, 0.1, wood, ol=dark, hl=VHL(0.12, 0.36))
    s.rrect(0.1, 3.7, 1.0, 0.35, 0.08, shade(wood, 0.85), ol=dark)
    s.rect(0.25, 2.3, 0.7, 0.35, band, ol=shade(band, 0.55))
    s.rect(0.25, 1.0, 0.7, 0.2, shade(wood, 0.7))
    return s


# Samurai: cherry pink, dark wood, misty blue mountains; torii gate, pagoda, lanterns.
def samurai():
    e = Era("Samurai", "1644 AD", "kanagawa japan", "#E9D9E0FF", "#D8475A", "#9DB4D2")
    e.ground_fill = "#5E4B3AFF"
    dump_sprite("sky/samurai", sky_sprite("#9DB4D2", "#F5E2E6", "#FFFFFF40", "Misty spring sky: soft blue fading into a pink haze."))
    rng = random.Random(33)
    dump_sprite("ground/samurai", ground_tile("#B9C27A", "#55602E", "#8A7258", "#5E4B3A",
                                              specks_for(rng, ["#6E5A46", "#7A644E"], 6) + specks_for(rng, ["#F3B4C2"], 6, "#B0637A"),
                                              lip_h=0.24, style="scallop", comment="Garden path tile: moss lip over earth with fallen petals."))
    e.sky_decor.append((e.sprite("sun", sun_sprite("#F2A0A0", "#F7C9C9", 1.6)), -20.0, 8.3, 1.0, 3))
    e.clouds([e.sprite("cloud", cloud_sprite("#F8ECEF", "#E7CFD8", 8, 1.5, 4))], step=26, ys=(7.5, 10.5), order=4)
    W = 36
    far = Spr(W, 8, 20, (0, 0), "Misty blue mountains with a snow-capped cone; tiles sideways.")
    cx = 14
    far.poly([(cx - 9, 1.0), (cx - 1.2, 7.0), (cx + 1.2, 7.0), (cx + 9, 1.0)], "#A9B9D4")
    far.poly([(cx - 2.2, 6.0), (cx - 1.2, 7.0), (cx + 1.2, 7.0), (cx + 2.3, 5.9), (cx + 1.2, 5.5), (cx + 0.3, 6.0), (cx - 0.8, 5.5)], "#F4F1F4")
    silhouette(far, W, 2.8, periodic(rng, W, [1, 2, 4, 6], 1.0), 50, "#93A6C6")
    silhouette(far, W, 1.5, periodic(rng, W, [2, 3, 5], 0.5), 50, "#8397B8")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    pagoda = Spr(7, 9.5, 30, (0.5, 0), "A three-storey pagoda: dark wood, curved grey roofs, a finial.")
    wood, wd, roof, rfd = "#5A3A30", "#2E1C18", "#4E5568", "#262A36"
    for k, (w, y, h) in enumerate(((4.4, 0, 2.4), (3.6, 2.9, 1.9), (2.8, 5.2, 1.6))):
        x0 = 3.5 - w / 2
        pagoda.rect(x0, y, w, h, "#E8DCC8", ol=wd)
        for i in range(4):
            pagoda.rect(x0 + 0.25 + i * (w - 0.5) / 3 - 0.08, y, 0.16, h, wood)
        pagoda.rect(x0, y + h * 0.55, w, 0.12, wood)
        rw = w + 2.0
        rx = 3.5 - rw / 2
        ry = y + h
        pagoda.poly([(rx - 0.3, ry + 0.25), (rx + 0.6, ry), (rx + rw - 0.6, ry), (rx + rw + 0.3, ry + 0.25),
                     (rx + rw - 0.9, ry + 0.75), (rx + 0.9, ry + 0.75)], roof, ol=rfd, hl=HL(0.05, 0.3, "#FFFFFF22"))
    pagoda.rect(3.35, 7.55, 0.3, 1.6, "#C9A24A", ol="#6E5520")
    for y in (7.9, 8.3, 8.7):
        pagoda.ell(3.5, y, 0.3, 0.08, "#C9A24A", ol="#6E5520")
    pagoda.rect(2.8, 0, 1.4, 1.5, "#3A2420", ol=wd)
    tree = Spr(5, 5.2, 30, (0.5, 0), "A cherry tree in bloom.")
    tree.poly([(2.3, 0), (2.4, 2.2), (1.4, 3.2), (1.6, 3.35), (2.5, 2.6), (2.7, 3.6), (2.95, 3.6), (2.8, 2.4), (3.6, 3.1), (3.75, 2.95), (2.85, 1.9), (2.8, 0)],
              "#5A3A30", ol="#2E1C18")
    for (x, y, r, c) in ((1.4, 3.6, 1.0, "#F3A9BC"), (2.6, 4.2, 1.1, "#F7BCCB"), (3.7, 3.5, 0.95, "#F0A0B5"), (2.5, 3.3, 0.9, "#F7BCCB"), (0.9, 3.0, 0.6, "#F0A0B5"), (4.2, 2.9, 0.55, "#F3A9BC")):
        tree.circ(x, y, r, c, ol="#B0637A", hl=HL(0.08, 0.35, "#FFFFFF30", 4, 5))
    mp, mt = e.sprite("pagoda", pagoda), e.sprite("cherry_tree", tree)
    for x in (-16.0, -66.0, -112.0):
        e.put("Middle", mp, x, -0.2)
    e.scatter("Middle", mt, 11, 4, -0.2, (0.85, 1.15), order=1, skip=((-12, -20),))
    torii = torii_sprite(5.0, 5.2, 30, "A vermilion torii gate.")
    for x in (-41.0, -90.0, -139.0):
        e.put("Middle", e.sprite("torii", torii), x, -0.2, 1.0, 2)
    lantern = Spr(1.2, 2.2, 42, (0.5, 0), "A stone garden lantern.")
    st, sd = "#9C9A94", "#56544F"
    lantern.rect(0.35, 0, 0.5, 0.25, st, ol=sd)
    lantern.rect(0.48, 0.2, 0.24, 0.9, st, ol=sd)
    lantern.rrect(0.3, 1.05, 0.6, 0.55, 0.06, st, ol=sd)
    lantern.rect(0.45, 1.15, 0.3, 0.3, "#F7D37A")
    lantern.poly([(0.0, 1.55), (0.6, 1.95), (1.2, 1.55)], st, ol=sd)
    lantern.circ(0.6, 2.0, 0.1, st, ol=sd)
    paper = Spr(1.2, 3.2, 42, (0.5, 0), "A red paper lantern hanging from a post.")
    paper.rrect(0.1, 0, 0.16, 3.1, 0.05, "#4A2E26", ol="#24140F")
    paper.rect(0.1, 2.95, 0.9, 0.1, "#4A2E26")
    paper.line([(0.85, 2.95), (0.85, 2.6)], 0.03, "#24140F")
    paper.ell(0.85, 2.15, 0.32, 0.45, "#D8475A", ol="#7A1E2A", hl=VHL(0.15, 0.4, "#FFFFFF40"))
    paper.rect(0.7, 1.65, 0.3, 0.08, "#2E1C18")
    paper.rect(0.7, 2.58, 0.3, 0.08, "#2E1C18")
    bamboo = Spr(1.6, 3.4, 42, (0.5, 0), "A few bamboo stems.")
    for x, h in ((0.3, 3.2), (0.75, 2.6), (1.15, 3.0)):
        bamboo.rrect(x, 0, 0.16, h, 0.06, "#7FA35A", ol="#3E5A2A")
        for y in (0.8, 1.6, 2.4):
            if y < h:
                bamboo.line([(x, y), (x + 0.16, y)], 0.03, "#3E5A2A")
    e.scatter("Near", [e.sprite("stone_lantern", lantern), e.sprite("paper_lantern", paper), e.sprite("bamboo", bamboo)], 7.5, 2.5, -0.12, (0.9, 1.1), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", rope_post())
    e.finish_gate = e.sprite("finish_gate", torii_sprite(3.4, 4.2, 40, "The finish torii; at y = 0 it stands on the ground."))
    e.finish_posts = arch_posts(e, "#3A2420", "#1C100C", "#4E5568", "#C8372D", "Dark wooden gate posts at the finish.")
    e.flag = e.sprite("flag", nobori())
    return e


def torii_sprite(w, h, ppu, comment):
    s = Spr(w, h, ppu, (0.5, 0), comment)
    red, rd = "#C8372D", "#6E1A14"
    px = w * 0.18
    for x in (px, w - px - 0.34):
        s.rect(x, 0, 0.34, h * 0.82, red, ol=rd, hl=VHL(0.15, 0.4, "#FFFFFF30"))
        s.rect(x - 0.06, 0, 0.46, 0.3, "#2A2224", ol="#121012")
    s.rect(px - 0.4, h * 0.62, w - 2 * px + 0.8, 0.26, red, ol=rd)
    s.poly([(0.0, h * 0.86), (0.3, h * 0.8), (w - 0.3, h * 0.8), (w, h * 0.86), (w - 0.1, h * 0.98), (0.1, h * 0.98)], "#2A2224", ol="#121012")
    s.rect(w / 2 - 0.18, h * 0.62, 0.36, h * 0.2, red, ol=rd)
    return s


def rope_post():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start post: dark timber with a twisted straw rope and paper streamers.")
    s.rect(0.3, 0, 0.6, 3.8, "#4A2E26", ol="#24140F", hl=VHL(0.12, 0.36, "#FFFFFF22"))
    s.rect(0.15, 3.75, 0.9, 0.3, "#2A2224", ol="#121012")
    s.cap(0.05, 2.55, 1.1, 0.3, "#D8C27A", ol="#7A6A30")
    for x in (0.35, 0.85):
        s.poly([(x - 0.1, 2.5), (x + 0.1, 2.5), (x + 0.1, 2.1), (x - 0.05, 2.0), (x + 0.05, 1.8), (x - 0.1, 1.7)], "#F7F3E8", ol="#9A9480", ow=1.5)
    return s


def nobori():
    s = Spr(1.3, 2.0, 64, (0.12, 0.0), "The best-distance flag: a tall banner on a pole, the pivot at the pole's foot.")
    s.rrect(0.1, 0.0, 0.09, 1.95, 0.04, "#3A2420", ol="#1C100C")
    s.rect(0.19, 1.85, 0.7, 0.06, "#3A2420")
    s.rect(0.2, 0.8, 0.65, 1.05, "#D8475A", ol="#7A1E2A", hl=VHL(0.1, 0.4, "#FFFFFF33"))
    s.circ(0.52, 1.45, 0.17, "#F7F3E8", ol="#9A9480", ow=1.5)
    s.ell(0.145, 0.02, 0.2, 0.05, "#00000040", soft=3)
    return s


# Farm: wheat gold, barn red, clear blue; barn, silo, hay bales.
def farm():
    e = Era("Farm", "1869 AD", "nebraska usa", "#BFE0F5FF", "#C8402F", "#4E9BE0")
    e.ground_fill = "#6E4B2CFF"
    dump_sprite("sky/farm", sky_sprite("#4E9BE0", "#D3ECF8", "#FFFFFF40", "Clear prairie sky, deep blue above, pale at the horizon."))
    rng = random.Random(44)
    dump_sprite("ground/farm", ground_tile("#E5C55A", "#8A6A22", "#93683C", "#6E4B2C",
                                           specks_for(rng, ["#7E5A34", "#85603A"], 7) + specks_for(rng, ["#B08A5A"], 3, "#5E4024"),
                                           lip_h=0.3, style="scallop", comment="Farm road tile: a gold stubble lip over brown earth."))
    e.sky_decor.append((e.sprite("sun", sun_sprite("#FFF8D8", "#FFF0A8", 1.2)), -3.0, 10.2, 1.0, 3))
    e.clouds([e.sprite("cloud_a", cloud_sprite("#FFFFFF", "#DCEAF4", 7, 2.4, 5)),
              e.sprite("cloud_b", cloud_sprite("#FFFFFF", "#DCEAF4", 5, 2.0, 6))], step=16, ys=(7.5, 11.0))
    W = 36
    far = Spr(W, 6, 20, (0, 0), "Far prairie: a blue tree line and low golden hills; tiles sideways.")
    silhouette(far, W, 2.2, periodic(rng, W, [3, 5, 9, 13], 0.35), 72, "#8FB0A8")
    silhouette(far, W, 1.2, periodic(rng, W, [1, 2, 3], 0.4), 48, "#D9C27A")
    wx = 9
    far.rect(wx - 0.06, 1.2, 0.12, 3.2, "#8A9A98")
    for a in range(4):
        ang = a * math.pi / 2 + 0.4
        far.line([(wx, 4.4), (wx + 0.9 * math.cos(ang), 4.4 + 0.9 * math.sin(ang))], 0.12, "#8A9A98")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    field = Spr(36, 2.2, 24, (0, 0), "Rows of ripe wheat; tiles sideways.")
    field.rect(0, 0, 36, 1.6, None, grad=("#E9C65A", "#C99A3A"), soft=0)
    for i in range(0, 72):
        x = i * 0.5
        field.poly([(x, 1.5), (x + 0.25, 1.95 + 0.1 * math.sin(i * 1.7)), (x + 0.5, 1.5)], "#E9C65A")
    for y in (0.5, 1.0):
        field.line([(0, y), (36, y)], 0.05, "#B98A32")
    e.tile("Middle", e.sprite("wheat", field), 36, -0.2, -3)
    barn = Spr(8, 6.8, 30, (0.5, 0), "A red barn with white trim, a loft door and a cross-braced door.")
    red, rdd, trim = "#B8392C", "#6A1E16", "#F4EFE4"
    barn.poly([(0.6, 0), (0.6, 3.8), (1.9, 5.6), (4.0, 6.5), (6.1, 5.6), (7.4, 3.8), (7.4, 0)], red, ol=rdd, hl=HL(0.03, 0.15, "#FFFFFF22"))
    for i in range(1, 13):
        x = 0.6 + i * 0.525
        barn.line([(x, 0.1), (x, 3.6 + min(x - 0.6, 7.4 - x) * 0.6 if False else 3.7)], 0.04, "#A0301F")
    barn.poly([(0.3, 3.7), (1.8, 5.8), (4.0, 6.8), (6.2, 5.8), (7.7, 3.7), (7.4, 3.6), (6.0, 5.5), (4.0, 6.4), (2.0, 5.5), (0.6, 3.6)], "#5A4A48", ol="#2E2624")
    barn.rect(2.6, 0, 2.8, 2.8, trim, ol="#8A8478")
    barn.rect(2.8, 0, 2.4, 2.6, red, ol=rdd)
    barn.line([(2.85, 0.05), (5.15, 2.55)], 0.14, trim)
    barn.line([(2.85, 2.55), (5.15, 0.05)], 0.14, trim)
    barn.line([(4.0, 0.05), (4.0, 2.6)], 0.1, trim)
    barn.rect(3.4, 4.0, 1.2, 1.2, trim, ol="#8A8478")
    barn.rect(3.55, 4.12, 0.9, 0.96, "#4A2A22")
    silo = Spr(3.2, 8.5, 30, (0.5, 0), "A tall silo with hoops and a domed cap.")
    silo.rect(0.4, 0, 2.4, 6.8, "#B9C2C8", ol="#5E6870", hl=VHL(0.1, 0.32, "#FFFFFF40"))
    for y in (1.1, 2.3, 3.5, 4.7, 5.9):
        silo.rect(0.4, y, 2.4, 0.1, "#8C979E")
    silo.ell(1.6, 6.8, 1.3, 1.3, "#9AA6AE", ol="#5E6870", hl=HL(0.1, 0.4, "#FFFFFF40"))
    silo.rect(0.3, 6.7, 2.6, 0.2, "#7E8990", ol="#5E6870")
    mb, ms = e.sprite("barn", barn), e.sprite("silo", silo)
    for x in (-15.0, -62.0, -108.0):
        e.put("Middle", mb, x, -0.2, 1.0, 1)
        e.put("Middle", ms, x - 5.4, -0.2, 1.0, 0)
    tree = Spr(3.6, 5, 30, (0.5, 0), "A cottonwood tree.")
    tree.rrect(1.6, 0, 0.4, 2.4, 0.15, "#6B4A2E", ol="#3F2A1A")
    tree.ell(1.8, 3.3, 1.6, 1.35, "#6FA34A", ol="#3A5E26", hl=HL(0.1, 0.4, "#FFFFFF22", 6, 6))
    e.scatter("Middle", e.sprite("tree", tree), 18, 6, -0.2, (0.8, 1.1), order=0, skip=((-8, -23),))
    bale = Spr(1.8, 1.6, 42, (0.5, 0), "A round hay bale.")
    bale.ell(0.9, 0.78, 0.82, 0.76, "#E2BC54", ol="#8A6A22", hl=HL(0.1, 0.35, "#FFFFFF38", 3))
    bale.ell(0.9, 0.78, 0.5, 0.46, "none", ol="#B8923A", ow=2)
    bale.ell(0.9, 0.78, 0.22, 0.2, "none", ol="#B8923A", ow=2)
    stack = Spr(2.6, 1.8, 42, (0.5, 0), "Two square hay bales, one on the other.")
    stack.rrect(0.1, 0, 2.4, 0.85, 0.1, "#E2BC54", ol="#8A6A22", hl=HL(0.1, 0.35, "#FFFFFF38"))
    stack.rrect(0.5, 0.8, 1.6, 0.85, 0.1, "#EAC862", ol="#8A6A22", hl=HL(0.1, 0.35, "#FFFFFF38"))
    for x in (0.8, 1.8):
        stack.line([(x, 0.05), (x, 0.8)], 0.04, "#8A6A22")
    stack.line([(1.3, 0.85), (1.3, 1.6)], 0.04, "#8A6A22")
    fence = Spr(4, 1.3, 42, (0.5, 0), "A white-washed rail fence.")
    for x in (0.25, 2.0, 3.75):
        fence.rect(x - 0.09, 0, 0.18, 1.2, "#F2EEE4", ol="#8E887C")
    for y in (0.4, 0.85):
        fence.rect(0, y, 4, 0.14, "#F7F4EC", ol="#8E887C")
    e.scatter("Near", [e.sprite("hay_bale", bale), e.sprite("hay_stack", stack), e.sprite("fence", fence), e.sprite("fence", fence)],
              7.5, 2.5, -0.12, (0.9, 1.1), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", hitch_post("#F2EEE4", "#8E887C", "#C8402F"))
    e.finish_posts = arch_posts(e, "#F2EEE4", "#8E887C", "#B8392C", "#E5C55A", "White farm gate posts under a red beam.")
    e.finish_gate = drop_gate(e, "#B8392C", "#6A1E16", "#F4EFE4", "The finish gate: a red cross-braced farm gate.")
    e.flag = e.sprite("flag", flag_sprite("#3E6BB3", "#F2EEE4", "#C8402F"))
    return e


# Arctic: white, ice blue, deep navy sky; ice ridges, flags, sled.
def arctic():
    e = Era("Arctic", "1911 AD", "the south pole antarctica", "#1C2E5AFF", "#3DB8E8", "#0E1A3C")
    e.ground_fill = "#9CBBD6FF"
    dump_sprite("sky/arctic", sky_sprite("#0E1A3C", "#6A8DBC", "#B8D4F040", "Deep navy polar sky lightening to a cold blue at the horizon."))
    rng = random.Random(55)
    dump_sprite("ground/arctic", ground_tile("#F6FAFD", "#7C9CBC", "#C9DDEE", "#9CBBD6",
                                             specks_for(rng, ["#B4CEE4", "#ADC8E0"], 7) + specks_for(rng, ["#E4F0FA"], 3, "#7C9CBC"),
                                             lip_h=0.34, style="drift", comment="Snow tile: rounded white drifts over packed blue ice."))
    stars = Spr(30, 9, 20, (0, 0), "Faint stars; tiles sideways.")
    srng = random.Random(5)
    for _ in range(50):
        stars.circ(srng.uniform(0, 30), srng.uniform(2.5, 9), srng.uniform(0.03, 0.07), "#FFFFFFB0", soft=1.2)
    sn = e.sprite("stars", stars)
    x = MAP_RIGHT
    while x > MAP_LEFT - 30:
        e.sky_decor.append((sn, x - 30, 3.0, 1.0, 2))
        x -= 30
    aurora = Spr(30, 4, 10, (0, 0), "A soft aurora ribbon; tiles sideways.")
    pts = [(30 * i / 24, 2.0 + 0.8 * math.sin(2 * math.pi * i / 12)) for i in range(25)]
    aurora.line(pts, 0.9, "#5CF2B055", soft=6)
    aurora.line([(x, y + 0.5) for x, y in pts], 0.5, "#7CE0F040", soft=5)
    an = e.sprite("aurora", aurora)
    x = MAP_RIGHT
    while x > MAP_LEFT - 30:
        e.sky_decor.append((an, x - 30, 7.0, 1.0, 3))
        x -= 30
    e.sky_decor.append((e.sprite("moon", sun_sprite("#F4F6FA", "#C8DAF0", 0.9)), -19.0, 9.6, 1.0, 4))
    W = 36
    far = Spr(W, 7, 20, (0, 0), "Distant ice ridges; tiles sideways.")
    pts = jagged(rng, W, 14, 2.2, 5.2)
    far.poly([(0, 0)] + pts + [(W, 0)], "#5E7FAE")
    pts = jagged(rng, W, 18, 1.2, 2.8)
    far.poly([(0, 0)] + pts + [(W, 0)], "#7E9CC4")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    berg = Spr(10, 5.5, 30, (0.5, 0), "A faceted ice ridge: white tops, blue shaded faces.")
    berg.poly([(0.2, 0), (1.8, 3.2), (3.0, 4.0), (4.4, 5.2), (5.6, 4.3), (7.2, 4.6), (8.4, 2.8), (9.8, 0)], "#E6F1FA", ol="#6E8FB4", hl=HL(0.02, 0.2, "#FFFFFF50"))
    berg.poly([(4.4, 5.0), (5.0, 2.2), (4.2, 0), (6.6, 0), (5.6, 4.2)], "#B9D3EA")
    berg.poly([(7.2, 4.4), (7.6, 2.2), (8.0, 0), (9.6, 0), (8.4, 2.8)], "#A9C6E2")
    berg.poly([(1.8, 3.0), (2.4, 1.4), (2.0, 0), (0.3, 0)], "#C8DCEE")
    ridge = Spr(7, 3.2, 30, (0.5, 0), "A low ice ridge.")
    ridge.poly([(0.2, 0), (1.4, 2.0), (2.6, 2.6), (3.6, 3.0), (4.8, 2.2), (6.8, 0)], "#DCEBF7", ol="#6E8FB4", hl=HL(0.04, 0.25, "#FFFFFF50"))
    ridge.poly([(3.6, 2.9), (4.0, 1.0), (3.4, 0), (5.6, 0), (4.8, 2.2)], "#B0CBE5")
    mb, mr = e.sprite("ice_ridge", berg), e.sprite("ice_low", ridge)
    for x in (-14.0, -52.0, -86.0, -124.0, 20.0):
        e.put("Middle", mb, x, -0.2, e.rng.uniform(0.9, 1.15))
    e.scatter("Middle", mr, 17, 5, -0.2, (0.9, 1.2), order=1, skip=((-10, -18),))
    flag = Spr(1.6, 3.2, 42, (0.5, 0), "An expedition flag on a bamboo pole, stuck in the snow.")
    flag.rrect(0.28, 0, 0.1, 3.1, 0.04, "#C9A46A", ol="#6E5530")
    flag.poly([(0.38, 3.0), (1.5, 2.75), (1.45, 2.25), (0.38, 2.2)], "#D8453A", ol="#7A1E18", hl=HL(0.05, 0.35, "#FFFFFF38"))
    flag.ell(0.33, 0.05, 0.3, 0.1, "#F2F8FC", ol="#9CB6CE")
    sled = Spr(3.6, 1.8, 42, (0.5, 0), "A wooden sled loaded with crates under a tarp.")
    sled.line([(0.15, 0.35), (0.3, 0.12), (3.3, 0.12)], 0.1, "#6E4A2A")
    for x in (0.6, 1.6, 2.6, 3.1):
        sled.rect(x, 0.12, 0.1, 0.4, "#8A5E36")
    sled.rect(0.4, 0.5, 2.9, 0.16, "#9A6B3F", ol="#5A3B20")
    sled.rrect(0.6, 0.66, 1.2, 0.8, 0.08, "#B8864E", ol="#5A3B20")
    sled.rrect(1.8, 0.66, 1.3, 1.0, 0.2, "#6E8A5A", ol="#364A2A", hl=HL(0.08, 0.3))
    cairn = Spr(1.6, 1.6, 42, (0.5, 0), "A snow mound with a marker stick.")
    cairn.ell(0.8, 0.25, 0.75, 0.55, "#F2F8FC", ol="#8AA8C6", hl=HL(0.1, 0.4, "#FFFFFF60"))
    cairn.rect(0.74, 0.6, 0.1, 0.9, "#6E4A2A")
    tent = Spr(3.0, 2.4, 42, (0.5, 0), "A canvas pyramid tent.")
    tent.poly([(0.2, 0), (1.5, 2.2), (2.8, 0)], "#D9C9A4", ol="#7A6A48", hl=VHL(0.55, 0.85, "#FFFFFF30"))
    tent.poly([(1.2, 0), (1.5, 1.0), (1.8, 0)], "#5A4A32")
    tent.line([(1.5, 2.2), (1.5, 2.38)], 0.06, "#6E4A2A")
    e.scatter("Near", [e.sprite("flag_pole", flag), e.sprite("sled", sled), e.sprite("snow_mound", cairn), e.sprite("tent", tent)], 8, 3, -0.12, (0.9, 1.1), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", ice_pillar())
    e.finish_posts = arch_posts(e, "#C9A46A", "#6E5530", "#8A5E36", "#D8453A", "Bamboo posts with a red cloth at the finish.")
    e.finish_gate = drop_gate(e, "#E4EFF8", "#6E8FB4", "#D8453A", "The finish gate: an ice-white panel with red bands.")
    e.flag = e.sprite("flag", flag_sprite("#D8453A", "#C9A46A", "#F4F6FA"))
    return e


def ice_pillar():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start marker: a wooden pole in a snow cairn, a red flag on top.")
    s.rrect(0.5, 0, 0.2, 4.0, 0.06, "#8A5E36", ol="#4A3018")
    s.poly([(0.7, 3.95), (1.18, 3.7), (0.7, 3.4)], "#D8453A", ol="#7A1E18")
    s.ell(0.6, 0.35, 0.6, 0.5, "#F2F8FC", ol="#8AA8C6", hl=HL(0.1, 0.4, "#FFFFFF60"))
    s.rect(0.5, 2.0, 0.2, 0.3, "#D8453A")
    return s


# Soldier: olive, brick, smoke grey; ruined walls, sandbags, barbed wire.
def soldier():
    e = Era("Soldier", "1941 AD", "berlin germany", "#9A9A98FF", "#8C9A4A", "#6E7278")
    e.ground_fill = "#4E4336FF"
    dump_sprite("sky/soldier", sky_sprite("#6E7278", "#CFC6B4", "#E8DCC040", "Smoke-grey war sky, a dusty beige low down."))
    rng = random.Random(66)
    dump_sprite("ground/soldier", ground_tile("#7E7A50", "#3C3A24", "#6A5A46", "#4E4336",
                                              specks_for(rng, ["#5A4C3C", "#604F3E"], 6) + specks_for(rng, ["#8A6A5A", "#7E7A70"], 5, "#3E342A"),
                                              lip_h=0.22, style="flat", comment="Churned mud tile: a trodden olive lip with brick rubble."))
    smoke = Spr(4, 8, 14, (0.5, 0), "A rising smoke column.")
    for i, (x, y, r) in enumerate(((2.0, 0.8, 0.6), (2.2, 2.0, 0.9), (1.8, 3.4, 1.1), (2.3, 5.0, 1.3), (1.9, 6.6, 1.2))):
        smoke.circ(x, y, r, "#5A5C60%02X" % (150 - i * 20), soft=8)
    sm = e.sprite("smoke", smoke)
    for x in (-4.0, -40.0, -77.0, -115.0):
        e.sky_decor.append((sm, x, 2.0, 1.0, 3))
    e.clouds([e.sprite("cloud", cloud_sprite("#A4A4A4", "#8A8A8C", 9, 1.8, 7))], step=20, ys=(9.0, 11.5), order=4)
    W = 36
    far = Spr(W, 8, 20, (0, 0), "A distant grey city skyline, roofs broken; tiles sideways.")
    x = 0.0
    brng = random.Random(7)
    while x < W - 0.5:
        w = min(brng.uniform(1.5, 3.5), W - x)
        h = brng.uniform(2.0, 5.0)
        if brng.random() < 0.4:
            far.poly([(x, 0), (x, h), (x + w * 0.3, h + 0.5), (x + w * 0.6, h - 0.6), (x + w, h - 0.2), (x + w, 0)], "#8A8C8C")
        elif brng.random() < 0.3:
            far.poly([(x, 0), (x, h), (x + w / 2, h + 1.2), (x + w, h), (x + w, 0)], "#8A8C8C")
        else:
            far.rect(x, 0, w, h, "#8A8C8C", soft=1)
        x += w
    silhouette(far, W, 1.0, periodic(rng, W, [3, 7, 11], 0.3), 40, "#7C7A76")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    ruin = Spr(9, 6.5, 30, (0.5, 0), "A bombed-out brick wall with empty windows and a jagged top.")
    brick, bd = "#A2533C", "#5A2A1C"
    ruin.poly([(0.3, 0), (0.3, 5.2), (1.2, 5.6), (1.8, 4.6), (2.6, 6.1), (3.4, 4.9), (4.2, 5.3), (5.0, 3.6), (6.2, 3.9), (6.8, 2.6), (7.6, 3.1), (8.7, 1.4), (8.7, 0)],
              brick, ol=bd, hl=HL(0.05, 0.2, "#FFFFFF1C"))
    for row in range(10):
        y = 0.45 + row * 0.5
        for i in range(9):
            x = 0.5 + (0.5 if row % 2 else 0) + i * 0.95
            if x < 8.0 and y < 5.0 - max(0, x - 4.5) * 0.8:
                ruin.line([(x, y), (x + 0.55, y)], 0.04, "#8A4230")
    for wx, wy in ((1.2, 2.8), (3.1, 2.8), (1.2, 0.7), (5.2, 0.7)):
        ruin.rect(wx, wy, 1.0, 1.4, "#2E2622", ol=bd)
        ruin.rect(wx - 0.1, wy - 0.12, 1.2, 0.14, "#C9B8A0")
    ruin.ell(7.2, 0.3, 1.4, 0.45, "#7E6A5A", ol="#3E342A")
    ruin.ell(6.4, 0.25, 0.8, 0.3, "#A2533C", ol=bd)
    house = Spr(7, 7.5, 30, (0.5, 0), "A grey stucco tenement shell, its roof gone.")
    st, sd = "#9A968C", "#4E4A44"
    house.poly([(0.3, 0), (0.3, 6.4), (2.0, 7.2), (3.0, 6.0), (4.4, 6.8), (5.2, 5.2), (6.7, 5.6), (6.7, 0)], st, ol=sd, hl=HL(0.05, 0.2, "#FFFFFF1C"))
    for row in range(3):
        for col in range(3):
            house.rect(0.9 + col * 2.0, 0.8 + row * 1.8, 1.0, 1.2, "#3A3430", ol=sd)
    house.poly([(4.8, 3.5), (6.0, 4.6), (6.7, 3.2), (6.7, 2.4)], "#6E6A62")
    mr, mh = e.sprite("ruined_wall", ruin), e.sprite("ruined_house", house)
    for x in (-14.0, -50.0, -94.0, -133.0, 18.0):
        e.put("Middle", mr, x, -0.2, 1.0, 1, e.rng.random() < 0.5)
    for x in (-27.0, -71.0, -112.0):
        e.put("Middle", mh, x, -0.2, 1.0, 0)
    bags = Spr(3.2, 1.3, 42, (0.5, 0), "A low wall of sandbags.")
    sb, sbd = "#A89A6A", "#5E5434"
    for row, n in ((0, 4), (1, 3)):
        for i in range(n):
            x = 0.1 + i * 0.76 + row * 0.38
            bags.rrect(x, row * 0.52, 0.76, 0.56, 0.24, sb, ol=sbd, hl=HL(0.1, 0.35, "#FFFFFF30"))
    wire = Spr(3.4, 1.6, 42, (0.5, 0), "Barbed wire coiled between crossed wooden stakes.")
    for x in (0.4, 3.0):
        wire.line([(x - 0.35, 0), (x + 0.35, 1.4)], 0.1, "#6E5434")
        wire.line([(x + 0.35, 0), (x - 0.35, 1.4)], 0.1, "#6E5434")
    for k in range(9):
        cx = 0.45 + k * 0.32
        wire.ell(cx, 0.75, 0.3, 0.45, "none", ol="#4A4A48", ow=1.6)
    wire.line([(0.1, 1.2), (3.3, 1.2)], 0.035, "#4A4A48")
    hedgehog = Spr(1.8, 1.4, 42, (0.5, 0), "A steel anti-tank hedgehog.")
    for a, b in (((0.1, 0), (1.7, 1.3)), ((1.7, 0), (0.1, 1.3)), ((0.9, 0), (0.9, 1.35))):
        hedgehog.line([a, b], 0.16, "#4E5052")
    hedgehog.line([(0.1, 0), (1.7, 1.3)], 0.08, "#6E7072")
    crate = Spr(1.4, 1.0, 42, (0.5, 0), "An olive ammunition crate.")
    crate.rrect(0.1, 0, 1.2, 0.8, 0.06, "#6B6E3C", ol="#34361C", hl=HL(0.08, 0.3))
    crate.rect(0.1, 0.5, 1.2, 0.08, "#34361C")
    crate.rect(0.55, 0.32, 0.3, 0.14, "#D8D0A8")
    e.scatter("Near", [e.sprite("sandbags", bags), e.sprite("barbed_wire", wire), e.sprite("hedgehog", hedgehog), e.sprite("ammo_crate", crate)],
              7.5, 2.5, -0.12, (0.9, 1.1), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", boom_post())
    e.finish_posts = arch_posts(e, "#6E6A62", "#34322E", "#5A5C3C", "#A2533C", "Concrete checkpoint posts under a steel beam.")
    e.finish_gate = drop_gate(e, "#5E6438", "#2E321C", "#3E4228", "The finish gate: an olive steel barricade with hazard stripes.", 4, "#E8D24A")
    e.flag = e.sprite("flag", flag_sprite("#8C9A4A", "#4A4A48", "#C9B8A0"))
    return e


def boom_post():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A checkpoint post painted in red and white bands.")
    s.rect(0.3, 0, 0.6, 3.9, "#F2EEE4", ol="#7E7A70")
    for i in range(4):
        s.rect(0.3, 0.3 + i * 0.95, 0.6, 0.45, "#C8402F")
    s.rect(0.3, 0, 0.6, 3.9, "none", ol="#5E2A20")
    s.rect(0.15, 3.85, 0.9, 0.25, "#4A4A48", ol="#26262A")
    return s


# DinoPark: jungle greens, volcanic rock, sunset orange; palms, ferns, park fence, a volcano.
def dinopark():
    e = Era("DinoPark", "2041 AD", "isla del coco costa rica", "#F7A864FF", "#F28C28", "#8A4A7A")
    e.ground_fill = "#3A2E2AFF"
    dump_sprite("sky/dinopark", sky_sprite("#8A4A7A", "#FFC27A", "#FFE0A040", "Tropical sunset: plum above, glowing orange at the horizon."))
    rng = random.Random(77)
    dump_sprite("ground/dinopark", ground_tile("#4FA04A", "#1E4A22", "#4A3A32", "#3A2E2A",
                                               specks_for(rng, ["#3E302A", "#453630"], 6) + specks_for(rng, ["#6A5A52"], 4, "#2A201C"),
                                               lip_h=0.28, style="scallop", comment="Jungle floor tile: lush green lip over dark volcanic soil."))
    e.sky_decor.append((e.sprite("sun", sun_sprite("#FFE6A0", "#FF9A4A", 1.8)), -6.0, 4.3, 1.0, 3))
    e.clouds([e.sprite("cloud", cloud_sprite("#F6A98A", "#D27A78", 8, 1.4, 8))], step=24, ys=(8.0, 11.0))
    W = 36
    far = Spr(W, 9, 20, (0, 0), "A volcano with a glowing crater and a smoke plume behind jungle hills; tiles sideways.")
    vx = 20
    far.circ(vx + 1.5, 8.2, 1.0, "#6E4A5A90", soft=10)
    far.circ(vx + 0.5, 7.4, 0.8, "#6E4A5AA0", soft=8)
    far.poly([(vx - 10, 0.5), (vx - 1.4, 6.4), (vx + 1.4, 6.4), (vx + 10, 0.5)], "#6A3E52")
    far.poly([(vx - 1.4, 6.4), (vx - 0.6, 6.0), (vx, 6.3), (vx + 0.7, 5.9), (vx + 1.4, 6.4)], "#FF7A3A")
    far.line([(vx - 0.2, 6.1), (vx - 0.8, 4.6), (vx - 0.5, 3.2)], 0.15, "#FF7A3A")
    silhouette(far, W, 2.0, periodic(rng, W, [2, 3, 5, 8], 0.7), 60, "#4E4A5E")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    palm = Spr(5, 7, 30, (0.5, 0), "A tall palm tree.")
    trunk = [(2.3, 0), (2.4, 2), (2.6, 4), (2.9, 5.8)]
    palm.line(trunk, 0.34, "#7A5A3A")
    for (x, y) in trunk[1:]:
        palm.line([(x - 0.2, y), (x + 0.2, y + 0.05)], 0.06, "#4E3820")
    for ang in (150, 120, 80, 40, 10, 200, -20):
        a = math.radians(ang)
        tip = (2.9 + 2.2 * math.cos(a), 5.8 + 1.4 * math.sin(a) - 0.6)
        mid = (2.9 + 1.2 * math.cos(a), 5.8 + 1.0 * math.sin(a) + 0.2)
        palm.poly([(2.9, 5.9), (mid[0], mid[1] + 0.3), tip, (mid[0], mid[1] - 0.2)], "#3E8A3E", ol="#1E4A22")
    palm.circ(2.9, 5.8, 0.3, "#6A4A2A", ol="#3A2616")
    fern = Spr(3, 2.2, 42, (0.5, 0), "A big jungle fern.")
    for ang in (160, 130, 100, 80, 50, 20):
        a = math.radians(ang)
        tip = (1.5 + 1.45 * math.cos(a), 0.1 + 2.0 * math.sin(a))
        fern.poly([(1.5 - 0.12, 0.05), (1.5 + 0.75 * math.cos(a) - 0.18, 0.05 + 1.1 * math.sin(a)), tip,
                   (1.5 + 0.75 * math.cos(a) + 0.18, 0.05 + 1.1 * math.sin(a)), (1.5 + 0.12, 0.05)], "#4FA04A", ol="#1E4A22")
    fence = Spr(6, 4.2, 30, (0.5, 0), "A tall park fence: steel posts, cables and a warning sign.")
    for x in (0.3, 5.7):
        fence.rect(x - 0.15, 0, 0.3, 4.1, "#6E7072", ol="#34363A", hl=VHL(0.15, 0.4))
        fence.rect(x - 0.22, 3.8, 0.44, 0.2, "#F2C230", ol="#7A5E10")
    for y in (0.8, 1.6, 2.4, 3.2):
        fence.line([(0.3, y), (5.7, y)], 0.05, "#2E3034")
    fence.rrect(2.2, 1.6, 1.6, 1.1, 0.08, "#F2C230", ol="#5A4408")
    fence.poly([(3.0, 2.55), (3.5, 1.75), (2.5, 1.75)], "#2E2A20")
    fence.rect(2.96, 1.95, 0.08, 0.35, "#F2C230")
    rock = Spr(4, 2.4, 30, (0.5, 0), "Dark volcanic boulders.")
    rock.poly([(0.2, 0), (0.6, 1.4), (1.6, 2.2), (2.8, 1.9), (3.7, 0.8), (3.8, 0)], "#4A3A40", ol="#241A1E", hl=HL(0.05, 0.3, "#FFFFFF20"))
    rock.poly([(1.6, 2.2), (1.9, 1.0), (1.4, 0), (2.6, 0), (2.8, 1.9)], "#3E3036")
    mp, mf = e.sprite("palm", palm), e.sprite("park_fence", fence)
    for x in (-17.0, -58.0, -103.0):
        e.put("Middle", mf, x, -0.2, 1.0, 1)
    e.scatter("Middle", mp, 8, 3, -0.2, (0.8, 1.2), order=0, skip=((-14, -20),))
    e.scatter("Middle", e.sprite("boulders", rock), 21, 6, -0.2, (0.8, 1.2), order=2)
    plant = Spr(2.0, 1.4, 42, (0.5, 0), "Broad-leaved jungle shrub with an orange flower.")
    for (x, y, rx, ry) in ((0.6, 0.5, 0.55, 0.45), (1.4, 0.55, 0.6, 0.5), (1.0, 0.85, 0.55, 0.45)):
        plant.ell(x, y, rx, ry, "#3E8A3E", ol="#1E4A22", hl=HL(0.1, 0.35, "#FFFFFF24"))
    plant.circ(1.5, 1.0, 0.16, "#FF8A3A", ol="#9A3A10")
    sign = Spr(1.4, 2.2, 42, (0.5, 0), "A wooden park sign with a claw mark.")
    sign.rect(0.62, 0, 0.16, 1.6, "#7A5A3A", ol="#3E2A16")
    sign.rrect(0.1, 1.2, 1.2, 0.9, 0.08, "#C8964E", ol="#5A3A16")
    for k in range(3):
        sign.line([(0.35 + k * 0.25, 1.95), (0.5 + k * 0.25, 1.35)], 0.06, "#5A3A16")
    e.scatter("Near", [e.sprite("fern", fern), e.sprite("shrub", plant), e.sprite("fern", fern), e.sprite("sign", sign)], 6.5, 2.5, -0.12, (0.85, 1.15), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", hitch_post("#7A5A3A", "#3E2A16", "#F2C230"))
    e.finish_posts = arch_posts(e, "#7A5A3A", "#3E2A16", "#5A4A3A", "#F28C28", "Log posts of the park's great gate, a sign board across.", "#F2C230")
    e.finish_gate = drop_gate(e, "#8A6440", "#3E2A16", "#6E7072", "The finish gate: heavy log doors bound in steel.", 6)
    e.flag = e.sprite("flag", flag_sprite("#F28C28", "#6E7072", "#F2C230"))
    return e


# Apocalypse: rust, ash grey, toxic green glow; ruined skyline, wrecked cars.
def apocalypse():
    e = Era("Apocalypse", "2082 AD", "new york usa", "#4A4C40FF", "#7CE04A", "#2E2E2C")
    e.ground_fill = "#34322EFF"
    dump_sprite("sky/apocalypse", sky_sprite("#2E2E2C", "#8E9A5E", "#C8F07A30", "Ash-dark sky with a sickly green glow at the horizon."))
    rng = random.Random(88)
    dump_sprite("ground/apocalypse", ground_tile("#6E6A62", "#2A2824", "#4A4640", "#34322E",
                                                 specks_for(rng, ["#3E3A34", "#423E38"], 6) + [(1.3, 1.2, 0.3, 0.07, "#7CE04A", "#2E5A1A")] + specks_for(rng, ["#8A5A3A"], 3, "#3A2416"),
                                                 lip_h=0.22, style="flat", comment="Cracked asphalt tile with rust flakes and a toxic puddle or two."))
    e.sky_decor.append((e.sprite("sun", sun_sprite("#D8E8A0", "#A8C860", 1.1)), -12.0, 8.7, 1.0, 3))
    e.clouds([e.sprite("cloud", cloud_sprite("#4E4E48", "#3A3A36", 10, 1.6, 9))], step=18, ys=(9.0, 11.5))
    W = 36
    far = Spr(W, 9, 20, (0, 0), "A ruined skyline, towers snapped off; tiles sideways.")
    brng = random.Random(9)
    x = 0.0
    towers = []
    while x < W - 0.5:
        w = min(brng.uniform(1.6, 3.2), W - x)
        h = brng.uniform(3.0, 8.0)
        top = [(x, h), (x + w * 0.4, h - brng.uniform(0.3, 1.2)), (x + w * 0.7, h + 0.3), (x + w, h - brng.uniform(0.5, 1.5))]
        far.poly([(x, 0)] + top + [(x + w, 0)], "#4E4E4A")
        towers.append((x, w, h))
        x += w + brng.uniform(0.0, 0.5)
    for (x, w, h) in towers:
        for k in range(int(h * 1.5)):
            if brng.random() < 0.08:
                wx = x + brng.uniform(0.2, w - 0.4)
                wy = brng.uniform(1.0, h - 1.5)
                far.rect(wx, wy, 0.12, 0.16, "#9AD860C0", soft=1)
    e.tile("Far", e.sprite("far", far), W, -0.3)
    bld = Spr(6, 8, 30, (0.5, 0), "A rusted, gutted high-rise with glowing green windows.")
    rust, rd = "#7A4A32", "#3A2016"
    bld.poly([(0.3, 0), (0.3, 7.2), (1.6, 7.6), (2.4, 6.5), (3.6, 7.3), (4.3, 5.6), (5.7, 6.0), (5.7, 0)], rust, ol=rd, hl=VHL(0.05, 0.2, "#FFFFFF18"))
    for row in range(6):
        for col in range(4):
            x = 0.8 + col * 1.2
            y = 0.7 + row * 1.05
            if y < 5.4 or x < 3.0:
                lit = (row * 4 + col) % 5 == 2
                bld.rect(x, y, 0.7, 0.65, "#B8F070" if lit else "#2A221E", ol=rd, ow=1.5)
    bld.line([(5.7, 5.2), (4.6, 3.4), (5.0, 2.0)], 0.08, "#3A2016")
    bld2 = Spr(5, 5.5, 30, (0.5, 0), "A collapsed ash-grey block with rebar sticking out.")
    bld2.poly([(0.2, 0), (0.2, 4.2), (1.4, 5.0), (2.0, 3.8), (3.4, 4.4), (4.8, 2.2), (4.8, 0)], "#6A6660", ol="#2E2C28", hl=HL(0.05, 0.2, "#FFFFFF18"))
    for (x, y) in ((0.7, 2.6), (2.2, 2.6), (0.7, 0.8), (2.2, 0.8), (3.6, 0.8)):
        bld2.rect(x, y, 0.9, 0.9, "#2A2826", ol="#2E2C28", ow=1.5)
    for (x, y) in ((1.4, 5.0), (1.7, 4.7), (3.4, 4.4)):
        bld2.line([(x, y), (x + 0.2, y + 0.5)], 0.05, "#8A5A3A")
    mb, mb2 = e.sprite("ruin_tower", bld), e.sprite("ruin_block", bld2)
    for x in (-15.0, -45.0, -80.0, -118.0, 16.0):
        e.put("Middle", mb, x, -0.2, e.rng.uniform(0.9, 1.15), 0, e.rng.random() < 0.5)
    for x in (-27.0, -62.0, -98.0, -138.0, -2.0):
        e.put("Middle", mb2, x, -0.2, e.rng.uniform(0.9, 1.1), 1, e.rng.random() < 0.5)
    car = Spr(4.2, 1.8, 42, (0.5, 0), "A burnt-out rusty car on flat tyres.")
    car.poly([(0.1, 0.3), (0.2, 0.9), (1.1, 1.05), (1.6, 1.6), (2.9, 1.6), (3.4, 1.0), (4.1, 0.85), (4.1, 0.3)], "#8A5236", ol="#3E2216", hl=HL(0.05, 0.25, "#FFFFFF20"))
    car.poly([(1.75, 1.05), (1.9, 1.45), (2.45, 1.45), (2.45, 1.05)], "#2A2420")
    car.poly([(2.6, 1.05), (2.6, 1.45), (2.85, 1.45), (3.1, 1.05)], "#2A2420")
    for x in (0.95, 3.25):
        car.ell(x, 0.3, 0.42, 0.3, "#2A2826", ol="#121110")
        car.circ(x, 0.32, 0.14, "#6A6660")
    car.ell(2.0, 0.7, 0.5, 0.14, "#5A3020")
    barrel = Spr(1.0, 1.5, 42, (0.5, 0), "A leaking toxic barrel.")
    barrel.rrect(0.12, 0, 0.76, 1.2, 0.08, "#C8A030", ol="#5E4A10", hl=VHL(0.15, 0.4))
    barrel.rect(0.12, 0.35, 0.76, 0.08, "#5E4A10")
    barrel.rect(0.12, 0.8, 0.76, 0.08, "#5E4A10")
    barrel.circ(0.5, 0.6, 0.15, "#2E2A20")
    barrel.ell(0.5, 1.22, 0.36, 0.1, "#7CE04A", ol="#2E5A1A", ow=1.5)
    barrel.circ(0.5, 1.3, 0.35, "#7CE04A30", soft=10)
    debris = Spr(2.4, 1.0, 42, (0.5, 0), "A heap of concrete rubble.")
    debris.poly([(0.1, 0), (0.5, 0.6), (1.0, 0.8), (1.5, 0.55), (2.3, 0)], "#6A6660", ol="#2E2C28", hl=HL(0.05, 0.3, "#FFFFFF20"))
    debris.line([(0.9, 0.6), (1.3, 0.95)], 0.05, "#8A5A3A")
    e.scatter("Near", [e.sprite("wrecked_car", car), e.sprite("toxic_barrel", barrel), e.sprite("rubble", debris)], 7.5, 3, -0.12, (0.9, 1.1), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", hazard_post())
    e.finish_posts = arch_posts(e, "#5A5852", "#2A2824", "#7A4A32", "#7CE04A", "Scrap-steel posts with a glowing strip at the finish.")
    e.finish_gate = drop_gate(e, "#7A5A44", "#3A2016", "#4A4640", "The finish gate: welded scrap plates with hazard stripes.", 3, "#E8D24A")
    e.flag = e.sprite("flag", flag_sprite("#7CE04A", "#5A5852", "#C8A030"))
    return e


def hazard_post():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start post: a scrap steel beam with hazard stripes and a green lamp.")
    s.rect(0.3, 0, 0.6, 3.8, "#5A5852", ol="#2A2824", hl=VHL(0.12, 0.36, "#FFFFFF20"))
    for i in range(4):
        s.poly([(0.3, 1.0 + i * 0.3), (0.9, 1.3 + i * 0.3), (0.9, 1.45 + i * 0.3), (0.3, 1.15 + i * 0.3)], "#E8D24A")
    s.circ(0.6, 3.95, 0.5, "#7CE04A38", soft=14)
    s.circ(0.6, 3.95, 0.2, "#B8F070", ol="#2E5A1A")
    return s


# Alien: moon grey, black starry sky, neon cyan and magenta; craters, domes, antenna.
def alien():
    e = Era("Alien", "3333 AD", "ae-92 the moon", "#0A0A14FF", "#3DE0F0", "#05060D")
    e.ground_fill = "#55586AFF"
    dump_sprite("sky/alien", sky_sprite("#05060D", "#231A44", "#6A3A9030", "Black space over the moon, a faint violet glow at the horizon."))
    rng = random.Random(99)
    dump_sprite("ground/alien", ground_tile("#A4A6B2", "#4A4C58", "#7C7E8C", "#55586A",
                                            [(x, y, r, r * 0.45, "#6A6C7A", "#4A4C58") for (x, y, r) in ((0.6, 1.2, 0.25), (2.3, 0.6, 0.35), (3.4, 1.3, 0.18), (1.5, 0.3, 0.14))]
                                            + specks_for(rng, ["#8E909C"], 4),
                                            lip_h=0.24, style="flat", comment="Moon dust tile: a pale regolith lip over grey rock with small craters."))
    stars = Spr(30, 12, 20, (0, 0), "A dense star field; tiles sideways.")
    srng = random.Random(3)
    for _ in range(110):
        r = srng.uniform(0.025, 0.075)
        stars.circ(srng.uniform(0, 30), srng.uniform(0.5, 12), r, srng.choice(["#FFFFFFD0", "#CDEBFFC0", "#FFD8F0B0"]), soft=1.2)
    sn = e.sprite("stars", stars)
    x = MAP_RIGHT
    while x > MAP_LEFT - 30:
        e.sky_decor.append((sn, x - 30, 0.5, 1.0, 2))
        x -= 30
    planet = Spr(4, 4, 30, (0.5, 0.5), "A blue planet hanging in the black sky.")
    planet.circ(2, 2, 1.9, "#3A7AD850", soft=12)
    planet.circ(2, 2, 1.4, "#3A7AD8", ol="#1A3A7A", hl=HL(0.1, 0.35, "#FFFFFF40", 6, 6))
    planet.ell(1.5, 2.4, 0.6, 0.3, "#5AB04A")
    planet.ell(2.6, 1.4, 0.5, 0.25, "#5AB04A")
    e.sky_decor.append((e.sprite("planet", planet), -17.0, 9.0, 1.0, 3))
    W = 36
    far = Spr(W, 6, 20, (0, 0), "Rounded grey moon hills; tiles sideways.")
    silhouette(far, W, 2.6, periodic(rng, W, [1, 2, 3, 5], 1.0), 60, "#3E4050")
    silhouette(far, W, 1.4, periodic(rng, W, [2, 4, 7], 0.5), 60, "#4E5062")
    e.tile("Far", e.sprite("far", far), W, -0.3)
    dome = Spr(8, 4.5, 30, (0.5, 0), "A glass habitat dome on a ring base, lit cyan from inside.")
    dome.ell(4, 0.5, 3.6, 3.6, "#3DE0F040", ol="#3DE0F0", hl=HL(0.08, 0.3, "#FFFFFF50", 6, 6), ow=2.5)
    dome.rect(0.2, 0, 7.6, 0.9, "#8A8C9A", ol="#3A3C48")
    for x in (1.2, 3.0, 4.8, 6.6):
        dome.rect(x, 0.3, 0.4, 0.3, "#F03DC8")
    dome.rect(3.2, 0.9, 1.6, 1.6, "#6A6C7A", ol="#3A3C48")
    dome.rect(3.5, 0.9, 1.0, 1.2, "#3DE0F0")
    antenna = Spr(4, 8, 30, (0.5, 0), "A lattice antenna mast with a dish and blinking magenta lights.")
    antenna.line([(1.0, 0), (2.0, 6.5), (3.0, 0)], 0.12, "#9A9CAA")
    for k in range(6):
        y = k * 1.0
        antenna.line([(1.0 + y * 0.154, y), (3.0 - (y + 1) * 0.154, y + 1.0)], 0.06, "#7A7C8A")
        antenna.line([(3.0 - y * 0.154, y), (1.0 + (y + 1) * 0.154, y + 1.0)], 0.06, "#7A7C8A")
    antenna.ell(2.0, 6.9, 1.1, 0.55, "#B8BAC8", ol="#4A4C58", hl=HL(0.1, 0.4))
    antenna.line([(2.0, 6.9), (2.0, 7.6)], 0.06, "#9A9CAA")
    antenna.circ(2.0, 7.7, 0.3, "#F03DC850", soft=8)
    antenna.circ(2.0, 7.7, 0.12, "#F03DC8")
    antenna.circ(2.0, 4.0, 0.1, "#F03DC8")
    tower = Spr(3, 6, 30, (0.5, 0), "A slim neon-trimmed colony tower.")
    tower.rrect(0.8, 0, 1.4, 5.4, 0.5, "#6A6C7A", ol="#3A3C48", hl=VHL(0.1, 0.35, "#FFFFFF30"))
    for y in (1.0, 2.2, 3.4, 4.6):
        tower.rect(0.85, y, 1.3, 0.12, "#3DE0F0")
    tower.circ(1.5, 5.55, 0.25, "#F03DC8", ol="#7A1A6A")
    md, ma, mt = e.sprite("dome", dome), e.sprite("antenna", antenna), e.sprite("tower", tower)
    for x in (-15.0, -55.0, -97.0, -136.0, 18.0):
        e.put("Middle", md, x, -0.2, 1.0, 1)
    for x in (-25.0, -70.0, -112.0):
        e.put("Middle", ma, x, -0.2, 1.0, 0)
    for x in (-37.0, -83.0, -125.0, 6.0):
        e.put("Middle", mt, x, -0.2, 1.0, 0)
    crater = Spr(3.2, 0.9, 42, (0.5, 0), "A shallow crater rim.")
    crater.ell(1.6, 0.2, 1.5, 0.5, "#8A8C98", ol="#4A4C58", hl=HL(0.05, 0.3, "#FFFFFF30"))
    crater.ell(1.6, 0.28, 1.0, 0.26, "#5E6070", ol="#4A4C58", ow=1.5)
    rock = Spr(1.6, 1.0, 42, (0.5, 0), "A grey moon rock.")
    rock.poly([(0.1, 0), (0.3, 0.6), (0.8, 0.85), (1.3, 0.6), (1.5, 0)], "#8A8C98", ol="#4A4C58", hl=HL(0.05, 0.35, "#FFFFFF30"))
    beacon = Spr(1.0, 2.4, 42, (0.5, 0), "A small neon beacon on a stand.")
    beacon.rect(0.42, 0, 0.16, 1.8, "#9A9CAA", ol="#4A4C58")
    beacon.rect(0.2, 0, 0.6, 0.16, "#6A6C7A", ol="#3A3C48")
    beacon.circ(0.5, 2.0, 0.4, "#3DE0F048", soft=12)
    beacon.circ(0.5, 2.0, 0.17, "#3DE0F0", ol="#1A6A7A")
    e.scatter("Near", [e.sprite("crater", crater), e.sprite("moon_rock", rock), e.sprite("beacon", beacon)], 7, 2.5, -0.12, (0.9, 1.1), skip=((-1, -5),))
    e.barrier = e.sprite("start_gate", neon_pylon())
    e.finish_posts = arch_posts(e, "#6A6C7A", "#3A3C48", "#4A4C58", "#F03DC8", "Colony gate pylons with a magenta light bar.")
    g = Spr(3.2, 4.2, 40, (0.5, 0), "The finish gate: a cyan energy shutter in a steel frame.")
    g.rrect(0.15, 0.05, 2.9, 4.05, 0.15, "#3DE0F050", ol="#3A3C48", ow=4)
    for i in range(1, 7):
        g.line([(0.3, 0.05 + i * 0.55), (2.9, 0.05 + i * 0.55)], 0.06, "#3DE0F0C0")
    g.rect(0.15, 3.8, 2.9, 0.35, "#6A6C7A", ol="#3A3C48")
    g.rect(0.15, 0.05, 2.9, 0.3, "#6A6C7A", ol="#3A3C48")
    e.finish_gate = e.sprite("finish_gate", g)
    e.flag = e.sprite("flag", flag_sprite("#3DE0F0", "#9A9CAA", "#F03DC8"))
    return e


def neon_pylon():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start pylon: a steel column with cyan light strips.")
    s.rrect(0.3, 0, 0.6, 3.9, 0.2, "#6A6C7A", ol="#3A3C48", hl=VHL(0.12, 0.36, "#FFFFFF30"))
    for y in (0.8, 1.7, 2.6):
        s.rect(0.33, y, 0.54, 0.14, "#3DE0F0")
    s.circ(0.6, 3.9, 0.5, "#F03DC840", soft=14)
    s.circ(0.6, 3.9, 0.18, "#F03DC8", ol="#7A1A6A")
    return s


# ---- the round HUD's sprites --------------------------------------------------------------------

def hud_sprites():
    track = {"comment": "Progress bar track: a dark translucent rounded bar with a light rim and a soft shadow; nine-sliced.",
             "size": [96, 40], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
             "shapes": [{"type": "roundrect", "rect": [2, 5, 92, 34], "radius": 17, "fill": "#00000040", "softness": 4},
                        {"type": "roundrect", "rect": [2, 2, 92, 34], "radius": 17, "fill": "#1E1A26B8",
                         "outline": {"color": "#FFFFFFC0", "width": 3}}]}
    fill = {"comment": "Progress bar fill: white (tinted per era) with a soft highlight; nine-sliced.",
            "size": [64, 26], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
            "shapes": [{"type": "roundrect", "rect": [0, 0, 64, 26], "radius": 13, "fill": "#FFFFFF",
                        "outline": {"color": "#00000038", "width": 2},
                        "highlight": {"color": "#FFFFFF80", "top": 0.12, "bottom": 0.4, "inset": 4, "softness": 2}}]}
    pill = {"comment": "A dark translucent pill behind the start prompt; nine-sliced.",
            "size": [96, 72], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
            "shapes": [{"type": "roundrect", "rect": [4, 4, 88, 64], "radius": 32, "fill": "#14101C70", "softness": 3}]}
    finish = Spr(0.4, 0.4, 100, (0.5, 0.5), "A chequered finish flag icon for the end of the progress bar.")
    finish.rrect(0.07, 0.02, 0.04, 0.36, 0.02, "#F4F0E8", ol="#1E1A26", ow=1.5)
    finish.rect(0.11, 0.17, 0.26, 0.2, "#F4F0E8", ol="#1E1A26", ow=2)
    for i in range(4):
        for j in range(3):
            if (i + j) % 2 == 0:
                finish.rect(0.12 + i * 0.062, 0.18 + j * 0.06, 0.062, 0.06, "#1E1A26", soft=0.5)
    dump("sprites/eras/hud/track.json", track)
    dump("sprites/eras/hud/fill.json", fill)
    dump("sprites/eras/hud/pill.json", pill)
    dump_sprite("eras/hud/finish_icon", finish)


# ---- building a scene -------------------------------------------------------------------------

def build_scene(e, camera=CAMERA, preview=False):
    sc = Scene()
    sc.add("World Services", comps=[
        {"type": "ObjectPoolManager"},
        {"type": "AudioManager", "_soundPlayerPrefab": "world/sound_player"},
        {"type": "UIAudioManager"},
        {"type": "DamagePopupHandler", "popupPrefab": "ui/damage_number", "headshotPrefab": "ui/headshot_text",
         "firerateUpgrade": "upgrades/firerate"}])
    sc.add("Main Camera", pos=camera, tag="MainCamera",
           comps=[{"type": "Camera", "orthographicSize": 7, "backgroundColor": e.camera_bg}])

    # Backdrop: sky and decorations, then the three depth layers, each under its own root so a
    # later depth effect can move a whole layer at once.
    back = sc.add("Backdrop", pos=(0, 0))
    span = MAP_RIGHT - MAP_LEFT
    mid_x = (MAP_RIGHT + MAP_LEFT) / 2
    sc.add("Sky", back, (mid_x, 4.0), [sr("sky/" + e.key, "Background", 0)], scale=(span / 2, 1.0))
    sc.add("Sky Top", back, (mid_x, 12.0 + 10), [sr("white", "Background", 0, e.sky_top + "FF")], scale=(span, 20.02))
    for (sp, x, y, s, order) in e.sky_decor:
        sc.add("Sky Detail", back, (x, y), [sr(sp, "Background", order)], scale=(s, s))
    for layer in ("Far", "Middle", "Near"):
        root = sc.add(layer + " Layer", back, (0, 0))
        for (sp, x, y, s, order, flip) in sorted(e.layers[layer], key=lambda t: -t[1]):
            sc.add(sp.split("/")[-1].replace("_", " ").title(), root, (x, y), [sr(sp, layer, order, flip=flip)],
                   scale=None if s == 1.0 else (s, s))

    # Ground: the collider's top is y = 0 over the whole map.
    g = sc.add("Ground", pos=(0, 0), layer="Ground",
               comps=[{"type": "BoxCollider2D", "size": [span, 10], "offset": [mid_x, -5]}])
    sc.add("Ground Fill", g, (mid_x, -6.0), [sr("white", "Ground", -1, e.ground_fill)], scale=(span + 8, 8))
    x = MAP_RIGHT + 2
    while x > MAP_LEFT - 4:
        sc.add("Ground Tile", g, (x, 0), [sr("ground/" + e.key, "Ground")])
        x -= 4

    barrier = sc.add("Start Barrier", pos=(-2.5, 0), layer="Default",
                     comps=[sr(e.barrier, "Default", 0), {"type": "BoxCollider2D", "size": [1, 4], "offset": [0, 2]}])
    sc.add("Finish Posts", pos=(FINISH_X - 1.5, -0.2), comps=[sr(e.finish_posts, "Near", 21)])
    finish_gate = sc.add("Finish Barrier", pos=(FINISH_X - 1.5, 6.0), comps=[sr(e.finish_gate, "Near", 20)])
    trigger = sc.add("Finish Trigger", pos=(FINISH_X, 0), comps=[
        {"type": "BoxCollider2D", "size": [2, 20], "offset": [0, 5], "isTrigger": True},
        {"type": "BarrierTrigger", "barrier": {"ref": finish_gate}}])
    flag = sc.add("High Score Flag", pos=(0, 0), comps=[sr(e.flag, "Default", 1)])

    player = sc.raw({"template": "characters/player", "position": [START_X, 0.3]})
    for x in (-30.0, -60.0, -90.0):
        sc.raw({"template": "characters/enemy", "position": [x, 0.3],
                "overrides": [{"path": "", "component": "Character", "values": {"Skin": "skins/enemy_" + e.key}}]})

    gm_id = len(sc.objects) + 1
    # Filled in once the HUD ids are known.
    gm = {"type": "GameManager"}
    sc.add("Game Manager", comps=[gm])

    sc.add("Event System", comps=[{"type": "EventSystem"}])
    canvas = sc.add("Canvas", comps=[
        {"type": "RectTransform"},
        {"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "sortingOrder": 0},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 592],
         "screenMatchMode": "MatchWidthOrHeight", "matchWidthOrHeight": 0.5},
        {"type": "GraphicRaycaster"}])

    hud = preview is True
    game_canvas = sc.add("Game Canvas", canvas, comps=[rt(**STRETCH)], **({} if hud else {"active": False}))
    bar = sc.add("Progress Bar", game_canvas, comps=[rt((0.5, 1), pivot=(0.5, 1), size=(520, 34), pos=(-30, -20))])
    sc.add("Track", bar, comps=[rt(**STRETCH), {"type": "Image", "sprite": "eras/hud/track", "imageType": "Sliced",
                                                "border": [18, 18, 18, 18], "raycastTarget": False}])
    area = sc.add("Fill Area", bar, comps=[{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                                            "sizeDelta": [-10, -10], "anchoredPosition": [0, 0]}])
    fill = sc.add("Fill", area, comps=[{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0.5, 0.5],
                                        "sizeDelta": [0, 0], "anchoredPosition": [0, 0]},
                                       {"type": "Image", "sprite": "eras/hud/fill", "imageType": "Sliced", "border": [13, 13, 13, 13],
                                        "color": e.accent + "FF", "raycastTarget": False}])
    sc.add("Finish Icon", bar, comps=[rt((1, 0.5), pivot=(0.5, 0.5), size=(40, 40), pos=(-2, 14)),
                                      {"type": "Image", "sprite": "eras/hud/finish_icon", "raycastTarget": False}])
    slider = {"type": "Slider", "interactable": False, "transition": "None", "fillRect": {"ref": fill},
              "direction": "LeftToRight", "minValue": 0, "maxValue": 1, "wholeNumbers": False, "value": 0.38 if hud else 0}
    bar_obj = sc.objects[bar - 1]
    bar_obj["components"].append(slider)
    percent = sc.add("Percentage", game_canvas, comps=[rt((0.5, 1), pivot=(0, 1), size=(140, 40), pos=(250, -17))]
                     + label("38%" if hud else "0%", 32, align="MiddleLeft"))
    best = sc.add("New Best", game_canvas, comps=[rt((0.5, 1), pivot=(0.5, 1), size=(300, 36), pos=(-30, -60))]
                  + label("New best!", 26, "#FFC83DFF"), **({} if hud else {"active": False}))

    begin = sc.add("Begin Control", canvas, comps=[rt(**STRETCH), {"type": "Image", "color": "#00000000", "raycastTarget": True},
                                                   {"type": "Button", "transition": "None", "onClick": []}],
                   **({"active": False} if hud else {}))
    sc.add("Prompt Backing", begin, comps=[rt((0.5, 0), pivot=(0.5, 0.5), size=(420, 72), pos=(0, 98)),
                                           {"type": "Image", "sprite": "eras/hud/pill", "imageType": "Sliced",
                                            "border": [34, 34, 34, 34], "raycastTarget": False}])
    sc.add("Prompt", begin, comps=[rt((0.5, 0), pivot=(0.5, 0.5), size=(600, 60), pos=(0, 98))] + label("TAP TO START", 40))
    sc.add("Era Caption", begin, comps=[rt((0.5, 0), pivot=(0.5, 0.5), size=(600, 70), pos=(0, 196))]
           + label(e.year, 58, "#FFFFFFFF", outline=4))
    sc.add("Era Place", begin, comps=[rt((0.5, 0), pivot=(0.5, 0.5), size=(700, 36), pos=(0, 154))]
           + label(e.place.upper(), 24, "#FFFFFFE6", outline=3))
    sc.objects[begin - 1]["components"][2]["onClick"] = [
        {"target": {"ref": gm_id}, "component": "GameManager", "method": "Begin"},
        {"target": {"ref": begin}, "component": "GameObject", "method": "SetActive", "arg": False}]

    # The level-cleared panel (hidden until a win) and the round's pick of it.
    done = sc.add("Level Complete", canvas, comps=[rt(**STRETCH), {"type": "CanvasGroup", "alpha": 0,
                                                                   "interactable": False, "blocksRaycasts": False}])
    sc.add("Dim", done, comps=[rt(**STRETCH), {"type": "Image", "color": "#0B0A14A6", "raycastTarget": True}])
    sc.add("Card", done, comps=[rt((0.5, 0.5), size=(560, 300), pos=(0, 10)),
                                {"type": "Image", "sprite": "eras/hud/pill", "imageType": "Sliced",
                                 "border": [34, 34, 34, 34], "raycastTarget": False}])
    level_txt = sc.add("Level Number", done, comps=[rt((0.5, 0.5), size=(520, 70), pos=(0, 100))]
                       + label("LEVEL 1", 56, outline=4))
    sc.add("Cleared", done, comps=[rt((0.5, 0.5), size=(520, 60), pos=(0, 40))] + label("CLEARED!", 44, "#FFC83DFF"))
    cont = sc.add("Continue Button", done, comps=[rt((0.5, 0.5), size=(300, 76), pos=(0, -70)),
                                                  {"type": "Image", "sprite": "eras/hud/pill", "imageType": "Sliced",
                                                   "border": [34, 34, 34, 34], "color": e.accent + "FF"},
                                                  {"type": "Button", "interactable": False}])
    sc.add("Continue Label", cont, comps=[rt(**STRETCH)] + label("CONTINUE", 36))
    sc.objects[done - 1]["components"].append({
        "type": "LevelCompleteManager", "canvasGroup": {"ref": done}, "currentLevelNumberText": {"ref": level_txt},
        "continueButton": {"ref": cont}})
    sc.add("UI Manager", comps=[{"type": "UIManager", "levelCompleteManager": {"ref": done}}])

    gm.update({
        "ch": {"ref": player}, "playerFollow": {"ref": player, "path": "LowerTorso"},
        "incomeUpgrade": "upgrades/income", "highScoreFlag": {"ref": flag}, "groundMask": ["Ground"],
        "startZombs": [], "startBarrier": {"ref": barrier}, "highScoreTxt": {"ref": best},
        "gameCanvas": {"ref": game_canvas}, "percentageTxt": {"ref": percent}, "progressSlider": {"ref": bar},
        "finishPoint": {"ref": trigger},
        "upgrades": ["upgrades/firerate", "upgrades/gun", "upgrades/rockets", "upgrades/income"],
        "dieClip": "ui/die"})
    if not preview:
        sc.raw({"template": "ui/transition"})
    return {"objects": sc.objects}


def die_sound():
    return {
        "comment": "a soft falling tone for the player's death: two gliding sines and a hushed low body",
        "length": 0.7,
        "peak": 0.32,
        "voices": [
            {"wave": "sine", "frequency": 523.25, "frequencyEnd": 196.0, "glide": 0.55, "attack": 0.012, "decay": 0.5, "sustain": 0.0, "release": 0.12},
            {"wave": "triangle", "frequency": 261.6, "frequencyEnd": 98.0, "glide": 0.6, "gain": 0.35, "attack": 0.02, "decay": 0.55, "sustain": 0.0, "release": 0.12},
            {"wave": "sine", "frequency": 659.25, "frequencyEnd": 246.9, "glide": 0.5, "gain": 0.18, "start": 0.04, "attack": 0.02, "decay": 0.35, "sustain": 0.0, "release": 0.1},
            {"wave": "pink", "gain": 0.05, "attack": 0.01, "decay": 0.2, "sustain": 0.0, "release": 0.05, "filter": {"type": "lowpass", "cutoff": 900, "cutoffEnd": 250}}
        ]
    }


ERAS = [knight, cowboy, samurai, farm, arctic, soldier, dinopark, apocalypse, alien]


def main(argv):
    global ROOT
    preview = "--preview" in argv
    if "--out" in argv:
        ROOT = argv[argv.index("--out") + 1]
    hud_sprites()
    dump("audio/ui/die.json", die_sound())
    for make in ERAS:
        e = make()
        for name, spr in sorted(e.sprites.items()):
            dump_sprite(name, spr)
        dump("scenes/%s.json" % e.name, build_scene(e))
        if preview:
            dump("scenes/%sStart.json" % e.name, build_scene(e, CAMERA, "start"))
            for at in (8, 20, 40, 60, 80, 100, 118, 130):
                dump("scenes/%sAt%d.json" % (e.name, at), build_scene(e, (-at, 4.0), True))
    print("wrote", len(ERAS), "era scenes")


if __name__ == "__main__":
    main(sys.argv[1:])
