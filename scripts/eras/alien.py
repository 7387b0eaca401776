"""Alien: moon grey, black starry sky, neon cyan and magenta; craters, domes, antenna."""
import random

from eras.art import HL, VHL, Spr, arch_posts, flag_sprite, ground_tile, periodic, silhouette, sky_sprite, specks_for
from eras.layout import At, Era, Scatter, Tile, Wave

ERA = Era("Alien", "3333 AD", "ae-92 the moon",
          camera_bg="#0A0A14FF", accent="#3DE0F0", sky_top="#05060D", ground_fill="#55586AFF")
SEED = 99

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#05060D", "#231A44", "#6A3A9030"
REGOLITH, REGOLITH_EDGE, ROCK, ROCK_DEEP = "#A4A6B2", "#4A4C58", "#7C7E8C", "#55586A"
CRATER = "#6A6C7A"
STEEL, STEEL_LIGHT, STEEL_DARK = "#6A6C7A", "#9A9CAA", "#3A3C48"
MOON_ROCK = "#8A8C98"
CYAN, MAGENTA = "#3DE0F0", "#F03DC8"
FAR_WIDTH = 36
SKY_TILE = 30      # the star field repeats this far apart


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Black space over the moon, a faint violet glow at the horizon.")


def ground(rng):
    return ground_tile(REGOLITH, REGOLITH_EDGE, ROCK, ROCK_DEEP,
                       [(x, y, r, r * 0.45, CRATER, REGOLITH_EDGE) for (x, y, r) in ((0.6, 1.2, 0.25), (2.3, 0.6, 0.35), (3.4, 1.3, 0.18), (1.5, 0.3, 0.14))]
                       + specks_for(rng, ["#8E909C"], 4),
                       lip_h=0.24, style="flat", comment="Moon dust tile: a pale regolith lip over grey rock with small craters.")


def props(rng):
    p = {}
    stars = Spr(30, 12, 20, (0, 0), "A dense star field; tiles sideways.")
    srng = random.Random(3)
    for _ in range(110):
        r = srng.uniform(0.025, 0.075)
        stars.circ(srng.uniform(0, 30), srng.uniform(0.5, 12), r, srng.choice(["#FFFFFFD0", "#CDEBFFC0", "#FFD8F0B0"]), soft=1.2)
    p["stars"] = stars
    planet = Spr(4, 4, 30, (0.5, 0.5), "A blue planet hanging in the black sky.")
    planet.circ(2, 2, 1.78, "#3A7AD850", soft=12)
    planet.circ(2, 2, 1.4, "#3A7AD8", ol="#1A3A7A", hl=HL(0.1, 0.35, "#FFFFFF40", 6, 6))
    planet.ell(1.5, 2.4, 0.6, 0.3, "#5AB04A")
    planet.ell(2.6, 1.4, 0.5, 0.25, "#5AB04A")
    p["planet"] = planet
    W = FAR_WIDTH
    far = Spr(W, 6, 20, (0, 0), "Rounded grey moon hills; tiles sideways.")
    silhouette(far, W, 2.6, periodic(rng, W, [1, 2, 3, 5], 1.0), 60, "#3E4050")
    silhouette(far, W, 1.4, periodic(rng, W, [2, 4, 7], 0.5), 60, "#4E5062")
    p["far"] = far
    dome = Spr(8, 4.5, 30, (0.5, 0), "A glass habitat dome on a ring base, lit cyan from inside.")
    dome.ell(4, 0.5, 3.6, 3.6, "#3DE0F040", ol=CYAN, hl=HL(0.08, 0.3, "#FFFFFF50", 6, 6), ow=2.5)
    dome.rect(0.2, 0, 7.6, 0.9, "#8A8C9A", ol=STEEL_DARK)
    for x in (1.2, 3.0, 4.8, 6.6):
        dome.rect(x, 0.3, 0.4, 0.3, MAGENTA)
    dome.rect(3.2, 0.9, 1.6, 1.6, STEEL, ol=STEEL_DARK)
    dome.rect(3.5, 0.9, 1.0, 1.2, CYAN)
    p["dome"] = dome
    antenna = Spr(4, 8.2, 30, (0.5, 0), "A lattice antenna mast with a dish and blinking magenta lights.")
    antenna.line([(1.0, 0), (2.0, 6.5), (3.0, 0)], 0.12, STEEL_LIGHT)
    for k in range(6):
        y = k * 1.0
        antenna.line([(1.0 + y * 0.154, y), (3.0 - (y + 1) * 0.154, y + 1.0)], 0.06, "#7A7C8A")
        antenna.line([(3.0 - y * 0.154, y), (1.0 + (y + 1) * 0.154, y + 1.0)], 0.06, "#7A7C8A")
    antenna.ell(2.0, 6.9, 1.1, 0.55, "#B8BAC8", ol=REGOLITH_EDGE, hl=HL(0.1, 0.4))
    antenna.line([(2.0, 6.9), (2.0, 7.6)], 0.06, STEEL_LIGHT)
    antenna.circ(2.0, 7.7, 0.3, "#F03DC850", soft=8)
    antenna.circ(2.0, 7.7, 0.12, MAGENTA)
    antenna.circ(2.0, 4.0, 0.1, MAGENTA)
    p["antenna"] = antenna
    tower = Spr(3, 6, 30, (0.5, 0), "A slim neon-trimmed colony tower.")
    tower.rrect(0.8, 0, 1.4, 5.4, 0.5, STEEL, ol=STEEL_DARK, hl=VHL(0.1, 0.35, "#FFFFFF30"))
    for y in (1.0, 2.2, 3.4, 4.6):
        tower.rect(0.85, y, 1.3, 0.12, CYAN)
    tower.circ(1.5, 5.55, 0.25, MAGENTA, ol="#7A1A6A")
    p["tower"] = tower
    crater = Spr(3.2, 0.9, 42, (0.5, 0), "A shallow crater rim.")
    crater.ell(1.6, 0.2, 1.5, 0.5, MOON_ROCK, ol=REGOLITH_EDGE, hl=HL(0.05, 0.3, "#FFFFFF30"))
    crater.ell(1.6, 0.28, 1.0, 0.26, "#5E6070", ol=REGOLITH_EDGE, ow=1.5)
    p["crater"] = crater
    rock = Spr(1.6, 1.0, 42, (0.5, 0), "A grey moon rock.")
    rock.poly([(0.1, 0), (0.3, 0.6), (0.8, 0.85), (1.3, 0.6), (1.5, 0)], MOON_ROCK, ol=REGOLITH_EDGE, hl=HL(0.05, 0.35, "#FFFFFF30"))
    p["moon_rock"] = rock
    beacon = Spr(1.0, 2.6, 42, (0.5, 0), "A small neon beacon on a stand.")
    beacon.rect(0.42, 0, 0.16, 1.8, STEEL_LIGHT, ol=REGOLITH_EDGE)
    beacon.rect(0.2, 0, 0.6, 0.16, STEEL, ol=STEEL_DARK)
    beacon.circ(0.5, 2.0, 0.34, "#3DE0F048", soft=12)
    beacon.circ(0.5, 2.0, 0.17, CYAN, ol="#1A6A7A")
    p["beacon"] = beacon
    p["start_gate"] = neon_pylon()
    p["finish_posts"] = arch_posts(STEEL, STEEL_DARK, REGOLITH_EDGE, MAGENTA, "Colony gate pylons with a magenta light bar.")
    g = Spr(3.2, 4.2, 40, (0.5, 0), "The finish gate: a cyan energy shutter in a steel frame.")
    g.rrect(0.15, 0.05, 2.9, 4.05, 0.15, "#3DE0F050", ol=STEEL_DARK, ow=4)
    for i in range(1, 7):
        g.line([(0.3, 0.05 + i * 0.55), (2.9, 0.05 + i * 0.55)], 0.06, "#3DE0F0C0")
    g.rect(0.15, 3.8, 2.9, 0.35, STEEL, ol=STEEL_DARK)
    g.rect(0.15, 0.05, 2.9, 0.3, STEEL, ol=STEEL_DARK)
    p["finish_gate"] = g
    p["flag"] = flag_sprite(CYAN, STEEL_LIGHT, MAGENTA)
    return p


def neon_pylon():
    s = Spr(1.2, 4.6, 48, (0.5, 0), "A start pylon: a steel column with cyan light strips.")
    s.rrect(0.3, 0, 0.6, 3.9, 0.2, STEEL, ol=STEEL_DARK, hl=VHL(0.12, 0.36, "#FFFFFF30"))
    for y in (0.8, 1.7, 2.6):
        s.rect(0.33, y, 0.54, 0.14, CYAN)
    s.circ(0.6, 3.9, 0.42, "#F03DC840", soft=14)
    s.circ(0.6, 3.9, 0.18, MAGENTA, ol="#7A1A6A")
    return s


PLACES = [
    # The star field is pivoted at its left edge: each tile is set one tile left of its step.
    Tile("Sky", "stars", SKY_TILE, y=0.5, order=2, offset=-SKY_TILE),
    At("Sky", "planet", (-17.0,), y=9.0, order=3),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "dome", (-15.0, -55.0, -97.0, -136.0, 18.0), y=-0.2, order=1),
    At("Middle", "antenna", (-25.0, -70.0, -112.0), y=-0.2),
    At("Middle", "tower", (-37.0, -83.0, -125.0, 6.0), y=-0.2),
    Scatter("Near", ["crater", "moon_rock", "beacon"], 7, 2.5, y=-0.12, scale=(0.9, 1.1), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'alien_energy_rifle'
WAVES = [Wave(-20, 2, respawn=5.0), Wave(-26, 10, respawn=6.0), Wave(-24, 22, stop=70, interval=8.0),
         Wave(17, 20, respawn=7.0, mob="flyer"),
         Wave(19, 48, respawn=7.0, mob="flyer")]

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.25, "ChaseTarget": True, "KeepDistance": 9.0, "WalkDistance": 18.0,
         "AttackTarget": True, "MaxShootDistance": 24.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.45, "BurstDuration": 0.7, "BurstPause": 0.4, "HitChance": 0.12}
