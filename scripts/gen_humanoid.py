#!/usr/bin/env python3
"""Writes the humanoid rig template, its player and enemy variants, and the part sprites of the
default skins. Run after changing the rig's proportions; the output is the same on every run.

    python3 scripts/gen_humanoid.py              writes into assets/
    python3 scripts/gen_humanoid.py --out DIR    writes the same files under DIR instead
"""
import os, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetgen import Output, arguments, shade_down, sprite_renderer

PPU = 100

# ---- masses (kg) -------------------------------------------------------------------------------
# About a person's shares of an 8 kg body (trunk half, each leg an eighth, each arm a twentieth,
# the head a twelfth): heavy enough that the game's jump impulse lifts the torso a little under
# half the body's height, and in proportion, so a corpse falls with its weight in the trunk.
MASS = {"LowerTorso": 1.6, "MidTorso": 1.0, "UpperTorso": 1.4, "Head": 0.65, "WeaponHolder": 0.05,
        "UpperArm": 0.22, "LowerArm": 0.18, "UpperLeg": 0.8, "LowerLeg": 0.37, "Foot": 0.11, "Target": 0.1}

# The torso spring carries the standing upper body (the legs and arms are driven, not carried),
# without gravity compensation: its strength and damping grow with that mass, so it sags as far
# below its height and settles as fast as the walk and run were tuned for with a 1.5 kg trunk.
CARRIED = sum(MASS[k] for k in ("LowerTorso", "MidTorso", "UpperTorso", "Head", "WeaponHolder"))
TUNED_CARRIED = 1.5
SPRING = {"_walkSpringStrength": 175, "_walkDampingCoefficient": 40, "_runSpringStrength": 200, "_runDampingCoefficient": 30}

def spring_values():
    return {k: round(v * CARRIED / TUNED_CARRIED, 1) for k, v in SPRING.items()}

# ---- rig proportions (world units, facing right, ground at y = 0) ---------------------------
HIP_Y = 2.05           # top of the legs
LOWER_TORSO_Y = 2.24   # the torso height the spring holds (ground + foot height + ground offset)
UPPER_LEG, LOWER_LEG = 0.95, 0.92
LEG_W = 0.27
UPPER_ARM, LOWER_ARM = 0.62, 0.58
ARM_W = 0.22
SHOULDER_Y = 3.22
HEAD_R = 0.34

# ---- sprites ------------------------------------------------------------------------------
def bone_sprite(length, width, fill, outline, highlight=True):
    w = int(round(width * PPU)) + 4
    h = int(round((length + width) * PPU)) + 4
    pivot_y = 1.0 - (width * PPU / 2 + 2) / h
    shape = {"type": "capsule", "rect": [2, 2, w - 4, h - 4], "fill": fill, "outline": {"color": outline, "width": 2.5}}
    if highlight:
        shape["highlight"] = {"color": "#FFFFFF33", "left": 0.18, "right": 0.42, "inset": 3, "softness": 3}
    return {"size": [w, h], "pixelsPerUnit": PPU, "pivot": [0.5, pivot_y], "shapes": [shape]}

def box_sprite(wu, hu, fill, outline, radius=10, pivot=(0.5, 0.5)):
    w, h = int(round(wu * PPU)), int(round(hu * PPU))
    return {"size": [w, h], "pixelsPerUnit": PPU, "pivot": list(pivot),
            "shapes": [{"type": "roundrect", "rect": [1, 1, w - 2, h - 2], "radius": radius, "fill": fill,
                        "outline": {"color": outline, "width": 2.5},
                        "highlight": {"color": "#FFFFFF2A", "top": 0.1, "bottom": 0.35, "inset": 4, "softness": 3}}]}

def head_sprite(skin, face, hood=None):
    d = int(HEAD_R * 2 * PPU) + 6
    c = d / 2
    shell = hood or skin
    shapes = [{"type": "circle", "center": [c, c], "radius": HEAD_R * PPU, "fill": shell, "outline": {"color": shade_down(shell, 0.55), "width": 2.5},
               "highlight": {"color": "#FFFFFF30", "top": 0.12, "bottom": 0.4, "inset": 6, "softness": 4}}]
    eye_x = [c + 9, c + 24]
    eye_y = c - 4
    if hood:
        # A hooded head shows its skin through one slit round the eyes only.
        shapes.append({"type": "roundrect", "rect": [c - 1, eye_y - 10, 33, 19], "radius": 8, "fill": skin,
                       "outline": {"color": shade_down(hood, 0.55), "width": 1.5}})
    dark = "#2B2521"
    if face == "closed":
        for x in eye_x:
            shapes.append({"type": "line", "points": [[x - 5, eye_y + 1], [x + 5, eye_y + 1]], "width": 2.5, "fill": dark})
    else:
        for x in eye_x:
            shapes.append({"type": "ellipse", "rect": [x - 5, eye_y - 6, 10, 12], "fill": "#FFFFFF", "outline": {"color": dark, "width": 1.5}})
            shapes.append({"type": "circle", "center": [x + 1.5, eye_y], "radius": 2.8, "fill": dark})
    brow_y = eye_y - 10
    if face == "aim":
        shapes.append({"type": "line", "points": [[eye_x[0] - 6, brow_y - 2], [eye_x[1] + 6, brow_y + 3]], "width": 3, "fill": dark})
    else:
        for x in eye_x:
            shapes.append({"type": "line", "points": [[x - 6, brow_y], [x + 6, brow_y - 1]], "width": 2.5, "fill": dark})
    if not hood:
        shapes.append({"type": "line", "points": [[c + 14, c + 16], [c + 24, c + 15]], "width": 2, "fill": shade_down(skin, 0.5)})
    return {"size": [d, d], "pixelsPerUnit": PPU, "pivot": [0.5, 0.5], "shapes": shapes}

SKINS = {
    "player": {"skin": "#F2C29B", "jacket": "#E8772E", "belt": "#5A3B24", "pants": "#3C4B63", "boots": "#3A2A20"},
    "enemy": {"skin": "#E0B48F", "jacket": "#7C8B70", "belt": "#4A4036", "pants": "#55504A", "boots": "#2F2A26"},
    # One enemy look per era, in the era's palette.
    "enemy_knight": {"skin": "#E8BE98", "jacket": "#9AA3A8", "belt": "#4D5256", "pants": "#5E6A4E", "boots": "#3B3630"},
    "enemy_cowboy": {"skin": "#D9A77C", "jacket": "#B8662E", "belt": "#5B3A22", "pants": "#6E5A44", "boots": "#4A2C1A"},
    "enemy_samurai": {"skin": "#EBC6A2", "jacket": "#7A2E3A", "belt": "#2B2426", "pants": "#3A3F5C", "boots": "#2A2426"},
    "enemy_farm": {"skin": "#E4B58E", "jacket": "#A8432F", "belt": "#5C4632", "pants": "#4B6C8C", "boots": "#4A3426"},
    "enemy_arctic": {"skin": "#EED2BC", "jacket": "#E9EEF2", "belt": "#5B6B7C", "pants": "#2E3D5C", "boots": "#2A2E36"},
    "enemy_soldier": {"skin": "#DDB08C", "jacket": "#5E6B3C", "belt": "#3E3A2A", "pants": "#4E5436", "boots": "#2B2820"},
    "enemy_dinopark": {"skin": "#D8A57E", "jacket": "#3F7A4A", "belt": "#5A4A2E", "pants": "#8C7A52", "boots": "#3A3024"},
    "enemy_apocalypse": {"skin": "#C9A083", "jacket": "#6E5648", "belt": "#3C3834", "pants": "#4C4A46", "boots": "#2C2A28"},
    "enemy_alien": {"skin": "#9FE3C9", "jacket": "#5B3C8C", "belt": "#22D3E6", "pants": "#2E2E48", "boots": "#1E1E2C"},
    # The Samurai era's rope-dropping ninja: hooded, in night indigo.
    "enemy_samurai_ninja": {"skin": "#EBC6A2", "jacket": "#2C2B3E", "belt": "#8A2A34", "pants": "#26253A", "boots": "#18171F", "hood": "#2C2B3E"},
}

def write_skin_sprites(dump, name, pal):
    base = "character/" + name + "/"
    out = {}
    def add(key, sprite):
        dump("sprites/" + base + key + ".json", sprite)
        out[key] = base + key
    for face, key in (("open", "head0"), ("aim", "head1"), ("closed", "head2")):
        add(key, head_sprite(pal["skin"], face, pal.get("hood")))
    jacket, pants = pal["jacket"], pal["pants"]
    add("upper_torso", box_sprite(0.62, 0.6, jacket, shade_down(jacket, 0.6), 16))
    add("mid_torso", box_sprite(0.56, 0.42, jacket, shade_down(jacket, 0.6), 12))
    add("lower_torso", box_sprite(0.56, 0.42, pants, shade_down(pants, 0.6), 12))
    for side, k in (("front", 1.0), ("back", 0.82)):
        add("upper_arm_" + side, bone_sprite(UPPER_ARM, ARM_W, shade_down(jacket, k), shade_down(jacket, 0.55 * k)))
        add("lower_arm_" + side, bone_sprite(LOWER_ARM, ARM_W * 0.92, shade_down(jacket, k), shade_down(jacket, 0.55 * k)))
        add("hand_" + side, {"size": [26, 26], "pixelsPerUnit": PPU, "pivot": [0.5, 0.5],
                             "shapes": [{"type": "circle", "radius": 11, "fill": shade_down(pal["skin"], k), "outline": {"color": shade_down(pal["skin"], 0.55 * k), "width": 2}}]})
        add("upper_leg_" + side, bone_sprite(UPPER_LEG, LEG_W, shade_down(pants, k), shade_down(pants, 0.55 * k)))
        add("lower_leg_" + side, bone_sprite(LOWER_LEG, LEG_W * 0.9, shade_down(pants, k), shade_down(pants, 0.55 * k)))
        add("foot_" + side, {"size": [44, 22], "pixelsPerUnit": PPU, "pivot": [0.32, 0.62],
                             "shapes": [{"type": "roundrect", "rect": [1, 1, 42, 20], "radius": 8, "fill": shade_down(pal["boots"], k + 0.1),
                                         "outline": {"color": shade_down(pal["boots"], 0.5), "width": 2}}]})
    return out

def write_skin_asset(dump, name, s):
    dump("data/skins/" + name + ".json", {
        "type": "SkinConfig",
        "Head0": s["head0"], "Head1": s["head1"], "Head2": s["head2"],
        "UpperTorso": s["upper_torso"], "MidTorso": s["mid_torso"], "LowerTorso": s["lower_torso"],
        "UpperFrontArm": s["upper_arm_front"], "LowerFrontArm": s["lower_arm_front"], "FrontHand": s["hand_front"],
        "UpperBackArm": s["upper_arm_back"], "LowerBackArm": s["lower_arm_back"], "BackHand": s["hand_back"],
        "UpperFrontLeg": s["upper_leg_front"], "LowerFrontLeg": s["lower_leg_front"], "FrontFoot": s["foot_front"],
        "UpperBackLeg": s["upper_leg_back"], "LowerBackLeg": s["lower_leg_back"], "BackFoot": s["foot_back"],
        "Hands": [s["hand_front"]] * 7,
    })

# ---- the era player ----------------------------------------------------------------------------
# The player of the era scenes: input, aim, auto-walk, both fire schedulers and the nine era guns in
# the weapon holder, of which the loadout keeps the current era's and hides the rest.
ERA_WEAPONS = ["knight_crossbow", "cowboy_revolver", "samurai_bow", "farm_pump_shotgun", "arctic_scoped_rifle",
               "soldier_machine_gun", "dinopark_spear_gun", "apocalypse_assault_rifle", "alien_energy_rifle"]
ERA_KEYS = ["knight", "cowboy", "samurai", "farm", "arctic", "soldier", "dinopark", "apocalypse", "alien"]
MACHINE_GUN_ERAS = [5]
# The player keeps one face (skin, belt, boots) across time and dresses for each era.
PLAYER_ERA_SKINS = {
    "player_" + key: {**SKINS["player"], "jacket": jacket, "pants": pants}
    for key, jacket, pants in (
        ("knight", "#E8772E", "#5B5F66"), ("cowboy", "#D9853B", "#4E6C8F"), ("samurai", "#E06A3A", "#3B3550"),
        ("farm", "#E8772E", "#3F6FA0"), ("arctic", "#F08A3C", "#2F4A6E"), ("soldier", "#D97A2B", "#4C5A3A"),
        ("dinopark", "#EE8A3A", "#7A6A48"), ("apocalypse", "#C96A30", "#46443F"), ("alien", "#F0903E", "#2E3352"))
}
# More than a round can fire: the scheduler shoots a few times a second for about a minute.
ROUND_RESERVE_AMMO = 9999
WEAPON_ID0 = 200

def write_era_player(dump, player_objects):
    holder = next(o["id"] for o in objects if o["name"] == "WeaponHolder")
    root = {"id": 1, "components": [
        {"type": "PlayerInputHandler"},
        {"type": "PlayerLoadoutSetup",
         "weaponLoadouts": [{"weapon": {"ref": WEAPON_ID0 + i}, "aimLineLength": 2, "facing": -1} for i in range(len(ERA_WEAPONS))],
         "aimLinePrefab": "weapons/aim_line",
         "skinConfigs": ["skins/player_" + k for k in ERA_KEYS],
         "machineGunMaps": MACHINE_GUN_ERAS, "thrownMaps": [],
         "defaultFirerate": "upgrades/firerate", "gunUpgrade": "upgrades/gun",
         "minHealth": 400, "maxHealth": 1200, "healthCapUpgrades": 40,
         "roundReserveAmmo": ROUND_RESERVE_AMMO},
        {"type": "AutoFireController", "upgrade": "upgrades/firerate"},
        {"type": "MachineGunAutoFireController", "upgrade": "upgrades/firerate", "enabled": False},
        {"type": "PlayerAutoWalk", "walkDirection": -1},
        {"type": "MouseAim", "aimClampRadius": 8},
        {"type": "TouchAimController", "aimClampRadius": 8, "enabled": False},
    ]}
    weapons = [{"id": WEAPON_ID0 + i, "template": "weapons/" + w, "parent": holder, "position": [0.25, -0.05]}
               for i, w in enumerate(ERA_WEAPONS)]
    dump("templates/characters/player_era.json", {"extends": "characters/player", "objects": [root] + weapons})
    dump("templates/weapons/aim_line.json", {"objects": [
        {"id": 1, "name": "Aim Line", "components": [{"type": "AimLine", "range": 5, "width": 0.04, "requireHeldWeapon": True}]},
        {"id": 2, "name": "Beam", "parent": 1, "components": [
            {"type": "SpriteRenderer", "sprite": "white", "color": "#FFFFFF8C", "sortingLayer": "Gun", "sortingOrder": 5}]},
    ]})

# ---- the rig template --------------------------------------------------------------------------
# Filled by build_rig(); the helpers below look names up while it runs.
objects = []
ids = {}
def obj(name, parent=None, pos=(0, 0), comps=(), layer=None, active=True):
    i = len(objects) + 1
    ids[name] = i
    o = {"id": i, "name": name.split("#")[0], "position": [round(pos[0], 4), round(pos[1], 4)], "components": list(comps)}
    if parent:
        o["parent"] = ids[parent]
    if layer:
        o["layer"] = layer
    if not active:
        o["active"] = False
    objects.append(o)
    return i

def ref(name, path=None, index=None):
    r = {"ref": ids[name]}
    if path:
        r["path"] = path
    if index is not None:
        r["index"] = index
    return r

GROUND = ["Default", "Ground"]

def body(kind="Dynamic", mass=1.0, **kw):
    d = {"type": "Rigidbody2D", "bodyType": kind, "mass": mass, "gravityScale": 1, "angularDamping": 0.5}
    d.update(kw)
    return d

def sr(sprite, order):
    return sprite_renderer(sprite, "Characters", order)

def hinge(connected, anchor, lo, hi, enabled=True, name=None):
    h = {"type": "HingeJoint2D", "connectedBody": ref(connected), "anchor": list(anchor), "useLimits": True,
         "limits": {"min": lo, "max": hi}}
    if not enabled:
        h["enabled"] = False
    return h

def capsule(length, width):
    return {"type": "CapsuleCollider2D", "size": [width, length + width], "offset": [0, -length / 2], "direction": "Vertical"}

# Impact sounds per body region (clips under assets/audio/): the trunk thuds, the head knocks, the
# limbs slap lighter. A body that slumps to its knees meets the ground at 1 to 2 units per second,
# one that topples over at 3 to 5, a hard fall at 8 and more; below 0.8 (a settling corpse's
# twitches) nothing sounds. The feet have none: their steps and landings sound as footsteps.
IMPACT = {
    "Head": (["impact/body"], 0.8),
    "Torso": (["impact/heavy", "impact/body"], 1.0),
    "FrontArm": (["impact/limb"], 0.6), "BackArm": (["impact/limb"], 0.5),
    "FrontLeg": (["impact/limb", "impact/body"], 0.7), "BackLeg": (["impact/limb", "impact/body"], 0.6),
}

def impact(group):
    clips, volume = IMPACT[group]
    return {"type": "CharacterImpactSound", "_character": ref("Humanoid"), "_bodyPartGroup": group,
            "_impactClips": clips, "_targetLayers": GROUND, "_volumeMultiplier": volume,
            "_minImpactSpeed": 0.8, "_maxImpactSpeed": 8, "_cooldown": 0.2}

# Damage receivers: which class a part carries, and how much a hit there counts.
def damage_part(kind, multiplier=1.0):
    d = {"type": kind, "Character": {"ref": 1}}
    if multiplier != 1.0:
        d["_damageMultiplier"] = multiplier
    return d

def probe(distance=0.4):
    return {"type": "GroundDetection", "_rayDistance": distance, "_targetLayers": GROUND}

# Sorting orders: back limbs behind the torso, front limbs before it.
ORDER = {"back_leg": 10, "back_arm": 12, "lower_torso": 20, "mid_torso": 21, "upper_torso": 22, "head": 30,
         "front_leg": 40, "front_arm": 42, "hand": 43}

def solver(limb, lower, tip, target, flip):
    for o in objects:
        if o["id"] == ids[limb]:
            o["components"].append({"type": "LimbSolver2D", "lower": ref(lower), "effector": ref(tip), "target": ref(target), "flip": flip})

def part(name):
    return {"Rb": ref(name)}


def build_rig():
    """The rig template's objects; every run builds the same list."""
    objects.clear()
    ids.clear()
    obj("Humanoid", comps=[])  # components filled in below
    obj("LowerTorso", "Humanoid", (0, LOWER_TORSO_Y), [body(mass=MASS["LowerTorso"]), {"type": "BoxCollider2D", "size": [0.5, 0.4]},
                                                     sr("", ORDER["lower_torso"]), {"type": "Balance"}, damage_part("Torso"),
                                                     impact("Torso")])
    obj("MidTorso", "LowerTorso", (0, 0.38), [body(mass=MASS["MidTorso"]), {"type": "BoxCollider2D", "size": [0.5, 0.38]},
                                              sr("", ORDER["mid_torso"]), {"type": "Balance"}, damage_part("Torso"), impact("Torso")])
    objects[-1]["components"].append(hinge("LowerTorso", (0, -0.19), -20, 20))
    obj("UpperTorso", "MidTorso", (0, 0.45), [body(mass=MASS["UpperTorso"]), {"type": "BoxCollider2D", "size": [0.56, 0.52]},
                                              sr("", ORDER["upper_torso"]), {"type": "Balance"}, damage_part("Torso"), impact("Torso")])
    objects[-1]["components"].append(hinge("MidTorso", (0, -0.24), -20, 20))
    obj("Head", "UpperTorso", (0.02, 0.62), [body(mass=MASS["Head"]), {"type": "CircleCollider2D", "radius": HEAD_R * 0.95},
                                             sr("", ORDER["head"]), {"type": "Balance"}, damage_part("Head", 4.0), impact("Head")])
    objects[-1]["components"].append(hinge("UpperTorso", (0, -0.3), -50, 50))
    obj("HelmetOverlay", "Head", (0, 0), [dict(sr("", ORDER["head"] + 1), enabled=False)])
    obj("UpperTorsoOverlay", "UpperTorso", (0, 0), [dict(sr("", ORDER["upper_torso"] + 1), enabled=False)])
    obj("MidTorsoOverlay", "MidTorso", (0, 0), [dict(sr("", ORDER["mid_torso"] + 1), enabled=False)])
    obj("LowerTorsoOverlay", "LowerTorso", (0, 0), [dict(sr("", ORDER["lower_torso"] + 1), enabled=False)])

    # The weapon holder hangs on the upper torso in its rest pose; the aim pose is the other hinge.
    obj("WeaponHolder", "UpperTorso", (0.25, -0.15), [body(mass=MASS["WeaponHolder"]), {"type": "BoxCollider2D", "size": [0.1, 0.1], "isTrigger": True},
                                                       {"type": "Balance"}])
    objects[-1]["components"].append(hinge("UpperTorso", (0, 0), -30, 30))
    objects[-1]["components"].append(hinge("UpperTorso", (0, 0), -30, 30, enabled=False))

    shoulder = SHOULDER_Y - (LOWER_TORSO_Y + 0.38 + 0.45)
    for side in ("Back", "Front"):
        key = side.lower()
        obj("Upper%sArm" % side, "UpperTorso", (0.0, shoulder), [body("Kinematic", MASS["UpperArm"]), capsule(UPPER_ARM, ARM_W), sr("", ORDER[key + "_arm"]),
                                                              damage_part("BodyPart", 0.8), impact(side + "Arm")], layer=None)
        objects[-1]["components"].append(hinge("UpperTorso", (0, 0), -150, 150, enabled=False))
        obj("Lower%sArm" % side, "Upper%sArm" % side, (0, -UPPER_ARM), [body("Kinematic", MASS["LowerArm"]), capsule(LOWER_ARM, ARM_W * 0.9),
                                                                        sr("", ORDER[key + "_arm"] + 1), damage_part("BodyPart", 0.8), impact(side + "Arm")])
        objects[-1]["components"].append(hinge("Upper%sArm" % side, (0, 0), -150, 5))
        obj("%sHand" % side, "Lower%sArm" % side, (0, -LOWER_ARM), [sr("", ORDER[key + "_arm"] + 2)])
        obj("%sArmTip" % side, "Lower%sArm" % side, (0, -LOWER_ARM), [])

    hip = HIP_Y - LOWER_TORSO_Y
    for side in ("Back", "Front"):
        key = side.lower()
        obj("Upper%sLeg" % side, "LowerTorso", (0.0, hip), [body("Kinematic", MASS["UpperLeg"]), capsule(UPPER_LEG, LEG_W), sr("", ORDER[key + "_leg"]),
                                                          {"type": "Balance"}, damage_part("Leg", 0.8), impact(side + "Leg")])
        objects[-1]["components"].append(hinge("LowerTorso", (0, 0), -100, 30, enabled=False))
        obj("Lower%sLeg" % side, "Upper%sLeg" % side, (0, -UPPER_LEG), [body("Kinematic", MASS["LowerLeg"]), capsule(LOWER_LEG, LEG_W * 0.9),
                                                                       sr("", ORDER[key + "_leg"] + 1), {"type": "Balance"}, damage_part("Leg", 0.8),
                                                                       impact(side + "Leg")])
        objects[-1]["components"].append(hinge("Upper%sLeg" % side, (0, 0), -5, 140))
        obj("%sLegProbe" % side, "Lower%sLeg" % side, (0, -0.1), [probe(0.45)])
        foot_y = -(LOWER_LEG)
        obj("%sFoot" % side, "Lower%sLeg" % side, (0, foot_y), [body("Kinematic", MASS["Foot"]), {"type": "BoxCollider2D", "size": [0.38, 0.14], "offset": [0.06, -0.1]},
                                                               sr("", ORDER[key + "_leg"] + 2), {"type": "Balance"}, damage_part("Leg", 0.8),
                                                               {"type": "FootAlignment", "_groundLayer": GROUND}])
        objects[-1]["components"].append(hinge("Lower%sLeg" % side, (0, 0), -40, 40))
        obj("%sFootProbe" % side, "%sFoot" % side, (0, -0.12), [probe(0.4)])

    # IK targets live beside the body (not under it), so the solvers have something still to reach for.
    obj("IKTargets", "Humanoid", (0, 0), [])
    for side in ("Back", "Front"):
        obj("%sFootTarget" % side, "IKTargets", (0.0, 0.1875), [body("Kinematic", MASS["Target"])])
        obj("%sFootTargetProbe" % side, "%sFootTarget" % side, (0, -0.02), [probe(0.4)])
    for side, dx in (("Back", -0.05), ("Front", 0.12)):
        obj("%sHandTarget" % side, "LowerTorso", (dx, 0.0), [body("Kinematic", MASS["Target"]), dict(sr("", ORDER["hand"]), enabled=False)])

    # Limb solvers on the upper bones.
    for side in ("Back", "Front"):
        solver("Upper%sLeg" % side, "Lower%sLeg" % side, "%sFoot" % side, "%sFootTarget" % side, False)
        solver("Upper%sArm" % side, "Lower%sArm" % side, "%sArmTip" % side, "%sHandTarget" % side, True)

    root = objects[0]
    root["components"] = [
        {"type": "Character",
         "Skin": "skins/enemy",
         "IKManager": ref("Humanoid"), "IKTargets": ref("IKTargets"),
         "Head": part("Head"), "UpperTorso": part("UpperTorso"), "MidTorso": part("MidTorso"), "LowerTorso": part("LowerTorso"),
         "UpperFrontArm": part("UpperFrontArm"), "LowerFrontArm": part("LowerFrontArm"),
         "UpperBackArm": part("UpperBackArm"), "LowerBackArm": part("LowerBackArm"),
         "UpperFrontLeg": part("UpperFrontLeg"), "LowerFrontLeg": part("LowerFrontLeg"), "FrontFoot": part("FrontFoot"),
         "UpperBackLeg": part("UpperBackLeg"), "LowerBackLeg": part("LowerBackLeg"), "BackFoot": part("BackFoot"),
         "HelmetOverlay": ref("HelmetOverlay"), "UpperTorsoOverlay": ref("UpperTorsoOverlay"),
         "MidTorsoOverlay": ref("MidTorsoOverlay"), "LowerTorsoOverlay": ref("LowerTorsoOverlay"),
         "HeadHinge": ref("Head"), "UpperTorsoHinge": ref("UpperTorso"), "MidTorsoHinge": ref("MidTorso"),
         "RestHinge": ref("WeaponHolder", index=0), "AimHinge": ref("WeaponHolder", index=1),
         "UpperFrontArmHinge": ref("UpperFrontArm"), "LowerFrontArmHinge": ref("LowerFrontArm"),
         "UpperBackArmHinge": ref("UpperBackArm"), "LowerBackArmHinge": ref("LowerBackArm"),
         "UpperFrontLegHinge": ref("UpperFrontLeg"), "LowerFrontLegHinge": ref("LowerFrontLeg"), "FrontFootHinge": ref("FrontFoot"),
         "UpperBackLegHinge": ref("UpperBackLeg"), "LowerBackLegHinge": ref("LowerBackLeg"), "BackFootHinge": ref("BackFoot"),
         "FrontHand": ref("FrontHand"), "BackHand": ref("BackHand"),
         "FrontHandIKTarget": ref("FrontHandTarget"), "BackHandIKTarget": ref("BackHandTarget"),
         "FrontFootIKTarget": ref("FrontFootTarget"), "BackFootIKTarget": ref("BackFootTarget"),
         "FrontFootAlignment": ref("FrontFoot"), "BackFootAlignment": ref("BackFoot"),
         "FrontFootBodyPart": ref("FrontFoot"), "BackFootBodyPart": ref("BackFoot"),
         "FrontFootDetection": ref("FrontFootProbe"), "BackFootDetection": ref("BackFootProbe"),
         "FrontFootTargetDetection": ref("FrontFootTargetProbe"), "BackFootTargetDetection": ref("BackFootTargetProbe"),
         "FrontLegDetection": ref("FrontLegProbe"), "BackLegDetection": ref("BackLegProbe")},
        {"type": "BodyPhysicsController"},
        {"type": "LegsController", "_groundLayers": GROUND, "_stepClip": "footstep/1"},
        dict({"type": "TorsoHeightController", "_targetLayers": GROUND}, **spring_values()),
        {"type": "CharacterMovement"},
        {"type": "CharacterRotation", "WeaponHolderBalance": ref("WeaponHolder")},
        {"type": "CharacterSkin"},
        {"type": "CharacterHealth"},
        {"type": "WeaponManager", "WeaponHolder": ref("WeaponHolder")},
        {"type": "IKManager2D", "solvers": [ref("UpperFrontLeg"), ref("UpperBackLeg"), ref("UpperFrontArm"), ref("UpperBackArm")]},
    ]
    return objects


def main(argv=None):
    args = arguments(__doc__).parse_args(argv)
    out = Output(__file__, args.out)
    dump = out.dump
    objects = build_rig()
    dump("templates/characters/humanoid.json", {"objects": objects})
    # Variants: the player keeps its layers; enemies start on the enemy layer. Every player part is
    # tagged "Player" so a trigger can tell the player's body from anything else touching it.
    player_objects = [{"id": 1, "name": "Player", "tag": "Player", "components": [{"type": "Character", "IsPlayer": True, "Skin": "skins/player"}]}]
    enemy_objects = [{"id": 1, "name": "Enemy", "components": [{"type": "Character", "IsPlayer": False, "Skin": "skins/enemy"}]}]
    for o in objects:
        player_objects.append({"id": o["id"], "layer": "Player", "tag": "Player"})
        enemy_objects.append({"id": o["id"], "layer": "Enemy"})
    dump("templates/characters/player.json", {"extends": "characters/humanoid", "objects": player_objects})
    dump("templates/characters/enemy.json", {"extends": "characters/humanoid", "objects": enemy_objects})

    write_era_player(dump, player_objects)

    for name, pal in {**SKINS, **PLAYER_ERA_SKINS}.items():
        write_skin_asset(dump, name, write_skin_sprites(dump, name, pal))
    out.finish()
    print("wrote", len(objects), "rig objects")


if __name__ == "__main__":
    main()
