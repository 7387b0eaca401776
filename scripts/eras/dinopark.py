"""DinoPark: jungle greens, volcanic rock, sunset orange; palms, ferns, park fence, a volcano."""
import math

from eras.art import HL, VHL, Spr, arch_posts, cloud_sprite, drop_gate, flag_sprite, ground_tile, hitch_post, periodic, silhouette, sky_sprite, specks_for, sun_sprite
from eras.layout import At, Clouds, Era, Scatter, Tile, Wave

ERA = Era("DinoPark", "2041 AD", "isla del coco costa rica",
          camera_bg="#F7A864FF", accent="#F28C28", sky_top="#8A4A7A", ground_fill="#3A2E2AFF")
SEED = 77

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#8A4A7A", "#FFC27A", "#FFE0A040"
JUNGLE, JUNGLE_DARK, SOIL, SOIL_DEEP = "#4FA04A", "#1E4A22", "#4A3A32", "#3A2E2A"
LEAF = "#3E8A3E"
LOG, LOG_DARK = "#7A5A3A", "#3E2A16"
STEEL, STEEL_DARK = "#6E7072", "#34363A"
WARNING = "#F2C230"
LAVA = "#FF7A3A"
ORANGE = "#F28C28"
FAR_WIDTH = 36


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Tropical sunset: plum above, glowing orange at the horizon.")


def ground(rng):
    return ground_tile(JUNGLE, JUNGLE_DARK, SOIL, SOIL_DEEP,
                       specks_for(rng, ["#3E302A", "#453630"], 6) + specks_for(rng, ["#6A5A52"], 4, "#2A201C"),
                       lip_h=0.28, style="scallop", comment="Jungle floor tile: lush green lip over dark volcanic soil.")


def props(rng):
    p = {}
    p["sun"] = sun_sprite("#FFE6A0", "#FF9A4A", 1.8)
    p["cloud"] = cloud_sprite("#F6A98A", "#D27A78", 8, 1.4, 8)
    W = FAR_WIDTH
    far = Spr(W, 11, 20, (0, 0), "A volcano with a glowing crater and a smoke plume behind jungle hills; tiles sideways.")
    vx = 20
    # The plume rises from the crater and drifts away, thinning as it goes.
    for (dx, y, r, a) in ((0.2, 6.9, 0.6, "A8"), (0.7, 7.6, 0.8, "A0"), (1.5, 8.4, 1.0, "90"), (2.6, 9.2, 1.15, "70")):
        far.circ(vx + dx, y, r, "#6E4A5A" + a, soft=10)
    far.poly([(vx - 10, 0.5), (vx - 1.4, 6.4), (vx + 1.4, 6.4), (vx + 10, 0.5)], "#6A3E52")
    far.poly([(vx - 1.4, 6.4), (vx - 0.6, 6.0), (vx, 6.3), (vx + 0.7, 5.9), (vx + 1.4, 6.4)], LAVA)
    far.line([(vx - 0.2, 6.1), (vx - 0.8, 4.6), (vx - 0.5, 3.2)], 0.15, LAVA)
    silhouette(far, W, 2.0, periodic(rng, W, [2, 3, 5, 8], 0.7), 60, "#4E4A5E")
    p["far"] = far
    palm = Spr(6.2, 7.6, 30, (0.5, 0), "A tall palm tree.")
    m = 0.6   # room either side for the fronds
    crown = (m + 2.9, 5.8)
    trunk = [(m + 2.3, 0), (m + 2.4, 2), (m + 2.6, 4), crown]
    palm.line(trunk, 0.34, LOG)
    for (x, y) in trunk[1:]:
        palm.line([(x - 0.2, y), (x + 0.2, y + 0.05)], 0.06, "#4E3820")
    for ang in (150, 120, 80, 40, 10, 200, -20):
        a = math.radians(ang)
        tip = (crown[0] + 2.2 * math.cos(a), crown[1] + 1.4 * math.sin(a) - 0.6)
        mid = (crown[0] + 1.2 * math.cos(a), crown[1] + 1.0 * math.sin(a) + 0.2)
        palm.poly([(crown[0], crown[1] + 0.1), (mid[0], mid[1] + 0.3), tip, (mid[0], mid[1] - 0.2)], LEAF, ol=JUNGLE_DARK)
    palm.circ(crown[0], crown[1], 0.3, "#6A4A2A", ol="#3A2616")
    p["palm"] = palm
    fern = Spr(3, 2.2, 42, (0.5, 0), "A big jungle fern.")
    for ang in (160, 130, 100, 80, 50, 20):
        a = math.radians(ang)
        tip = (1.5 + 1.45 * math.cos(a), 0.1 + 2.0 * math.sin(a))
        fern.poly([(1.5 - 0.12, 0.05), (1.5 + 0.75 * math.cos(a) - 0.18, 0.05 + 1.1 * math.sin(a)), tip,
                   (1.5 + 0.75 * math.cos(a) + 0.18, 0.05 + 1.1 * math.sin(a)), (1.5 + 0.12, 0.05)], JUNGLE, ol=JUNGLE_DARK)
    p["fern"] = fern
    fence = Spr(6, 4.2, 30, (0.5, 0), "A tall park fence: steel posts, cables and a warning sign.")
    for x in (0.3, 5.7):
        fence.rect(x - 0.15, 0, 0.3, 4.1, STEEL, ol=STEEL_DARK, hl=VHL(0.15, 0.4))
        fence.rect(x - 0.22, 3.8, 0.44, 0.2, WARNING, ol="#7A5E10")
    for y in (0.8, 1.6, 2.4, 3.2):
        fence.line([(0.3, y), (5.7, y)], 0.05, "#2E3034")
    fence.rrect(2.2, 1.6, 1.6, 1.1, 0.08, WARNING, ol="#5A4408")
    fence.poly([(3.0, 2.55), (3.5, 1.75), (2.5, 1.75)], "#2E2A20")
    fence.rect(2.96, 1.95, 0.08, 0.35, WARNING)
    p["park_fence"] = fence
    rock = Spr(4, 2.4, 30, (0.5, 0), "Dark volcanic boulders.")
    rock.poly([(0.2, 0), (0.6, 1.4), (1.6, 2.2), (2.8, 1.9), (3.7, 0.8), (3.8, 0)], "#4A3A40", ol="#241A1E", hl=HL(0.05, 0.3, "#FFFFFF20"))
    rock.poly([(1.6, 2.2), (1.9, 1.0), (1.4, 0), (2.6, 0), (2.8, 1.9)], "#3E3036")
    p["boulders"] = rock
    plant = Spr(2.0, 1.4, 42, (0.5, 0), "Broad-leaved jungle shrub with an orange flower.")
    for (x, y, rx, ry) in ((0.6, 0.5, 0.55, 0.45), (1.4, 0.55, 0.6, 0.5), (1.0, 0.85, 0.55, 0.45)):
        plant.ell(x, y, rx, ry, LEAF, ol=JUNGLE_DARK, hl=HL(0.1, 0.35, "#FFFFFF24"))
    plant.circ(1.5, 1.0, 0.16, "#FF8A3A", ol="#9A3A10")
    p["shrub"] = plant
    sign = Spr(1.4, 2.2, 42, (0.5, 0), "A wooden park sign with a claw mark.")
    sign.rect(0.62, 0, 0.16, 1.6, LOG, ol=LOG_DARK)
    sign.rrect(0.1, 1.2, 1.2, 0.9, 0.08, "#C8964E", ol="#5A3A16")
    for k in range(3):
        sign.line([(0.35 + k * 0.25, 1.95), (0.5 + k * 0.25, 1.35)], 0.06, "#5A3A16")
    p["sign"] = sign
    p["start_gate"] = hitch_post(LOG, LOG_DARK, WARNING)
    p["finish_posts"] = arch_posts(LOG, LOG_DARK, "#5A4A3A", ORANGE, "Log posts of the park's great gate, a sign board across.", WARNING)
    p["finish_gate"] = drop_gate("#8A6440", LOG_DARK, STEEL, "The finish gate: heavy log doors bound in steel.", 6)
    p["flag"] = flag_sprite(ORANGE, STEEL, WARNING)
    return p


PLACES = [
    At("Sky", "sun", (-6.0,), y=4.3, order=3),
    Clouds(["cloud"], step=24, ys=(8.0, 11.0)),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "park_fence", (-17.0, -58.0, -103.0), y=-0.2, order=1),
    Scatter("Middle", "palm", 8, 3, y=-0.2, scale=(0.8, 1.2), order=0, skip=((-14, -20),)),
    Scatter("Middle", "boulders", 21, 6, y=-0.2, scale=(0.8, 1.2), order=2),
    Scatter("Near", ["fern", "shrub", "fern", "sign"], 6.5, 2.5, y=-0.12, scale=(0.85, 1.15), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'dinopark_spear_gun'
CRAWLER = 'enemies/crawler_dinopark'
WAVES = [Wave(-20, 2, respawn=5.5), Wave(-26, 14, respawn=7.0), Wave(-24, 28, stop=72, interval=9.0),
         Wave(16, 40, respawn=8.0),
         Wave(17, 20, respawn=8.0, mob="crawler")]

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.288, "ChaseTarget": True, "KeepDistance": 9.75, "WalkDistance": 19.0,
         "AttackTarget": True, "MaxShootDistance": 22.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.587, "BurstDuration": 0.612, "BurstPause": 0.525, "HitChance": 0.24}
