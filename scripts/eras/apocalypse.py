"""Apocalypse: rust, ash grey, toxic green glow; ruined skyline, wrecked cars."""
import random

from eras.art import HL, VHL, Spr, arch_posts, cloud_sprite, drop_gate, flag_sprite, ground_tile, sky_sprite, specks_for, sun_sprite
from eras.layout import At, Clouds, Era, Scatter, Tile, Wave

ERA = Era("Apocalypse", "2082 AD", "new york usa",
          camera_bg="#4A4C40FF", accent="#7CE04A", sky_top="#2E2E2C", ground_fill="#34322EFF")
SEED = 88

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#2E2E2C", "#8E9A5E", "#C8F07A30"
ASPHALT_LIP, ASPHALT_EDGE, ASPHALT, ASPHALT_DEEP = "#6E6A62", "#2A2824", "#4A4640", "#34322E"
TOXIC, TOXIC_DARK = "#7CE04A", "#2E5A1A"
RUST, RUST_DARK = "#7A4A32", "#3A2016"
ASH, ASH_DARK = "#6A6660", "#2E2C28"
SCRAP = "#5A5852"
HAZARD = "#E8D24A"
FAR_WIDTH = 36


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Ash-dark sky with a sickly green glow at the horizon.")


def ground(rng):
    return ground_tile(ASPHALT_LIP, ASPHALT_EDGE, ASPHALT, ASPHALT_DEEP,
                       specks_for(rng, ["#3E3A34", "#423E38"], 6) + [(1.3, 1.2, 0.3, 0.07, TOXIC, TOXIC_DARK)] + specks_for(rng, ["#8A5A3A"], 3, "#3A2416"),
                       lip_h=0.22, style="flat", comment="Cracked asphalt tile with rust flakes and a toxic puddle or two.")


def props(rng):
    p = {}
    p["sun"] = sun_sprite("#D8E8A0", "#A8C860", 1.1)
    p["cloud"] = cloud_sprite("#4E4E48", "#3A3A36", 10, 1.6, 9)
    W = FAR_WIDTH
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
    p["far"] = far
    bld = Spr(6, 8, 30, (0.5, 0), "A rusted, gutted high-rise with glowing green windows.")
    bld.poly([(0.3, 0), (0.3, 7.2), (1.6, 7.6), (2.4, 6.5), (3.6, 7.3), (4.3, 5.6), (5.7, 6.0), (5.7, 0)], RUST, ol=RUST_DARK, hl=VHL(0.05, 0.2, "#FFFFFF18"))
    for row in range(6):
        for col in range(4):
            x = 0.8 + col * 1.2
            y = 0.7 + row * 1.05
            if y < 5.4 or x < 3.0:
                lit = (row * 4 + col) % 5 == 2
                bld.rect(x, y, 0.7, 0.65, "#B8F070" if lit else "#2A221E", ol=RUST_DARK, ow=1.5)
    bld.line([(5.7, 5.2), (4.6, 3.4), (5.0, 2.0)], 0.08, RUST_DARK)
    p["ruin_tower"] = bld
    bld2 = Spr(5, 5.5, 30, (0.5, 0), "A collapsed ash-grey block with rebar sticking out.")
    bld2.poly([(0.2, 0), (0.2, 4.2), (1.4, 5.0), (2.0, 3.8), (3.4, 4.4), (4.8, 2.2), (4.8, 0)], ASH, ol=ASH_DARK, hl=HL(0.05, 0.2, "#FFFFFF18"))
    for (x, y) in ((0.7, 2.6), (2.2, 2.6), (0.7, 0.8), (2.2, 0.8), (3.6, 0.8)):
        bld2.rect(x, y, 0.9, 0.9, "#2A2826", ol=ASH_DARK, ow=1.5)
    for (x, y) in ((1.4, 5.0), (1.7, 4.7), (3.4, 4.4)):
        bld2.line([(x, y), (x + 0.2, y + 0.5)], 0.05, "#8A5A3A")
    p["ruin_block"] = bld2
    car = Spr(4.2, 1.8, 42, (0.5, 0), "A burnt-out rusty car on flat tyres.")
    car.poly([(0.1, 0.3), (0.2, 0.9), (1.1, 1.05), (1.6, 1.6), (2.9, 1.6), (3.4, 1.0), (4.1, 0.85), (4.1, 0.3)], "#8A5236", ol="#3E2216", hl=HL(0.05, 0.25, "#FFFFFF20"))
    car.poly([(1.75, 1.05), (1.9, 1.45), (2.45, 1.45), (2.45, 1.05)], "#2A2420")
    car.poly([(2.6, 1.05), (2.6, 1.45), (2.85, 1.45), (3.1, 1.05)], "#2A2420")
    for x in (0.95, 3.25):
        car.ell(x, 0.3, 0.42, 0.3, "#2A2826", ol="#121110")
        car.circ(x, 0.32, 0.14, ASH)
    car.ell(2.0, 0.7, 0.5, 0.14, "#5A3020")
    p["wrecked_car"] = car
    barrel = Spr(1.0, 1.85, 42, (0.5, 0), "A leaking toxic barrel.")
    barrel.rrect(0.12, 0, 0.76, 1.2, 0.08, "#C8A030", ol="#5E4A10", hl=VHL(0.15, 0.4))
    barrel.rect(0.12, 0.35, 0.76, 0.08, "#5E4A10")
    barrel.rect(0.12, 0.8, 0.76, 0.08, "#5E4A10")
    barrel.circ(0.5, 0.6, 0.15, "#2E2A20")
    barrel.ell(0.5, 1.22, 0.36, 0.1, TOXIC, ol=TOXIC_DARK, ow=1.5)
    barrel.circ(0.5, 1.3, 0.35, "#7CE04A30", soft=10)
    p["toxic_barrel"] = barrel
    debris = Spr(2.4, 1.0, 42, (0.5, 0), "A heap of concrete rubble.")
    debris.poly([(0.1, 0), (0.5, 0.6), (1.0, 0.8), (1.5, 0.55), (2.3, 0)], ASH, ol=ASH_DARK, hl=HL(0.05, 0.3, "#FFFFFF20"))
    debris.line([(0.9, 0.6), (1.3, 0.95)], 0.05, "#8A5A3A")
    p["rubble"] = debris
    p["start_gate"] = hazard_post()
    p["finish_posts"] = arch_posts(SCRAP, ASPHALT_EDGE, RUST, TOXIC, "Scrap-steel posts with a glowing strip at the finish.")
    p["finish_gate"] = drop_gate("#7A5A44", RUST_DARK, ASPHALT, "The finish gate: welded scrap plates with hazard stripes.", 3, HAZARD)
    p["flag"] = flag_sprite(TOXIC, SCRAP, "#C8A030")
    return p


def hazard_post():
    s = Spr(1.2, 4.6, 48, (0.5, 0), "A start post: a scrap steel beam with hazard stripes and a green lamp.")
    s.rect(0.3, 0, 0.6, 3.8, SCRAP, ol=ASPHALT_EDGE, hl=VHL(0.12, 0.36, "#FFFFFF20"))
    for i in range(4):
        s.poly([(0.3, 1.0 + i * 0.3), (0.9, 1.3 + i * 0.3), (0.9, 1.45 + i * 0.3), (0.3, 1.15 + i * 0.3)], HAZARD)
    s.circ(0.6, 3.95, 0.42, "#7CE04A38", soft=14)
    s.circ(0.6, 3.95, 0.2, "#B8F070", ol=TOXIC_DARK)
    return s


PLACES = [
    At("Sky", "sun", (-12.0,), y=8.7, order=3),
    Clouds(["cloud"], step=18, ys=(9.0, 11.5)),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "ruin_tower", (-15.0, -45.0, -80.0, -118.0, 16.0), y=-0.2, scale=(0.9, 1.15), flip=0.5),
    At("Middle", "ruin_block", (-27.0, -62.0, -98.0, -138.0, -2.0), y=-0.2, scale=(0.9, 1.1), order=1, flip=0.5),
    Scatter("Near", ["wrecked_car", "toxic_barrel", "rubble"], 7.5, 3, y=-0.12, scale=(0.9, 1.1), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'apocalypse_assault_rifle'
WAVES = [Wave(-20, 2, respawn=5.5), Wave(-26, 12, respawn=6.5), Wave(-24, 25, stop=75, interval=8.0),
         Wave(17, 18, respawn=7.5, mob="crawler"),
         Wave(-17, 46, respawn=9.0, mob="dropping_crawler")]

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.269, "ChaseTarget": True, "KeepDistance": 9.38, "WalkDistance": 18.5,
         "AttackTarget": True, "MaxShootDistance": 23.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.519, "BurstDuration": 0.656, "BurstPause": 0.463, "HitChance": 0.085}
