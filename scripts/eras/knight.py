"""Knight: meadow greens, stone greys, pale overcast sky; castle wall, banners, wooden fences."""
from assetgen import shade
from eras.art import HL, VHL, Spr, chequer_pennants, cloud_sprite, flag_sprite, ground_tile, periodic, silhouette, sky_sprite
from eras.layout import At, Clouds, Era, Scatter, Tile, Wave

ERA = Era("Knight", "1412 AD", "essex england",
          camera_bg="#C9D6DFFF", accent="#D9463B", sky_top="#A9BCC8", ground_fill="#35552AFF")
SEED = 11

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#A9BCC8", "#E4E9E6", "#FFFFFF38"
GRASS, GRASS_EDGE, EARTH, EARTH_DEEP = "#8CC152", "#2F4A22", "#4F7D36", "#35552A"
STONE, STONE_DARK = "#9AA0A3", "#5F6568"
WOOD, WOOD_DARK = "#9A6B3F", "#5A3B20"
BARK, BARK_DARK = "#6B4A2E", "#3F2A1A"
RED, BLUE, GOLD, GOLD_DARK = "#C6413A", "#3E6BB3", "#F1D36B", "#8F7526"
FAR_WIDTH = 36


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Pale overcast sky, stretched sideways; haze brightens towards the horizon.")


def ground(rng):
    return ground_tile(GRASS, GRASS_EDGE, EARTH, EARTH_DEEP,
                       [(0.47, 1.05, 0.17, 0.08, "#2E4A24", None), (2.08, 0.53, 0.23, 0.09, "#2E4A24", None),
                        (3.27, 1.19, 0.14, 0.06, "#2E4A24", None), (1.25, 0.31, 0.12, 0.06, "#7C8479", "#454A43"),
                        (2.84, 0.84, 0.16, 0.07, "#7C8479", "#454A43"), (3.8, 0.27, 0.11, 0.05, "#7C8479", "#454A43")],
                       lip_h=0.28, comment="Meadow ground tile: scalloped grass lip over a darker body. Tiles sideways; the pivot is the middle of the top edge.")


def props(rng):
    p = {}
    p["cloud_a"] = cloud_sprite("#F2F4F3", "#D5DDE0", 7, 2.2, 1)
    p["cloud_b"] = cloud_sprite("#EEF1F0", "#D0D9DD", 5, 1.8, 2)
    # far: soft blue-green downs with a distant keep
    W = FAR_WIDTH
    far = Spr(W, 7, 20, (0, 0), "Distant downs with a far keep; tiles sideways.")
    silhouette(far, W, 3.1, periodic(rng, W, [1, 2, 3, 5], 0.9), 48, "#B5C4BF")
    kx = 22
    far.poly([(kx - 1.2, 3), (kx - 1.2, 5.6), (kx - 0.8, 5.6), (kx - 0.8, 5.9), (kx - 0.4, 5.9), (kx - 0.4, 5.6),
              (kx + 0.4, 5.6), (kx + 0.4, 5.9), (kx + 0.8, 5.9), (kx + 0.8, 5.6), (kx + 1.2, 5.6), (kx + 1.2, 3)], "#AEBDB9")
    far.poly([(kx + 1.2, 3), (kx + 1.2, 4.8), (kx + 2.6, 4.8), (kx + 2.6, 3)], "#AEBDB9")
    far.poly([(kx - 0.2, 5.9), (kx - 0.2, 6.9), (kx + 0.2, 6.6), (kx - 0.2, 6.6)], "#AEBDB9")
    silhouette(far, W, 1.9, periodic(rng, W, [1, 3, 4, 7], 0.6), 48, "#9DB29A")
    p["far"] = far
    # middle: castle wall with towers and hanging banners
    wall = Spr(16, 7, 32, (0.5, 0), "A grey stone castle wall between two round-topped towers, banners hanging.")
    stone, sd = STONE, STONE_DARK
    wall.rect(2.2, 0, 11.6, 4.2, stone, ol=sd, hl=HL(0.02, 0.1))
    for i in range(12):
        wall.rect(2.2 + i * 1.0, 4.0, 0.55, 0.55, stone, ol=sd)
    for row in range(4):
        y = 0.6 + row * 0.9
        off = 0.5 if row % 2 else 0.0
        for i in range(11):
            x = 2.6 + off + i * 1.05
            if x < 13.4:
                wall.line([(x, y), (x + 0.7, y)], 0.05, "#848A8D")
    for tx in (2.2, 13.8):
        wall.rect(tx - 1.3, 0, 2.6, 5.6, "#A3A9AC", ol=sd, hl=VHL(0.1, 0.3))
        for j in range(3):
            wall.rect(tx - 1.3 + j * 0.95, 5.5, 0.7, 0.6, "#A3A9AC", ol=sd)
        wall.rrect(tx - 0.28, 3.2, 0.56, 1.1, 0.28, "#3D4347", ol=sd)
        wall.poly([(tx - 1.4, 6.05), (tx, 7.0), (tx + 1.4, 6.05)], "#7E4A3E", ol="#4D2B23")
    wall.rrect(7.0, 0, 2.0, 2.6, 1.0, "#5E4430", ol="#3A2A1E")
    wall.line([(7.4, 0.1), (7.4, 2.3)], 0.06, "#3A2A1E")
    wall.line([(8.0, 0.1), (8.0, 2.55)], 0.06, "#3A2A1E")
    wall.line([(8.6, 0.1), (8.6, 2.3)], 0.06, "#3A2A1E")
    for bx, col in ((4.6, RED), (11.4, BLUE)):
        wall.rect(bx - 0.45, 2.2, 0.9, 1.8, col, ol=shade(col, 0.55), hl=VHL(0.1, 0.35))
        wall.poly([(bx - 0.45, 2.25), (bx, 1.8), (bx + 0.45, 2.25)], col, ol=shade(col, 0.55))
        wall.circ(bx, 3.2, 0.22, GOLD, ol=GOLD_DARK)
        wall.line([(bx - 0.6, 4.02), (bx + 0.6, 4.02)], 0.08, "#4A3524")
    p["castle_wall"] = wall
    # keep: a tall tower with a long pennant
    keep = Spr(5, 9, 32, (0.5, 0), "A square castle keep with crenels and a pennant.")
    keep.rect(0.9, 0, 3.2, 7.2, "#A7ADB0", ol=sd, hl=VHL(0.08, 0.26))
    for j in range(4):
        keep.rect(0.9 + j * 0.86, 7.1, 0.6, 0.6, "#A7ADB0", ol=sd)
    for y in (2.4, 4.6):
        keep.rrect(2.2, y, 0.6, 1.1, 0.3, "#3D4347", ol=sd)
    keep.rect(2.44, 7.6, 0.12, 1.3, "#4A3524")
    keep.poly([(2.56, 8.85), (4.4, 8.55), (2.56, 8.25)], RED, ol="#7A2420")
    p["keep"] = keep
    # trees between
    tree = Spr(3, 5, 32, (0.5, 0), "A round meadow tree.")
    tree.rrect(1.3, 0, 0.4, 2.4, 0.15, BARK, ol=BARK_DARK)
    tree.circ(1.5, 3.2, 1.3, "#5E8F3E", ol="#355524", hl=HL(0.1, 0.4, "#FFFFFF22", 6, 6))
    tree.circ(0.9, 2.6, 0.8, "#6A9C45", ol="#355524")
    tree.circ(2.1, 2.7, 0.85, "#66983F", ol="#355524")
    p["tree"] = tree
    # near: wooden fences and banner poles
    fence = Spr(4, 1.4, 42, (0.5, 0), "A split-rail wooden fence section.")
    for x in (0.3, 2.0, 3.7):
        fence.rrect(x - 0.1, 0, 0.2, 1.3, 0.06, WOOD, ol=WOOD_DARK)
    for y in (0.45, 0.95):
        fence.rrect(0, y, 4, 0.16, 0.06, "#A8784A", ol=WOOD_DARK)
    p["fence"] = fence
    banner = Spr(1.4, 3.6, 42, (0.5, 0), "A tournament banner on a pole.")
    banner.rrect(0.62, 0, 0.16, 3.5, 0.06, BARK, ol=BARK_DARK)
    banner.circ(0.7, 3.5, 0.1, "#E2C25A", ol=GOLD_DARK)
    banner.rect(0.1, 3.18, 1.2, 0.1, BARK, ol=BARK_DARK)
    banner.poly([(0.2, 3.18), (0.2, 1.7), (0.7, 1.95), (1.2, 1.7), (1.2, 3.18)], BLUE, ol="#223C66", hl=VHL(0.1, 0.35))
    banner.circ(0.7, 2.6, 0.22, GOLD, ol=GOLD_DARK)
    p["banner"] = banner
    # gates
    p["start_gate"] = gate_post(WOOD, WOOD_DARK, RED, "A wooden palisade gate: two logs, iron bands, a red band.")
    p["finish_gate"], p["finish_posts"] = portcullis("#5A4434", "#2E2119", STONE, STONE_DARK, RED)
    p["flag"] = flag_sprite(RED)
    return p


def gate_post(wood, dark, band, comment):
    s = Spr(1.2, 4.2, 48, (0.5, 0), comment)
    for x in (0.12, 0.62):
        s.rrect(x, 0, 0.46, 3.7, 0.16, wood, ol=dark, hl=VHL(0.12, 0.36))
        s.poly([(x, 3.6), (x + 0.23, 4.1), (x + 0.46, 3.6)], wood, ol=dark)
    for y in (0.8, 2.6):
        s.rect(0.08, y, 1.04, 0.2, "#4A4E52", ol="#2B2E31")
    s.rect(0.08, 1.6, 1.04, 0.34, band, ol=shade(band, 0.55))
    return s


def portcullis(wood, dark, stone, sd, accent):
    g = Spr(3.2, 4.2, 40, (0.5, 0), "The finish portcullis: a timber grid with iron spikes; at y = 0 it stands on the ground.")
    for i in range(5):
        x = 0.2 + i * 0.65
        g.rrect(x, 0.15, 0.22, 3.95, 0.06, wood, ol=dark)
        g.poly([(x - 0.02, 0.25), (x + 0.11, -0.0), (x + 0.24, 0.25)], "#6E7377", ol="#34383B")
    for j in range(4):
        g.rect(0.1, 0.7 + j * 0.95, 3.0, 0.2, shade(wood, 1.15), ol=dark)
    g.rect(0.1, 3.8, 3.0, 0.35, accent, ol=shade(accent, 0.55))
    posts = Spr(4.8, 11.6, 32, (0.5, 0), "Stone gate posts at the finish, the raised portcullis hangs between them.")
    for x in (0.0, 4.0):
        posts.rect(x, 0, 0.8, 10.3, stone, ol=sd, hl=VHL(0.1, 0.32))
    posts.rect(0.0, 10.2, 4.8, 0.6, stone, ol=sd)
    posts.rect(0.25, 5.0, 0.3, 3.5, accent, ol=shade(accent, 0.55))
    posts.rect(4.25, 5.0, 0.3, 3.5, accent, ol=shade(accent, 0.55))
    chequer_pennants(posts)
    return g, posts


PLACES = [
    Clouds(["cloud_a", "cloud_b"], step=18),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "castle_wall", (-13.0, -56.0, -101.0, 14.0), y=-0.2),
    At("Middle", "keep", (-31.0, -78.0, -128.0), y=-0.2),
    Scatter("Middle", "tree", 14, 4, y=-0.2, scale=(0.8, 1.1), order=-1, skip=((-9, -18),)),
    Scatter("Near", "fence", 9, 3, y=-0.2, skip=((-1, -5),)),
    At("Near", "banner", (-18.5, -47.0, -88.0, -116.0), order=1),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'knight_crossbow'
WAVES = [Wave(-20, 4), Wave(-26, 30, respawn=9.0)]

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.4, "ChaseTarget": True, "KeepDistance": 12.0, "WalkDistance": 22.0,
         "AttackTarget": True, "MaxShootDistance": 16.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 1.0, "BurstDuration": 0.35, "BurstPause": 0.9, "HitChance": 0.3}
