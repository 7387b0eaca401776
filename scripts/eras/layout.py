"""The map every era shares and the records an era module fills in: what the era is, and what goes
where. The builder reads them; an era module holds data and drawing only.

Placements are kept in the order the era lists them: the era's placement stream (seeded by its
name) is drawn through them one after another, so reordering them changes the scene."""

MAP_RIGHT, MAP_LEFT = 30.0, -150.0
START_X, FINISH_X = 0.0, -120.0
CAMERA = (-8.0, 4.0)

# Layers a placement can go on: the sky (drawn behind everything, in the order placed) and the
# three depth layers (sorted right to left in the scene).
LAYERS = ("Sky", "Far", "Middle", "Near")


class Era:
    """An era's name, caption and the colours the scene itself uses (the sprites carry the rest)."""

    def __init__(self, name, year, place, camera_bg, accent, sky_top, ground_fill):
        self.name, self.year, self.place = name, year, place
        self.key = name.lower()
        self.camera_bg = camera_bg        # behind everything, "#RRGGBBAA"
        self.accent = accent              # progress fill and the continue button
        self.sky_top = sky_top            # the flat colour above the sky sprite
        self.ground_fill = ground_fill    # below the ground tiles, "#RRGGBBAA"


# A value given as a (low, high) pair is drawn from the era's placement stream for every
# placement; a plain value is used as it stands. A list of sprite names is a pick per placement.

class At:
    """One sprite at each of the given x positions."""

    def __init__(self, layer, sprite, xs, y=-0.15, scale=1.0, order=0, flip=0.0):
        self.layer, self.sprite, self.xs = layer, sprite, tuple(xs)
        self.y, self.scale, self.order, self.flip = y, scale, order, flip


class Tile:
    """A sprite repeated every `width` from the map's right edge until past its left edge; each
    copy placed `offset` from its step (a sprite pivoted at its left edge covers its step that way)."""

    def __init__(self, layer, sprite, width, y=-0.3, order=0, offset=0.0):
        self.layer, self.sprite, self.width = layer, sprite, width
        self.y, self.order, self.offset = y, order, offset


class Scatter:
    """Sprites strewn from the right edge leftwards about `step` apart (give or take `jitter`),
    leaving out the x ranges in `skip` (each (right, left)). Without `start` the first lands a
    random part of a step in from the edge. Each is mirrored with probability `flip`."""

    def __init__(self, layer, sprites, step, jitter, y=-0.15, scale=(1.0, 1.0), order=0, skip=(), start=None, flip=0.5):
        self.layer, self.sprites, self.step, self.jitter = layer, sprites, step, jitter
        self.y, self.scale, self.order, self.skip, self.start, self.flip = y, scale, order, tuple(skip), start, flip


def Clouds(sprites, step=22, ys=(8.0, 11.0), scale=(0.8, 1.2), order=4):
    """Clouds across the sky at random heights."""
    return Scatter("Sky", list(sprites), step, 6, y=ys, scale=scale, order=order, start=MAP_RIGHT - 4, flip=0.0)


# ---- the fight ---------------------------------------------------------------------------------

# Where the round manager's waiting enemies stand; they wake when the round starts.
START_ENEMIES = (-30.0, -60.0)


class Wave:
    """One spawner of the round's timeline. Its spawn point keeps `offset` from the player
    (negative: ahead, the way the player walks; positive: behind) on the ground, and it runs while
    start < round time <= stop. Without an interval it keeps one enemy up, the next coming
    `respawn` seconds after the last one fell (once the player is away from the corpse); with an
    interval it adds one every `interval` seconds. With a `mob` (one of MOBS) it sends the era's
    special mob of that kind instead of its gunmen."""

    def __init__(self, offset, start, stop=600.0, respawn=7.5, interval=None, mob=None):
        if stop <= start:
            raise ValueError("a wave that stops at %s before it starts at %s never runs" % (stop, start))
        if mob is not None and mob not in MOBS:
            raise ValueError("a wave of unknown mobs %r (known: %s)" % (mob, ", ".join(sorted(MOBS))))
        self.offset, self.start, self.stop = offset, start, stop
        self.respawn, self.interval, self.mob = respawn, interval, mob


# The special mobs a wave can send instead of the era's gunmen, each with the height above the
# ground its spawner hangs at: crawlers come on foot, droppers are let down on a rope from high
# above, flyers come in from the air.
MOBS = {"crawler": 0.3, "dropping_crawler": 8.0, "dropper": 8.5, "flyer": 5.0}
