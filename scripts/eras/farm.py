"""Farm: wheat gold, barn red, clear blue; barn, silo, hay bales."""
import math

from eras.art import HL, VHL, Spr, arch_posts, cloud_sprite, drop_gate, flag_sprite, ground_tile, hitch_post, periodic, silhouette, sky_sprite, specks_for, sun_sprite
from eras.layout import At, Clouds, Era, Scatter, Tile, Wave

ERA = Era("Farm", "1869 AD", "nebraska usa",
          camera_bg="#BFE0F5FF", accent="#C8402F", sky_top="#4E9BE0", ground_fill="#6E4B2CFF")
SEED = 44

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#4E9BE0", "#D3ECF8", "#FFFFFF40"
STUBBLE, STUBBLE_EDGE, EARTH, EARTH_DEEP = "#E5C55A", "#8A6A22", "#93683C", "#6E4B2C"
BARN_RED, BARN_RED_DARK, TRIM = "#B8392C", "#6A1E16", "#F4EFE4"
WHITEWASH, WHITEWASH_EDGE = "#F2EEE4", "#8E887C"
HAY, HAY_EDGE = "#E2BC54", "#8A6A22"
RED, BLUE = "#C8402F", "#3E6BB3"
FAR_WIDTH = 36


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Clear prairie sky, deep blue above, pale at the horizon.")


def ground(rng):
    return ground_tile(STUBBLE, STUBBLE_EDGE, EARTH, EARTH_DEEP,
                       specks_for(rng, ["#7E5A34", "#85603A"], 7) + specks_for(rng, ["#B08A5A"], 3, "#5E4024"),
                       lip_h=0.3, style="scallop", comment="Farm road tile: a gold stubble lip over brown earth.")


def props(rng):
    p = {}
    p["sun"] = sun_sprite("#FFF8D8", "#FFF0A8", 1.2)
    p["cloud_a"] = cloud_sprite("#FFFFFF", "#DCEAF4", 7, 2.4, 5)
    p["cloud_b"] = cloud_sprite("#FFFFFF", "#DCEAF4", 5, 2.0, 6)
    W = FAR_WIDTH
    far = Spr(W, 6, 20, (0, 0), "Far prairie: a blue tree line and low golden hills; tiles sideways.")
    silhouette(far, W, 2.2, periodic(rng, W, [3, 5, 9, 13], 0.35), 72, "#8FB0A8")
    silhouette(far, W, 1.2, periodic(rng, W, [1, 2, 3], 0.4), 48, "#D9C27A")
    wx = 9
    far.rect(wx - 0.06, 1.2, 0.12, 3.2, "#8A9A98")
    for a in range(4):
        ang = a * math.pi / 2 + 0.4
        far.line([(wx, 4.4), (wx + 0.9 * math.cos(ang), 4.4 + 0.9 * math.sin(ang))], 0.12, "#8A9A98")
    p["far"] = far
    field = Spr(36, 2.2, 24, (0, 0), "Rows of ripe wheat; tiles sideways.")
    field.rect(0, 0, 36, 1.6, None, grad=("#E9C65A", "#C99A3A"), soft=0)
    for i in range(0, 72):
        x = i * 0.5
        field.poly([(x, 1.5), (x + 0.25, 1.95 + 0.1 * math.sin(i * 1.7)), (x + 0.5, 1.5)], "#E9C65A")
    for y in (0.5, 1.0):
        field.line([(0, y), (36, y)], 0.05, "#B98A32")
    p["wheat"] = field
    barn = Spr(8, 6.8, 30, (0.5, 0), "A red barn with white trim, a loft door and a cross-braced door.")
    red, rdd, trim = BARN_RED, BARN_RED_DARK, TRIM
    barn.poly([(0.6, 0), (0.6, 3.8), (1.9, 5.6), (4.0, 6.5), (6.1, 5.6), (7.4, 3.8), (7.4, 0)], red, ol=rdd, hl=HL(0.03, 0.15, "#FFFFFF22"))
    for i in range(1, 13):
        x = 0.6 + i * 0.525
        barn.line([(x, 0.1), (x, 3.7)], 0.04, "#A0301F")
    barn.poly([(0.3, 3.7), (1.8, 5.8), (4.0, 6.8), (6.2, 5.8), (7.7, 3.7), (7.4, 3.6), (6.0, 5.5), (4.0, 6.4), (2.0, 5.5), (0.6, 3.6)], "#5A4A48", ol="#2E2624")
    barn.rect(2.6, 0, 2.8, 2.8, trim, ol="#8A8478")
    barn.rect(2.8, 0, 2.4, 2.6, red, ol=rdd)
    barn.line([(2.85, 0.05), (5.15, 2.55)], 0.14, trim)
    barn.line([(2.85, 2.55), (5.15, 0.05)], 0.14, trim)
    barn.line([(4.0, 0.05), (4.0, 2.6)], 0.1, trim)
    barn.rect(3.4, 4.0, 1.2, 1.2, trim, ol="#8A8478")
    barn.rect(3.55, 4.12, 0.9, 0.96, "#4A2A22")
    p["barn"] = barn
    silo = Spr(3.2, 8.5, 30, (0.5, 0), "A tall silo with hoops and a domed cap.")
    silo.rect(0.4, 0, 2.4, 6.8, "#B9C2C8", ol="#5E6870", hl=VHL(0.1, 0.32, "#FFFFFF40"))
    for y in (1.1, 2.3, 3.5, 4.7, 5.9):
        silo.rect(0.4, y, 2.4, 0.1, "#8C979E")
    silo.ell(1.6, 6.8, 1.3, 1.3, "#9AA6AE", ol="#5E6870", hl=HL(0.1, 0.4, "#FFFFFF40"))
    silo.rect(0.3, 6.7, 2.6, 0.2, "#7E8990", ol="#5E6870")
    p["silo"] = silo
    tree = Spr(3.6, 5, 30, (0.5, 0), "A cottonwood tree.")
    tree.rrect(1.6, 0, 0.4, 2.4, 0.15, "#6B4A2E", ol="#3F2A1A")
    tree.ell(1.8, 3.3, 1.6, 1.35, "#6FA34A", ol="#3A5E26", hl=HL(0.1, 0.4, "#FFFFFF22", 6, 6))
    p["tree"] = tree
    bale = Spr(1.8, 1.6, 42, (0.5, 0), "A round hay bale.")
    bale.ell(0.9, 0.78, 0.82, 0.76, HAY, ol=HAY_EDGE, hl=HL(0.1, 0.35, "#FFFFFF38", 3))
    bale.ell(0.9, 0.78, 0.5, 0.46, "none", ol="#B8923A", ow=2)
    bale.ell(0.9, 0.78, 0.22, 0.2, "none", ol="#B8923A", ow=2)
    p["hay_bale"] = bale
    stack = Spr(2.6, 1.8, 42, (0.5, 0), "Two square hay bales, one on the other.")
    stack.rrect(0.1, 0, 2.4, 0.85, 0.1, HAY, ol=HAY_EDGE, hl=HL(0.1, 0.35, "#FFFFFF38"))
    stack.rrect(0.5, 0.8, 1.6, 0.85, 0.1, "#EAC862", ol=HAY_EDGE, hl=HL(0.1, 0.35, "#FFFFFF38"))
    for x in (0.8, 1.8):
        stack.line([(x, 0.05), (x, 0.8)], 0.04, HAY_EDGE)
    stack.line([(1.3, 0.85), (1.3, 1.6)], 0.04, HAY_EDGE)
    p["hay_stack"] = stack
    fence = Spr(4, 1.3, 42, (0.5, 0), "A white-washed rail fence.")
    for x in (0.25, 2.0, 3.75):
        fence.rect(x - 0.09, 0, 0.18, 1.2, WHITEWASH, ol=WHITEWASH_EDGE)
    for y in (0.4, 0.85):
        fence.rect(0, y, 4, 0.14, "#F7F4EC", ol=WHITEWASH_EDGE)
    p["fence"] = fence
    p["start_gate"] = hitch_post(WHITEWASH, WHITEWASH_EDGE, RED)
    p["finish_posts"] = arch_posts(WHITEWASH, WHITEWASH_EDGE, BARN_RED, STUBBLE, "White farm gate posts under a red beam.")
    p["finish_gate"] = drop_gate(BARN_RED, BARN_RED_DARK, TRIM, "The finish gate: a red cross-braced farm gate.")
    p["flag"] = flag_sprite(BLUE, WHITEWASH, RED)
    return p


BARNS = (-15.0, -62.0, -108.0)
SILO_BESIDE_BARN = 5.4   # each barn has its silo just to its left

PLACES = [
    At("Sky", "sun", (-3.0,), y=10.2, order=3),
    Clouds(["cloud_a", "cloud_b"], step=16, ys=(7.5, 11.0)),
    Tile("Far", "far", FAR_WIDTH),
    Tile("Middle", "wheat", 36, y=-0.2, order=-3),
    At("Middle", "barn", BARNS, y=-0.2, order=1),
    At("Middle", "silo", [x - SILO_BESIDE_BARN for x in BARNS], y=-0.2),
    Scatter("Middle", "tree", 18, 6, y=-0.2, scale=(0.8, 1.1), order=0, skip=((-8, -23),)),
    Scatter("Near", ["hay_bale", "hay_stack", "fence", "fence"], 7.5, 2.5, y=-0.12, scale=(0.9, 1.1), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'farm_pump_shotgun'
WAVES = [Wave(-20, 3, respawn=6.5), Wave(-26, 20, respawn=7.5), Wave(-24, 40, stop=70, interval=12.0),
         Wave(17, 30, respawn=8.5, mob="crawler")]
# Coyotes off the prairie run the player down from behind.
CRAWLER = 'enemies/crawler_farm'

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.344, "ChaseTarget": True, "KeepDistance": 10.88, "WalkDistance": 20.5,
         "AttackTarget": True, "MaxShootDistance": 19.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.794, "BurstDuration": 0.481, "BurstPause": 0.713, "HitChance": 0.22}
