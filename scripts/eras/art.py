"""Drawing for the era art: sprites in world units, skylines that tile, and the pieces several eras
share (sky, clouds, sun, flag, ground tile, gate posts). Each era's own props live in its module."""
import math
import random

from assetgen import alpha, shade

SCREEN_PPU = 592 / 14.0    # screen pixels per world unit at the era camera's size


class Spr:
    """A sprite drawn in world units: origin at the bottom-left, y up (the file format's pixels
    run from the top-left, y down).

    Everything is drawn within the sprite's bounds: json() refuses a shape the image would cut off.
    Only three cuts are meant: a sprite that tiles sideways may run over its left and right edges
    (the next tile carries on), a hard shape standing on the ground (pivot at its bottom) may sink
    below its bottom edge, and a hard shape may graze an edge by a pixel. Otherwise a soft shape (a
    glow) is never cut: its fade must reach nothing before the edge, or the image shows a box."""

    SLACK = 1.5      # px a hard shape may graze an edge by
    SOFT = 2.0       # softness (px) from which a shape counts as a glow

    def __init__(self, w, h, ppu, pivot=(0.5, 0.0), comment=None, tiles=None):
        self.ppu = ppu
        self.tiles = tiles if tiles is not None else bool(comment and "tiles sideways" in comment)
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

    def overflow(self, shape):
        """How far (px) a shape's painted extent reaches past each edge: left, right, top, bottom."""
        soft = shape.get("softness", 1.0) / 2.0   # a soft edge fades out half its softness outside
        if "center" in shape:
            (cx, cy), r = shape["center"], shape["radius"]
            box = [cx - r, cy - r, cx + r, cy + r]
        elif "rect" in shape:
            x, y, w, h = shape["rect"]
            box = [x, y, x + w, y + h]
        else:
            xs, ys = [q[0] for q in shape["points"]], [q[1] for q in shape["points"]]
            e = shape.get("width", 0.0) / 2.0
            box = [min(xs) - e, min(ys) - e, max(xs) + e, max(ys) + e]
        return (soft - box[0], box[2] + soft - self.W, soft - box[1], box[3] + soft - self.H)

    def check(self):
        for i, shape in enumerate(self.shapes):
            if shape.get("fill") == "none" and "outline" not in shape:
                continue   # a highlight band alone paints only inside the others
            left, right, top, bottom = self.overflow(shape)
            across = [] if self.tiles else [left, right]
            if shape.get("softness", 1.0) >= self.SOFT:
                cut = max([top, bottom] + across) > 0.0
            else:
                cut = max([top] + across + ([] if self.pivot[1] == 0.0 else [bottom])) > self.SLACK
            if cut:
                raise ValueError("sprite %r: shape %d (%s) reaches past the image's edges by %s px (left, right, top, "
                                 "bottom)" % (self.comment, i, shape["type"], tuple(round(v, 1) for v in (left, right, top, bottom))))

    def json(self):
        self.check()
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


# ---- pieces several eras share ----------------------------------------------------------------

def sky_sprite(top, bottom, haze="#FFFFFF30", comment=""):
    """2 x 16 units, centred: stretched sideways, it covers y -4..12 when placed at y = 4."""
    s = Spr(2, 16, 32, (0.5, 0.5), comment)
    s.rect(0, 0, 2, 16, None, grad=(top, bottom), soft=0)
    s.shapes.append({"type": "rect", "softness": 0, "fill": "none",
                     "highlight": {"color": haze, "top": 0.68, "bottom": 0.86, "softness": 60}})
    return s


def cloud_sprite(fill, under, w=6.0, h=2.2, seed=1, ppu=24):
    """Puffs on a level base. The shade is the same silhouette a little lower, so it shows only
    along the underside: no edge of it between the puffs. The image is as tall as the puffs need."""
    rng = random.Random(seed)
    n, lift = 4, 0.15
    puffs = []
    for i in range(n):
        cx = 0.9 + (w - 1.8) * i / (n - 1)
        r = (0.55 + 0.5 * math.sin(math.pi * i / (n - 1))) * min(1.0, h / 2.2) + rng.uniform(-0.08, 0.12)
        puffs.append((cx, r))
    top = max(0.35 + lift + 2 * r for _, r in puffs) + 2.0 / ppu
    s = Spr(w, max(h, top), ppu, (0.5, 0.0), "A flat cloud: overlapping puffs on a level base, shaded underneath.")
    for colour, y in ((under, 0.05), (fill, 0.05 + lift)):
        s.rrect(0.3, y, w - 0.6, 0.9, 0.45, colour)
        for cx, r in puffs:
            s.circ(cx, y + 0.3 + r, r, colour)
    return s


def sun_sprite(core, glow, r=1.3, ppu=24, ring=None):
    # Wide enough for the outer glow to fade out completely before the image's edge.
    d = r * 5.2
    s = Spr(d, d, ppu, (0.5, 0.5), "A soft-glowing disc.")
    s.circ(d / 2, d / 2, r * 1.9, alpha(glow, 0.22), soft=r * ppu * 1.2)
    s.circ(d / 2, d / 2, r * 1.3, alpha(glow, 0.35), soft=r * ppu * 0.5)
    s.circ(d / 2, d / 2, r, core, soft=1.5)
    if ring:
        s.circ(d / 2, d / 2, r, "none", ol=ring, ow=2)
    return s


def flag_sprite(cloth, pole="#5B4A3A", tip="#E2C25A", comment="The best-distance flag: a pennant on a pole, the pivot at the pole's foot."):
    m = 0.1   # room left of the pole for its shadow
    s = Spr(1.3 + m, 2.0, 64, (round((0.156 + m) / (1.3 + m), 4), 0.0), comment)
    s.rrect(m + 0.1, 0.0, 0.09, 1.9, 0.04, pole, ol=shade(pole, 0.6))
    s.circ(m + 0.145, 1.9, 0.075, tip, ol=shade(tip, 0.6))
    s.poly([(m + 0.2, 1.82), (m + 1.22, 1.56), (m + 0.2, 1.28)], cloth, ol=shade(cloth, 0.6),
           hl={"color": "#FFFFFF38", "top": 0.05, "bottom": 0.35, "inset": 2, "softness": 2})
    s.ell(m + 0.145, 0.08, 0.2, 0.05, "#00000040", soft=3)
    return s


def ground_tile(lip, lip_edge, body_top, body_bottom, specks, lip_h=0.3, style="scallop", comment=""):
    """4 x 2 units; the pivot is the middle of the top edge, so tiles 4 apart at y = 0 make the floor."""
    s = Spr(4, 2, 64, (0.5, 1.0), comment, tiles=True)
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


def chequer_pennants(s):
    """Chequered finish pennants on both post tops, each flying inwards over the gate."""
    for x, way in ((0.4, 1), (4.4, -1)):
        s.rect(x - 0.04, 10.8, 0.08, 0.8, "#3A3A3A")
        x0 = x + 0.04 if way > 0 else x - 0.6
        s.rect(x0, 11.0, 0.56, 0.5, "#F4F0E8", ol="#1E1A26", ow=1.5)
        for i in range(4):
            for j in range(3):
                if (i + j) % 2 == 0:
                    s.rect(x0 + 0.02 + i * 0.13, 11.02 + j * 0.155, 0.13, 0.155, "#1E1A26", soft=0.5)


def arch_posts(post, dark, beam, accent, comment, sign=None):
    s = Spr(4.8, 11.6, 32, (0.5, 0), comment)
    for x in (0.1, 4.1):
        s.rrect(x, 0, 0.6, 10.4, 0.12, post, ol=dark, hl=VHL(0.1, 0.35))
    s.rrect(-0.0, 10.2, 4.8, 0.55, 0.12, beam, ol=shade(beam, 0.55))
    s.rect(0.1, 5.0, 0.6, 0.4, accent, ol=shade(accent, 0.55))
    s.rect(4.1, 5.0, 0.6, 0.4, accent, ol=shade(accent, 0.55))
    if sign:
        s.rrect(1.0, 9.6, 2.8, 0.55, 0.12, sign, ol=shade(sign, 0.55))
    chequer_pennants(s)
    return s


def drop_gate(panel, dark, trim, comment, slats=5, stripes=None):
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
            band = clip_x([(x, 2.2), (x + 0.3, 2.2), (x + 0.6, 2.8), (x + 0.3, 2.8)], 0.15, 3.05)
            if len(band) >= 3:
                g.poly(band, stripes)
    return g


def clip_x(pts, lo, hi):
    """A convex polygon cut to lo <= x <= hi."""
    for keep, edge in ((lambda p: p[0] >= lo, lo), (lambda p: p[0] <= hi, hi)):
        out = []
        for a, b in zip(pts, pts[1:] + pts[:1]):
            if keep(a):
                out.append(a)
            if keep(a) != keep(b):
                t = (edge - a[0]) / (b[0] - a[0])
                out.append((edge, a[1] + (b[1] - a[1]) * t))
        pts = out
        if not pts:
            break
    return pts


def hitch_post(wood, dark, band):
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start post: a squared timber with a cap and a coloured band.")
    s.rrect(0.25, 0, 0.7, 3.8, 0.1, wood, ol=dark, hl=VHL(0.12, 0.36))
    s.rrect(0.1, 3.7, 1.0, 0.35, 0.08, shade(wood, 0.85), ol=dark)
    s.rect(0.25, 2.3, 0.7, 0.35, band, ol=shade(band, 0.55))
    s.rect(0.25, 1.0, 0.7, 0.2, shade(wood, 0.7))
    return s
