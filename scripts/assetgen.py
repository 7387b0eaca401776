"""Shared by the content generators: colour helpers, the one JSON layout every asset file uses, the
output folder with its list of generated files, and the walk that places things along a strip.

Every generator writes through an Output: it lays the file out, refuses a path another generator
owns, and on finish() records what it wrote in the folder's manifest (generated.txt) and removes
the files it wrote last time but no longer does. The manifest is how scripts/check_generated
tells generated assets from hand-authored ones.
"""
import argparse
import json
import os

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(REPO, "assets")
MANIFEST = "generated.txt"
MANIFEST_HEADER = ("# Written by the content generators; never edit by hand. Each line: a generated file under\n"
                   "# assets/ and the script that writes it. scripts/check_generated compares them with a fresh run.\n")


# ---- colours ("#RRGGBB", optionally "#RRGGBBAA") ---------------------------------------------------

def rgb(c):
    return [int(c[i:i + 2], 16) for i in (1, 3, 5)]


def hexc(r, g, b, a=None):
    s = "#%02X%02X%02X" % tuple(max(0, min(255, int(round(v)))) for v in (r, g, b))
    return s if a is None else s + "%02X" % max(0, min(255, int(round(a))))


def shade(c, k):
    """Scales a colour's channels by k, to the nearest step."""
    return hexc(*(v * k for v in rgb(c)))


def shade_down(c, k):
    """Scales a colour's channels by k, dropping the fraction: the rig's skins were tuned with it
    and would move a step on some channels under shade()."""
    return hexc(*(int(v * k) for v in rgb(c)))


def mix(a, b, t):
    ra, rb = rgb(a), rgb(b)
    return hexc(*(x + (y - x) * t for x, y in zip(ra, rb)))


def alpha(c, a):
    return c[:7] + "%02X" % int(round(a * 255))


# ---- components every generator writes ---------------------------------------------------------------

def sprite_renderer(sprite, layer, order=0, color=None, flip=False):
    c = {"type": "SpriteRenderer", "sprite": sprite, "sortingLayer": layer, "sortingOrder": order}
    if color:
        c["color"] = color
    if flip:
        c["flipX"] = True
    return c


# ---- placing along a strip ---------------------------------------------------------------------------

def along(start, stop, step, rng=None, jitter=0.0):
    """Positions from start towards stop (which is never reached), step apart; with rng each gap
    varies by up to jitter either way. The gap is drawn only when the next position is asked for,
    so whatever the caller draws for a position comes first in the stream. Positions accumulate
    (x -= gap), so a walk gives the same floats however it is split up."""
    if step <= 0 or jitter >= step:
        raise ValueError("along: the step must be positive and larger than the jitter")
    forward = stop > start
    x = start
    while (x < stop) if forward else (x > stop):
        yield x
        gap = step + rng.uniform(-jitter, jitter) if rng is not None else step
        if forward:
            x += gap
        else:
            x -= gap


# ---- writing ------------------------------------------------------------------------------------------

def json_text(data):
    return json.dumps(data, indent=1) + "\n"


def read_manifest(root):
    """{path: generator} from root/generated.txt; empty when there is none."""
    entries = {}
    try:
        with open(os.path.join(root, MANIFEST), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return entries
    for n, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        parts = line.split()
        if len(parts) != 2:
            raise SystemExit("%s:%d: expected '<file> <generator>', got %r" % (os.path.join(root, MANIFEST), n, line))
        entries[parts[0]] = parts[1]
    return entries


def write_manifest(root, entries):
    lines = ["%s %s\n" % (path, gen) for path, gen in sorted(entries.items())]
    with open(os.path.join(root, MANIFEST), "w", encoding="utf-8", newline="\n") as f:
        f.write(MANIFEST_HEADER + "".join(lines))


def arguments(doc):
    """The command line every generator takes; a generator may add its own options."""
    p = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", metavar="DIR", default=ASSETS,
                   help="write the same files under DIR instead of the repository's assets/")
    return p


class Output:
    """One generator's run into one folder."""

    def __init__(self, script, root):
        self.generator = os.path.relpath(os.path.abspath(script), REPO).replace(os.sep, "/")
        self.root = root
        self.files = {}                     # path under root -> text written
        self.listed = read_manifest(root)

    def dump(self, path, data):
        path = path.replace(os.sep, "/")
        if path != os.path.normpath(path).replace(os.sep, "/") or path.startswith(("/", "../")) or any(c.isspace() for c in path):
            raise ValueError("%s: %r is not a plain relative path" % (self.generator, path))
        if path == MANIFEST:
            raise ValueError("%s: %s is the manifest" % (self.generator, path))
        owner = self.listed.get(path, self.generator)
        if owner != self.generator:
            raise SystemExit("%s: %s is listed in %s as written by %s; two generators must not write one file "
                             "(if %s no longer writes it, run that first)" % (self.generator, path, MANIFEST, owner, owner))
        text = json_text(data)
        if self.files.get(path, text) != text:
            raise ValueError("%s: %s is written twice with different content" % (self.generator, path))
        self.files[path] = text
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)

    def finish(self):
        """Records this run in the manifest and removes what this generator wrote before but no longer
        does (only files the manifest lists as this generator's)."""
        entries = {p: g for p, g in self.listed.items() if g != self.generator}
        for path, gen in sorted(self.listed.items()):
            if gen == self.generator and path not in self.files:
                full = os.path.join(self.root, path)
                if os.path.exists(full):
                    os.remove(full)
                    print("%s: removed %s (no longer generated)" % (self.generator, path))
        for path in self.files:
            entries[path] = self.generator
        write_manifest(self.root, entries)
        return len(self.files)
