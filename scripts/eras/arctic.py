"""Arctic: white, ice blue, deep navy sky; ice ridges, flags, sled."""
import math
import random

from eras.art import HL, VHL, Spr, arch_posts, drop_gate, flag_sprite, ground_tile, jagged, sky_sprite, specks_for, sun_sprite
from eras.layout import At, Era, Scatter, Tile, Wave

ERA = Era("Arctic", "1911 AD", "the south pole antarctica",
          camera_bg="#1C2E5AFF", accent="#3DB8E8", sky_top="#0E1A3C", ground_fill="#9CBBD6FF")
SEED = 55

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#0E1A3C", "#6A8DBC", "#B8D4F040"
SNOW, SNOW_EDGE, ICE, ICE_DEEP = "#F6FAFD", "#7C9CBC", "#C9DDEE", "#9CBBD6"
ICE_OUTLINE = "#6E8FB4"
DRIFT, DRIFT_EDGE = "#F2F8FC", "#8AA8C6"
BAMBOO, BAMBOO_DARK = "#C9A46A", "#6E5530"
POLE, POLE_DARK = "#8A5E36", "#4A3018"
RED, RED_DARK = "#D8453A", "#7A1E18"
FAR_WIDTH = 36
SKY_TILE = 30      # the stars and the aurora repeat this far apart


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Deep navy polar sky lightening to a cold blue at the horizon.")


def ground(rng):
    return ground_tile(SNOW, SNOW_EDGE, ICE, ICE_DEEP,
                       specks_for(rng, ["#B4CEE4", "#ADC8E0"], 7) + specks_for(rng, ["#E4F0FA"], 3, SNOW_EDGE),
                       lip_h=0.34, style="drift", comment="Snow tile: rounded white drifts over packed blue ice.")


def props(rng):
    p = {}
    stars = Spr(30, 9.2, 20, (0, 0), "Faint stars; tiles sideways.")
    srng = random.Random(5)
    for _ in range(50):
        stars.circ(srng.uniform(0, 30), srng.uniform(2.5, 9), srng.uniform(0.03, 0.07), "#FFFFFFB0", soft=1.2)
    p["stars"] = stars
    aurora = Spr(30, 4, 10, (0, 0), "A soft aurora ribbon; tiles sideways.")
    pts = [(30 * i / 24, 2.0 + 0.8 * math.sin(2 * math.pi * i / 12)) for i in range(25)]
    aurora.line(pts, 0.9, "#5CF2B055", soft=6)
    aurora.line([(x, y + 0.5) for x, y in pts], 0.5, "#7CE0F040", soft=5)
    p["aurora"] = aurora
    p["moon"] = sun_sprite("#F4F6FA", "#C8DAF0", 0.9)
    W = FAR_WIDTH
    far = Spr(W, 7, 20, (0, 0), "Distant ice ridges; tiles sideways.")
    pts = jagged(rng, W, 14, 2.2, 5.2)
    far.poly([(0, 0)] + pts + [(W, 0)], "#5E7FAE")
    pts = jagged(rng, W, 18, 1.2, 2.8)
    far.poly([(0, 0)] + pts + [(W, 0)], "#7E9CC4")
    p["far"] = far
    berg = Spr(10, 5.5, 30, (0.5, 0), "A faceted ice ridge: white tops, blue shaded faces.")
    berg.poly([(0.2, 0), (1.8, 3.2), (3.0, 4.0), (4.4, 5.2), (5.6, 4.3), (7.2, 4.6), (8.4, 2.8), (9.8, 0)], "#E6F1FA", ol=ICE_OUTLINE, hl=HL(0.02, 0.2, "#FFFFFF50"))
    berg.poly([(4.4, 5.0), (5.0, 2.2), (4.2, 0), (6.6, 0), (5.6, 4.2)], "#B9D3EA")
    berg.poly([(7.2, 4.4), (7.6, 2.2), (8.0, 0), (9.6, 0), (8.4, 2.8)], "#A9C6E2")
    berg.poly([(1.8, 3.0), (2.4, 1.4), (2.0, 0), (0.3, 0)], "#C8DCEE")
    p["ice_ridge"] = berg
    ridge = Spr(7, 3.2, 30, (0.5, 0), "A low ice ridge.")
    ridge.poly([(0.2, 0), (1.4, 2.0), (2.6, 2.6), (3.6, 3.0), (4.8, 2.2), (6.8, 0)], "#DCEBF7", ol=ICE_OUTLINE, hl=HL(0.04, 0.25, "#FFFFFF50"))
    ridge.poly([(3.6, 2.9), (4.0, 1.0), (3.4, 0), (5.6, 0), (4.8, 2.2)], "#B0CBE5")
    p["ice_low"] = ridge
    flag = Spr(1.6, 3.2, 42, (0.5, 0), "An expedition flag on a bamboo pole, stuck in the snow.")
    flag.rrect(0.28, 0, 0.1, 3.1, 0.04, BAMBOO, ol=BAMBOO_DARK)
    flag.poly([(0.38, 3.0), (1.5, 2.75), (1.45, 2.25), (0.38, 2.2)], RED, ol=RED_DARK, hl=HL(0.05, 0.35, "#FFFFFF38"))
    flag.ell(0.33, 0.05, 0.3, 0.1, DRIFT, ol="#9CB6CE")
    p["flag_pole"] = flag
    sled = Spr(3.6, 1.8, 42, (0.5, 0), "A wooden sled loaded with crates under a tarp.")
    sled.line([(0.15, 0.35), (0.3, 0.12), (3.3, 0.12)], 0.1, "#6E4A2A")
    for x in (0.6, 1.6, 2.6, 3.1):
        sled.rect(x, 0.12, 0.1, 0.4, POLE)
    sled.rect(0.4, 0.5, 2.9, 0.16, "#9A6B3F", ol="#5A3B20")
    sled.rrect(0.6, 0.66, 1.2, 0.8, 0.08, "#B8864E", ol="#5A3B20")
    sled.rrect(1.8, 0.66, 1.3, 1.0, 0.2, "#6E8A5A", ol="#364A2A", hl=HL(0.08, 0.3))
    p["sled"] = sled
    cairn = Spr(1.6, 1.6, 42, (0.5, 0), "A snow mound with a marker stick.")
    cairn.ell(0.8, 0.25, 0.75, 0.55, DRIFT, ol=DRIFT_EDGE, hl=HL(0.1, 0.4, "#FFFFFF60"))
    cairn.rect(0.74, 0.6, 0.1, 0.9, "#6E4A2A")
    p["snow_mound"] = cairn
    tent = Spr(3.0, 2.4, 42, (0.5, 0), "A canvas pyramid tent.")
    tent.poly([(0.2, 0), (1.5, 2.2), (2.8, 0)], "#D9C9A4", ol="#7A6A48", hl=VHL(0.55, 0.85, "#FFFFFF30"))
    tent.poly([(1.2, 0), (1.5, 1.0), (1.8, 0)], "#5A4A32")
    tent.line([(1.5, 2.2), (1.5, 2.38)], 0.06, "#6E4A2A")
    p["tent"] = tent
    p["start_gate"] = ice_pillar()
    p["finish_posts"] = arch_posts(BAMBOO, BAMBOO_DARK, POLE, RED, "Bamboo posts with a red cloth at the finish.")
    p["finish_gate"] = drop_gate("#E4EFF8", ICE_OUTLINE, RED, "The finish gate: an ice-white panel with red bands.")
    p["flag"] = flag_sprite(RED, BAMBOO, "#F4F6FA")
    return p


def ice_pillar():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start marker: a wooden pole in a snow cairn, a red flag on top.")
    s.rrect(0.5, 0, 0.2, 4.0, 0.06, POLE, ol=POLE_DARK)
    s.poly([(0.7, 3.95), (1.18, 3.7), (0.7, 3.4)], RED, ol=RED_DARK)
    s.ell(0.6, 0.35, 0.6, 0.5, DRIFT, ol=DRIFT_EDGE, hl=HL(0.1, 0.4, "#FFFFFF60"))
    s.rect(0.5, 2.0, 0.2, 0.3, RED)
    return s


PLACES = [
    # The sky tiles are pivoted at their left edge: each is set one tile left of its step.
    Tile("Sky", "stars", SKY_TILE, y=3.0, order=2, offset=-SKY_TILE),
    Tile("Sky", "aurora", SKY_TILE, y=7.0, order=3, offset=-SKY_TILE),
    At("Sky", "moon", (-19.0,), y=9.6, order=4),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "ice_ridge", (-14.0, -52.0, -86.0, -124.0, 20.0), y=-0.2, scale=(0.9, 1.15)),
    Scatter("Middle", "ice_low", 17, 5, y=-0.2, scale=(0.9, 1.2), order=1, skip=((-10, -18),)),
    Scatter("Near", ["flag_pole", "sled", "snow_mound", "tent"], 8, 3, y=-0.12, scale=(0.9, 1.1), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'arctic_scoped_rifle'
WAVES = [Wave(-20, 3, respawn=6.0), Wave(-26, 18, respawn=7.5), Wave(-24, 35, stop=70, interval=11.0),
         Wave(16, 44, stop=90, respawn=9.0)]

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.325, "ChaseTarget": True, "KeepDistance": 10.5, "WalkDistance": 20.0,
         "AttackTarget": True, "MaxShootDistance": 20.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.725, "BurstDuration": 0.525, "BurstPause": 0.65, "HitChance": 0.32}
