"""Samurai: cherry pink, dark wood, misty blue mountains; torii gate, pagoda, lanterns."""
from eras.art import HL, VHL, Spr, arch_posts, cloud_sprite, ground_tile, periodic, silhouette, sky_sprite, specks_for, sun_sprite
from eras.layout import At, Clouds, Era, Scatter, Tile, Wave

ERA = Era("Samurai", "1644 AD", "kanagawa japan",
          camera_bg="#E9D9E0FF", accent="#D8475A", sky_top="#9DB4D2", ground_fill="#5E4B3AFF")
SEED = 33

# ---- palette ----------------------------------------------------------------------------------
SKY_TOP, SKY_HORIZON, HAZE = "#9DB4D2", "#F5E2E6", "#FFFFFF40"
MOSS, MOSS_EDGE, EARTH, EARTH_DEEP = "#B9C27A", "#55602E", "#8A7258", "#5E4B3A"
PETAL, PETAL_DARK = "#F3B4C2", "#B0637A"
VERMILION, VERMILION_DARK = "#C8372D", "#6E1A14"
LACQUER, LACQUER_DARK = "#2A2224", "#121012"
DARK_WOOD, DARK_WOOD_DEEP = "#3A2420", "#1C100C"
RED, RED_DARK = "#D8475A", "#7A1E2A"
PAPER, PAPER_EDGE = "#F7F3E8", "#9A9480"
FAR_WIDTH = 36


def sky():
    return sky_sprite(SKY_TOP, SKY_HORIZON, HAZE, "Misty spring sky: soft blue fading into a pink haze.")


def ground(rng):
    return ground_tile(MOSS, MOSS_EDGE, EARTH, EARTH_DEEP,
                       specks_for(rng, ["#6E5A46", "#7A644E"], 6) + specks_for(rng, [PETAL], 6, PETAL_DARK),
                       lip_h=0.24, style="scallop", comment="Garden path tile: moss lip over earth with fallen petals.")


def props(rng):
    p = {}
    p["sun"] = sun_sprite("#F2A0A0", "#F7C9C9", 1.6)
    p["cloud"] = cloud_sprite("#F8ECEF", "#E7CFD8", 8, 1.5, 4)
    W = FAR_WIDTH
    far = Spr(W, 8, 20, (0, 0), "Misty blue mountains with a snow-capped cone; tiles sideways.")
    cx = 14
    far.poly([(cx - 9, 1.0), (cx - 1.2, 7.0), (cx + 1.2, 7.0), (cx + 9, 1.0)], "#A9B9D4")
    far.poly([(cx - 2.2, 6.0), (cx - 1.2, 7.0), (cx + 1.2, 7.0), (cx + 2.3, 5.9), (cx + 1.2, 5.5), (cx + 0.3, 6.0), (cx - 0.8, 5.5)], "#F4F1F4")
    silhouette(far, W, 2.8, periodic(rng, W, [1, 2, 4, 6], 1.0), 50, "#93A6C6")
    silhouette(far, W, 1.5, periodic(rng, W, [2, 3, 5], 0.5), 50, "#8397B8")
    p["far"] = far
    pagoda = Spr(7, 9.5, 30, (0.5, 0), "A three-storey pagoda: dark wood, curved grey roofs, a finial.")
    wood, wd, roof, rfd = "#5A3A30", "#2E1C18", "#4E5568", "#262A36"
    for k, (w, y, h) in enumerate(((4.4, 0, 2.4), (3.6, 2.9, 1.9), (2.8, 5.2, 1.6))):
        x0 = 3.5 - w / 2
        pagoda.rect(x0, y, w, h, "#E8DCC8", ol=wd)
        for i in range(4):
            pagoda.rect(x0 + 0.25 + i * (w - 0.5) / 3 - 0.08, y, 0.16, h, wood)
        pagoda.rect(x0, y + h * 0.55, w, 0.12, wood)
        rw = w + 2.0
        rx = 3.5 - rw / 2
        ry = y + h
        pagoda.poly([(rx - 0.3, ry + 0.25), (rx + 0.6, ry), (rx + rw - 0.6, ry), (rx + rw + 0.3, ry + 0.25),
                     (rx + rw - 0.9, ry + 0.75), (rx + 0.9, ry + 0.75)], roof, ol=rfd, hl=HL(0.05, 0.3, "#FFFFFF22"))
    pagoda.rect(3.35, 7.55, 0.3, 1.6, "#C9A24A", ol="#6E5520")
    for y in (7.9, 8.3, 8.7):
        pagoda.ell(3.5, y, 0.3, 0.08, "#C9A24A", ol="#6E5520")
    pagoda.rect(2.8, 0, 1.4, 1.5, "#3A2420", ol=wd)
    p["pagoda"] = pagoda
    tree = Spr(5, 5.4, 30, (0.5, 0), "A cherry tree in bloom.")
    tree.poly([(2.3, 0), (2.4, 2.2), (1.4, 3.2), (1.6, 3.35), (2.5, 2.6), (2.7, 3.6), (2.95, 3.6), (2.8, 2.4), (3.6, 3.1), (3.75, 2.95), (2.85, 1.9), (2.8, 0)],
              "#5A3A30", ol="#2E1C18")
    for (x, y, r, c) in ((1.4, 3.6, 1.0, "#F3A9BC"), (2.6, 4.2, 1.1, "#F7BCCB"), (3.7, 3.5, 0.95, "#F0A0B5"), (2.5, 3.3, 0.9, "#F7BCCB"), (0.9, 3.0, 0.6, "#F0A0B5"), (4.2, 2.9, 0.55, "#F3A9BC")):
        tree.circ(x, y, r, c, ol=PETAL_DARK, hl=HL(0.08, 0.35, "#FFFFFF30", 4, 5))
    p["cherry_tree"] = tree
    p["torii"] = torii_sprite(5.0, 5.2, 30, "A vermilion torii gate.")
    lantern = Spr(1.2, 2.2, 42, (0.5, 0), "A stone garden lantern.")
    st, sd = "#9C9A94", "#56544F"
    lantern.rect(0.35, 0, 0.5, 0.25, st, ol=sd)
    lantern.rect(0.48, 0.2, 0.24, 0.9, st, ol=sd)
    lantern.rrect(0.3, 1.05, 0.6, 0.55, 0.06, st, ol=sd)
    lantern.rect(0.45, 1.15, 0.3, 0.3, "#F7D37A")
    lantern.poly([(0.0, 1.55), (0.6, 1.95), (1.2, 1.55)], st, ol=sd)
    lantern.circ(0.6, 2.0, 0.1, st, ol=sd)
    p["stone_lantern"] = lantern
    paper = Spr(1.2, 3.2, 42, (0.5, 0), "A red paper lantern hanging from a post.")
    paper.rrect(0.1, 0, 0.16, 3.1, 0.05, "#4A2E26", ol="#24140F")
    paper.rect(0.1, 2.95, 0.9, 0.1, "#4A2E26")
    paper.line([(0.85, 2.95), (0.85, 2.6)], 0.03, "#24140F")
    paper.ell(0.85, 2.15, 0.32, 0.45, RED, ol=RED_DARK, hl=VHL(0.15, 0.4, "#FFFFFF40"))
    paper.rect(0.7, 1.65, 0.3, 0.08, "#2E1C18")
    paper.rect(0.7, 2.58, 0.3, 0.08, "#2E1C18")
    p["paper_lantern"] = paper
    bamboo = Spr(1.6, 3.4, 42, (0.5, 0), "A few bamboo stems.")
    for x, h in ((0.3, 3.2), (0.75, 2.6), (1.15, 3.0)):
        bamboo.rrect(x, 0, 0.16, h, 0.06, "#7FA35A", ol="#3E5A2A")
        for y in (0.8, 1.6, 2.4):
            if y < h:
                bamboo.line([(x, y), (x + 0.16, y)], 0.03, "#3E5A2A")
    p["bamboo"] = bamboo
    p["start_gate"] = rope_post()
    p["finish_gate"] = torii_sprite(3.4, 4.2, 40, "The finish torii; at y = 0 it stands on the ground.")
    p["finish_posts"] = arch_posts(DARK_WOOD, DARK_WOOD_DEEP, "#4E5568", VERMILION, "Dark wooden gate posts at the finish.")
    p["flag"] = nobori()
    return p


def torii_sprite(w, h, ppu, comment):
    s = Spr(w, h, ppu, (0.5, 0), comment)
    red, rd = VERMILION, VERMILION_DARK
    px = w * 0.18
    for x in (px, w - px - 0.34):
        s.rect(x, 0, 0.34, h * 0.82, red, ol=rd, hl=VHL(0.15, 0.4, "#FFFFFF30"))
        s.rect(x - 0.06, 0, 0.46, 0.3, LACQUER, ol=LACQUER_DARK)
    s.rect(px - 0.4, h * 0.62, w - 2 * px + 0.8, 0.26, red, ol=rd)
    s.poly([(0.0, h * 0.86), (0.3, h * 0.8), (w - 0.3, h * 0.8), (w, h * 0.86), (w - 0.1, h * 0.98), (0.1, h * 0.98)], LACQUER, ol=LACQUER_DARK)
    s.rect(w / 2 - 0.18, h * 0.62, 0.36, h * 0.2, red, ol=rd)
    return s


def rope_post():
    s = Spr(1.2, 4.2, 48, (0.5, 0), "A start post: dark timber with a twisted straw rope and paper streamers.")
    s.rect(0.3, 0, 0.6, 3.8, "#4A2E26", ol="#24140F", hl=VHL(0.12, 0.36, "#FFFFFF22"))
    s.rect(0.15, 3.75, 0.9, 0.3, LACQUER, ol=LACQUER_DARK)
    s.cap(0.05, 2.55, 1.1, 0.3, "#D8C27A", ol="#7A6A30")
    for x in (0.35, 0.85):
        s.poly([(x - 0.1, 2.5), (x + 0.1, 2.5), (x + 0.1, 2.1), (x - 0.05, 2.0), (x + 0.05, 1.8), (x - 0.1, 1.7)], PAPER, ol=PAPER_EDGE, ow=1.5)
    return s


def nobori():
    m = 0.1   # room left of the pole for its shadow
    s = Spr(1.3 + m, 2.0, 64, (round((0.156 + m) / (1.3 + m), 4), 0.0),
            "The best-distance flag: a tall banner on a pole, the pivot at the pole's foot.")
    s.rrect(m + 0.1, 0.0, 0.09, 1.95, 0.04, DARK_WOOD, ol=DARK_WOOD_DEEP)
    s.rect(m + 0.19, 1.85, 0.7, 0.06, DARK_WOOD)
    s.rect(m + 0.2, 0.8, 0.65, 1.05, RED, ol=RED_DARK, hl=VHL(0.1, 0.4, "#FFFFFF33"))
    s.circ(m + 0.52, 1.45, 0.17, PAPER, ol=PAPER_EDGE, ow=1.5)
    s.ell(m + 0.145, 0.08, 0.2, 0.05, "#00000040", soft=3)
    return s


PLACES = [
    At("Sky", "sun", (-20.0,), y=8.3, order=3),
    Clouds(["cloud"], step=26, ys=(7.5, 10.5), order=4),
    Tile("Far", "far", FAR_WIDTH),
    At("Middle", "pagoda", (-16.0, -66.0, -112.0), y=-0.2),
    Scatter("Middle", "cherry_tree", 11, 4, y=-0.2, scale=(0.85, 1.15), order=1, skip=((-12, -20),)),
    At("Middle", "torii", (-41.0, -90.0, -139.0), y=-0.2, order=2),
    Scatter("Near", ["stone_lantern", "paper_lantern", "bamboo"], 7.5, 2.5, y=-0.12, scale=(0.9, 1.1), skip=((-1, -5),)),
]

# The fight: the era's gun in every enemy's hands, and the spawners of its timeline.
GUN = 'samurai_bow'
WAVES = [Wave(-20, 3, respawn=6.5), Wave(-26, 22, respawn=8.0), Wave(16, 45, stop=75, respawn=9.0),
         Wave(-17, 30, respawn=7.0, mob="dropper")]
# Hooded ninjas let down on ropes ahead of the player, bow in hand.
DROPPER = ("Ninja", "samurai_ninja")
# Quicker to draw and surer with the bow than the era's foot soldiers.
DROPPER_BRAIN = {"ReactionTime": 0.5, "BurstPause": 0.5, "HitChance": 0.6}

# How the era's gunmen fight: their brain's behaviour (the far bands add to its distances).
BRAIN = {"TickInterval": 0.363, "ChaseTarget": True, "KeepDistance": 11.25, "WalkDistance": 21.0,
         "AttackTarget": True, "MaxShootDistance": 18.0, "RayCount": 5, "RaySpreadAngle": 20,
         "ReactionTime": 0.863, "BurstDuration": 0.438, "BurstPause": 0.775, "HitChance": 0.44}
