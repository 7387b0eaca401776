"""Cowboy: desert ochre, terracotta, cactus green, hot sky; cacti, mesas, saloon fronts."""
from eras.art import HL, VHL, Spr, arch_posts, cloud_sprite, drop_gate, flag_sprite, ground_tile, hitch_post, sky_sprite, specks_for, sun_sprite
from eras.layout import At, Clouds, Era, Scatter, Tile, Wave

ERA = Era("Cowboy", "1588 AD", "coahuila mexico",
          camera_bg="#F1B46AFF", accent="#E2873A", sky_top="#E79B4E", ground_fill="#9C6235FF")
SEED = 22

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#E38E45", "#FBE6B4", "#FFF4D040"
SAND, SAND_EDGE, CLAY, CLAY_DEEP = "#E2B06A", "#8F5A2C", "#C48749", "#9C6235"
ROCK, ROCK_DARK = "#C4683F", "#7A3A22"
PLANK, PLANK_DARK = "#A2703F", "#5A3B20"
CACTUS, CACTUS_DARK = "#5E9A4C", "#2F5A28"
ORANGE = "#E2873A"
FAR_WIDTH = 36


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Hot desert sky: burnt orange high up, pale gold at the horizon.")


def ground(rng):
    return ground_tile(SAND, SAND_EDGE, CLAY, CLAY_DEEP,
                       specks_for(rng, ["#B07540", "#A86C3A"], 7) + specks_for(rng, ["#D8A767"], 4, SAND_EDGE),
                       lip_h=0.26, style="wave", comment="Desert ground tile: sandy ochre lip over baked clay.")


def props(rng):
    p = {}
    p["sun"] = sun_sprite("#FFF3C4", "#FFD27A", 1.5)
    p["cloud"] = cloud_sprite("#FCE5C0", "#F2C98F", 6, 1.6, 3)
    W = FAR_WIDTH
    far = Spr(W, 8, 20, (0, 0), "Distant mesas in a warm haze; tiles sideways.")
    far.rect(0, 0, W, 1.4, "#E6A874", soft=0)
    for (x0, w, h) in ((1, 7, 4.4), (12, 4, 3.2), (19, 9, 5.3), (31, 4, 2.6)):
        far.poly([(x0 - 0.9, 1.2), (x0, h), (x0 + w, h), (x0 + w + 1.1, 1.2)], "#E3A272")
    for (x0, w, h) in ((6, 3, 2.5), (27, 5, 3.0)):
        far.poly([(x0 - 0.7, 0.8), (x0 + 0.2, h), (x0 + w, h), (x0 + w + 0.8, 0.8)], "#D58E60")
    p["far"] = far
    mesa = Spr(14, 6, 30, (0.5, 0), "A terracotta mesa with striped rock bands.")
    mesa.poly([(0.2, 0), (2.2, 4.8), (3.0, 5.2), (10.5, 5.2), (11.6, 4.4), (13.8, 0)], ROCK, ol=ROCK_DARK, hl=HL(0.02, 0.14, "#FFFFFF2A"))
    mesa.poly([(1.1, 2.1), (12.8, 2.1), (12.6, 2.5), (1.3, 2.5)], "#B35B36")
    mesa.poly([(1.7, 3.4), (12.1, 3.4), (11.9, 3.7), (1.8, 3.7)], "#D27A4E")
    mesa.poly([(5.5, 5.2), (6.0, 3.1), (6.4, 5.2)], "#A9532F")
    p["mesa"] = mesa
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
    p["saloon"] = saloon
    adobe = Spr(6, 4.2, 32, (0.5, 0), "A terracotta adobe house with wooden roof beams.")
    ad, add = "#D98A5A", "#8A4A2A"
    adobe.rrect(0.3, 0, 5.4, 3.5, 0.2, ad, ol=add, hl=HL(0.04, 0.2))
    for i in range(6):
        adobe.rrect(0.5 + i * 0.95, 2.85, 0.5, 0.22, 0.1, "#7A4A28", ol="#4A2A16")
    adobe.rrect(2.6, 0, 1.0, 1.9, 0.5, "#5A3420", ol=add)
    adobe.rrect(0.9, 1.3, 0.9, 0.8, 0.1, "#4A2E22", ol=add)
    adobe.rrect(4.2, 1.3, 0.9, 0.8, 0.1, "#4A2E22", ol=add)
    p["adobe"] = adobe
    cactus = Spr(2.6, 3.8, 42, (0.5, 0), "A saguaro cactus with two arms.")
    cg, cd = CACTUS, CACTUS_DARK
    cactus.cap(1.0, 0, 0.6, 3.6, cg, ol=cd, hl=VHL(0.15, 0.4, "#FFFFFF30"))
    cactus.cap(0.2, 1.6, 0.46, 1.5, cg, ol=cd)
    cactus.cap(0.2, 1.35, 1.2, 0.46, cg, ol=cd)
    cactus.cap(1.95, 2.2, 0.42, 1.2, cg, ol=cd)
    cactus.cap(1.2, 1.95, 1.15, 0.42, cg, ol=cd)
    cactus.cap(1.0, 0, 0.6, 3.6, cg, ol=cd, hl=VHL(0.15, 0.4, "#FFFFFF30"))
    for y in (0.6, 1.4, 2.2, 3.0):
        cactus.line([(1.3, y), (1.3, y + 0.4)], 0.04, "#3F7034")
    p["cactus"] = cactus
    small = Spr(1.6, 1.4, 42, (0.5, 0), "A round barrel cactus with a pink bloom.")
    small.ell(0.8, 0.6, 0.6, 0.6, cg, ol=cd, hl=VHL(0.2, 0.45, "#FFFFFF30"))
    small.circ(0.8, 1.22, 0.16, "#F27FA0", ol="#9A3A5A")
    p["barrel_cactus"] = small
    rocks = Spr(2.2, 1.0, 42, (0.5, 0), "Sun-baked desert rocks.")
    rocks.ell(0.8, 0.35, 0.7, 0.4, "#B97A4E", ol="#6E4026", hl=HL(0.1, 0.4))
    rocks.ell(1.6, 0.25, 0.5, 0.28, "#A86C44", ol="#6E4026")
    p["rocks"] = rocks
    p["start_gate"] = hitch_post(PLANK, PLANK_DARK, ORANGE)
    p["finish_posts"] = arch_posts("#8C5A32", "#4A2E16", PLANK, ROCK, "A ranch gate arch with a sign board.", "#E9C98F")
    p["finish_gate"] = drop_gate(PLANK, PLANK_DARK, "#7A4A28", "The finish gate: plank doors with a cross brace.")
    p["flag"] = flag_sprite(ORANGE)
    return p


PLACES = [
    At("Sky", "sun", (-16.0,), y=9.3, order=3),
    Clouds(["cloud"], step=34, ys=(9.5, 11.5)),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "mesa", (-3.0, -44.0, -92.0, -140.0, 26.0), y=-0.2, order=-2),
    At("Middle", "saloon", (-15.0, -63.0, -107.0), y=-0.2),
    At("Middle", "adobe", (-24.5, -36.0, -72.0, -133.0), y=-0.2, order=1),
    Scatter("Near", ["cactus", "barrel_cactus", "rocks"], 8, 3, y=-0.12, scale=(0.85, 1.15), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'cowboy_revolver'
WAVES = [Wave(-20, 4, respawn=7.0), Wave(-26, 26, respawn=8.5)]

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.381, "ChaseTarget": True, "KeepDistance": 11.62, "WalkDistance": 21.5,
         "AttackTarget": True, "MaxShootDistance": 17.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.931, "BurstDuration": 0.394, "BurstPause": 0.838, "HitChance": 0.4}
