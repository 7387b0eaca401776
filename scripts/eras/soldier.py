"""Soldier: olive, brick, smoke grey; ruined walls, sandbags, barbed wire."""
import random

from eras.art import HL, Spr, arch_posts, cloud_sprite, drop_gate, flag_sprite, ground_tile, periodic, silhouette, sky_sprite, specks_for
from eras.layout import At, Clouds, Era, Scatter, Tile, Wave

ERA = Era("Soldier", "1941 AD", "berlin germany",
          camera_bg="#9A9A98FF", accent="#8C9A4A", sky_top="#6E7278", ground_fill="#4E4336FF")
SEED = 66

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#6E7278", "#CFC6B4", "#E8DCC040"
OLIVE_LIP, OLIVE_EDGE, MUD, MUD_DEEP = "#7E7A50", "#3C3A24", "#6A5A46", "#4E4336"
BRICK, BRICK_DARK = "#A2533C", "#5A2A1C"
STUCCO, STUCCO_DARK = "#9A968C", "#4E4A44"
STEEL, GUNMETAL = "#4E5052", "#4A4A48"
OLIVE = "#8C9A4A"
FAR_WIDTH = 36


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Smoke-grey war sky, a dusty beige low down.")


def ground(rng):
    return ground_tile(OLIVE_LIP, OLIVE_EDGE, MUD, MUD_DEEP,
                       specks_for(rng, ["#5A4C3C", "#604F3E"], 6) + specks_for(rng, ["#8A6A5A", "#7E7A70"], 5, "#3E342A"),
                       lip_h=0.22, style="flat", comment="Churned mud tile: a trodden olive lip with brick rubble.")


def props(rng):
    p = {}
    smoke = Spr(4, 8.4, 14, (0.5, 0), "A rising smoke column.")
    for i, (x, y, r) in enumerate(((2.0, 0.9, 0.6), (2.2, 2.0, 0.9), (1.8, 3.4, 1.1), (2.3, 5.0, 1.3), (1.9, 6.6, 1.2))):
        smoke.circ(x, y, r, "#5A5C60%02X" % (150 - i * 20), soft=8)
    p["smoke"] = smoke
    p["cloud"] = cloud_sprite("#A4A4A4", "#8A8A8C", 9, 1.8, 7)
    W = FAR_WIDTH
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
    p["far"] = far
    ruin = Spr(9, 6.5, 30, (0.5, 0), "A bombed-out brick wall with empty windows and a jagged top.")
    ruin.poly([(0.3, 0), (0.3, 5.2), (1.2, 5.6), (1.8, 4.6), (2.6, 6.1), (3.4, 4.9), (4.2, 5.3), (5.0, 3.6), (6.2, 3.9), (6.8, 2.6), (7.6, 3.1), (8.7, 1.4), (8.7, 0)],
              BRICK, ol=BRICK_DARK, hl=HL(0.05, 0.2, "#FFFFFF1C"))
    for row in range(10):
        y = 0.45 + row * 0.5
        for i in range(9):
            x = 0.5 + (0.5 if row % 2 else 0) + i * 0.95
            if x < 8.0 and y < 5.0 - max(0, x - 4.5) * 0.8:
                ruin.line([(x, y), (x + 0.55, y)], 0.04, "#8A4230")
    for wx, wy in ((1.2, 2.8), (3.1, 2.8), (1.2, 0.7), (5.2, 0.7)):
        ruin.rect(wx, wy, 1.0, 1.4, "#2E2622", ol=BRICK_DARK)
        ruin.rect(wx - 0.1, wy - 0.12, 1.2, 0.14, "#C9B8A0")
    ruin.ell(7.2, 0.3, 1.4, 0.45, "#7E6A5A", ol="#3E342A")
    ruin.ell(6.4, 0.25, 0.8, 0.3, BRICK, ol=BRICK_DARK)
    p["ruined_wall"] = ruin
    house = Spr(7, 7.5, 30, (0.5, 0), "A grey stucco tenement shell, its roof gone.")
    house.poly([(0.3, 0), (0.3, 6.4), (2.0, 7.2), (3.0, 6.0), (4.4, 6.8), (5.2, 5.2), (6.7, 5.6), (6.7, 0)], STUCCO, ol=STUCCO_DARK, hl=HL(0.05, 0.2, "#FFFFFF1C"))
    for row in range(3):
        for col in range(3):
            house.rect(0.9 + col * 2.0, 0.8 + row * 1.8, 1.0, 1.2, "#3A3430", ol=STUCCO_DARK)
    house.poly([(4.8, 3.5), (6.0, 4.6), (6.7, 3.2), (6.7, 2.4)], "#6E6A62")
    p["ruined_house"] = house
    bags = Spr(3.2, 1.3, 42, (0.5, 0), "A low wall of sandbags.")
    sb, sbd = "#A89A6A", "#5E5434"
    for row, n in ((0, 4), (1, 3)):
        for i in range(n):
            x = 0.1 + i * 0.76 + row * 0.38
            bags.rrect(x, row * 0.52, 0.76, 0.56, 0.24, sb, ol=sbd, hl=HL(0.1, 0.35, "#FFFFFF30"))
    p["sandbags"] = bags
    wire = Spr(3.4, 1.6, 42, (0.5, 0), "Barbed wire coiled between crossed wooden stakes.")
    for x in (0.4, 3.0):
        wire.line([(x - 0.35, 0), (x + 0.35, 1.4)], 0.1, "#6E5434")
        wire.line([(x + 0.35, 0), (x - 0.35, 1.4)], 0.1, "#6E5434")
    for k in range(9):
        cx = 0.45 + k * 0.32
        wire.ell(cx, 0.75, 0.3, 0.45, "none", ol=GUNMETAL, ow=1.6)
    wire.line([(0.1, 1.2), (3.3, 1.2)], 0.035, GUNMETAL)
    p["barbed_wire"] = wire
    hedgehog = Spr(1.8, 1.5, 42, (0.5, 0), "A steel anti-tank hedgehog.")
    for a, b in (((0.1, 0), (1.7, 1.3)), ((1.7, 0), (0.1, 1.3)), ((0.9, 0), (0.9, 1.35))):
        hedgehog.line([a, b], 0.16, STEEL)
    hedgehog.line([(0.1, 0), (1.7, 1.3)], 0.08, "#6E7072")
    p["hedgehog"] = hedgehog
    crate = Spr(1.4, 1.0, 42, (0.5, 0), "An olive ammunition crate.")
    crate.rrect(0.1, 0, 1.2, 0.8, 0.06, "#6B6E3C", ol="#34361C", hl=HL(0.08, 0.3))
    crate.rect(0.1, 0.5, 1.2, 0.08, "#34361C")
    crate.rect(0.55, 0.32, 0.3, 0.14, "#D8D0A8")
    p["ammo_crate"] = crate
    p["start_gate"] = boom_post()
    p["finish_posts"] = arch_posts("#6E6A62", "#34322E", "#5A5C3C", BRICK, "Concrete checkpoint posts under a steel beam.")
    p["finish_gate"] = drop_gate("#5E6438", "#2E321C", "#3E4228", "The finish gate: an olive steel barricade with hazard stripes.", 4, "#E8D24A")
    p["flag"] = flag_sprite(OLIVE, GUNMETAL, "#C9B8A0")
    return p


def boom_post():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A checkpoint post painted in red and white bands.")
    s.rect(0.3, 0, 0.6, 3.9, "#F2EEE4", ol="#7E7A70")
    for i in range(4):
        s.rect(0.3, 0.3 + i * 0.95, 0.6, 0.45, "#C8402F")
    s.rect(0.3, 0, 0.6, 3.9, "none", ol="#5E2A20")
    s.rect(0.15, 3.85, 0.9, 0.25, GUNMETAL, ol="#26262A")
    return s


PLACES = [
    At("Sky", "smoke", (-4.0, -40.0, -77.0, -115.0), y=2.0, order=3),
    Clouds(["cloud"], step=20, ys=(9.0, 11.5), order=4),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "ruined_wall", (-14.0, -50.0, -94.0, -133.0, 18.0), y=-0.2, order=1, flip=0.5),
    At("Middle", "ruined_house", (-27.0, -71.0, -112.0), y=-0.2),
    Scatter("Near", ["sandbags", "barbed_wire", "hedgehog", "ammo_crate"], 7.5, 2.5, y=-0.12, scale=(0.9, 1.1), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'soldier_machine_gun'
WAVES = [Wave(-20, 3, respawn=6.0), Wave(-26, 16, respawn=7.0), Wave(-24, 30, stop=70, interval=10.0),
         Wave(16, 45, respawn=8.5),
         Wave(-17, 38, respawn=9.0, mob="dropper")]

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.306, "ChaseTarget": True, "KeepDistance": 10.12, "WalkDistance": 19.5,
         "AttackTarget": True, "MaxShootDistance": 21.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.656, "BurstDuration": 0.569, "BurstPause": 0.588, "HitChance": 0.1}
