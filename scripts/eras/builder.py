"""Builds an era from its module: draws its art, walks its placements through the era's seeded
stream, and lays the scene out around them (backdrop, ground, gates, characters, the round's HUD).
Also the sprites and sound every era's round shares."""
import random

from assetgen import along, sprite_renderer as sr
from eras import camera_rig
from eras.art import Spr
from eras.layout import CAMERA, FINISH_X, LAYERS, MAP_LEFT, MAP_RIGHT, MOBS, START_ENEMIES, START_X, At, Scatter, Tile, Wave

# Every era names these four props: the start barrier, the finish gate and its posts, the flag
# marking the best distance.
GATES = ("start_gate", "finish_gate", "finish_posts", "flag")


def sprite_name(era, local):
    return "eras/%s/%s" % (era.key, local)


class Layout:
    """An era's drawn sprites (by their asset name) and what each layer places, in order."""

    def __init__(self, era, sky, ground, sprites, layers, waves=()):
        self.era, self.sky, self.ground, self.sprites, self.layers = era, sky, ground, sprites, layers
        self.waves = list(waves)

    def name(self, local):
        return sprite_name(self.era, local)


def lay_out(module):
    """Draws the era's art (the ground first, then its props, through one seeded stream) and places
    it. Placements draw from a second stream, seeded by the era's name, in the order listed."""
    era = module.ERA
    art = random.Random(module.SEED)
    sky = module.sky()
    ground = module.ground(art)
    props = module.props(art)
    missing = [g for g in GATES if g not in props]
    if missing:
        raise ValueError("era %s draws no %s" % (era.name, ", ".join(missing)))
    layers = {layer: [] for layer in LAYERS}
    stream = random.Random(sum(map(ord, era.name)) * 7919)

    def drawn(v):
        return stream.uniform(*v) if isinstance(v, tuple) else v

    def put(p, sprite, x, y, scale, flip):
        layers[p.layer].append((sprite_name(era, sprite), x, y, scale, p.order, flip))

    def place(p, sprites, x):
        # Picked, then y, then scale, then the mirror: the stream's order for one placement.
        sprite = sprites[stream.randrange(len(sprites))] if isinstance(sprites, list) else sprites
        y = drawn(p.y)
        scale = drawn(p.scale)
        put(p, sprite, x, y, scale, bool(p.flip) and stream.random() < p.flip)

    for p in module.PLACES:
        if not isinstance(p, (At, Scatter, Tile)):
            raise TypeError("era %s: %r is not a placement" % (era.name, p))
        if p.layer not in layers:
            raise ValueError("era %s places on an unknown layer %r" % (era.name, p.layer))
        named = p.sprites if isinstance(p, Scatter) else p.sprite
        for sprite in named if isinstance(named, list) else [named]:
            if sprite not in props:
                raise ValueError("era %s places %r, which it does not draw" % (era.name, sprite))
    for p in module.PLACES:
        if isinstance(p, Tile):
            for x in along(MAP_RIGHT, MAP_LEFT - p.width, p.width):
                put(p, p.sprite, x + p.offset, p.y, 1.0, False)
        elif isinstance(p, Scatter):
            start = p.start if p.start is not None else MAP_RIGHT - stream.uniform(0, p.step)
            for x in along(start, MAP_LEFT, p.step, stream, p.jitter):
                if not any(a >= x >= b for a, b in p.skip):
                    place(p, p.sprites, x)
        else:
            for x in p.xs:
                place(p, p.sprite, x)
    waves = getattr(module, "WAVES", [])
    for w in waves:
        if not isinstance(w, Wave):
            raise TypeError("era %s: %r is not a wave" % (era.name, w))
    return Layout(era, sky, ground, {sprite_name(era, k): v for k, v in props.items()}, layers, waves)


# ---- the era's enemies -------------------------------------------------------------------------

def enemy_template(era):
    return "characters/enemies/" + era.key


# An enemy backs off at three quarters of its walking speed; at this speed it still outpaces the
# walking player (2.5), so it holds its distance band instead of being walked into.
ENEMY_WALK_SPEED = 3.4


def enemy_templates(dump, module):
    """The era's enemy: the humanoid enemy in the era's skin with the era's gun in its hands, a
    brain running the era's behaviour, and the hook that tells the shard system of its death. The
    waiting variant's brain is off until the round manager wakes it at the round's start."""
    era = module.ERA
    behaviour = "ai/" + era.key
    dump("templates/%s.json" % enemy_template(era), {
        "extends": "characters/enemy",
        "objects": [
            {"id": 1, "name": era.name + " Enemy", "components": [
                {"type": "Character", "Skin": "skins/enemy_" + era.key, "AIBehavior": behaviour},
                {"type": "AIBrain", "Behavior": behaviour},
                {"type": "CharacterMovement", "WalkSpeed": ENEMY_WALK_SPEED},
                {"type": "EnemyDroppingShard"}]},
            {"id": 100, "template": "weapons/" + module.GUN, "parent": 10, "position": [0.25, -0.05]}]})
    dump("templates/%s_waiting.json" % enemy_template(era), {
        "extends": enemy_template(era),
        "objects": [{"id": 1, "components": [{"type": "AIBrain", "enabled": False}]}]})
    for mob in sorted({w.mob for w in getattr(module, "WAVES", []) if w.mob}):
        dump("templates/%s.json" % mob_template(era, mob), special_mob(module, mob))
    own = {"type": "AIBehavior"}
    own.update(module.BRAIN)
    dump("data/%s.json" % behaviour, own)
    if hasattr(module, "DROPPER_BRAIN"):
        # A let-down mob that fights its own way: the era's brain with the era's changes.
        dropper = dict(own)
        dropper.update(module.DROPPER_BRAIN)
        dump("data/%s.json" % dropper_behaviour(era), dropper)
    for band in range(1, BANDS):
        # The same gunman holding a band further out, and able to shoot from there.
        far = dict(own)
        for key in ("KeepDistance", "WalkDistance", "MaxShootDistance"):
            far[key] = round(own[key] + band * BAND_STEP, 2)
        dump("data/%s.json" % band_behaviour(era, band), far)
        dump("templates/%s.json" % band_template(era, band), {
            "extends": enemy_template(era),
            "objects": [{"id": 1, "components": [
                {"type": "Character", "AIBehavior": band_behaviour(era, band)},
                {"type": "AIBrain", "Behavior": band_behaviour(era, band)}]}]})


# The gunmen of a timeline hold their distance in bands BAND_STEP apart, one spawner after another,
# so that those sent together spread out in front of the player instead of standing in one heap.
BANDS = 3
BAND_STEP = 2.5


def band_behaviour(era, band):
    return "ai/%s_band%d" % (era.key, band)


def band_template(era, band):
    return "%s_band%d" % (enemy_template(era), band) if band else enemy_template(era)


def wave_templates(era, waves):
    """The template each wave of a timeline sends: its special mob, or the gunman of its band."""
    out, gunmen = [], 0
    for w in waves:
        if w.mob:
            out.append(mob_template(era, w.mob))
        else:
            out.append(band_template(era, gunmen % BANDS))
            gunmen += 1
    return out


def dropper_behaviour(era):
    return "ai/%s_dropper" % era.key


def mob_template(era, mob):
    return "%s_%s" % (enemy_template(era), mob)


# How fast a dropper's rope is let down (units a second): from its spawner's height the mob reaches
# the ground in about three seconds, long enough to be seen and shot on the way.
ROPE_SPEED = 2.2
# The rope of the mob templates (the object that carries the hinge).
ROPE = 40


def lowering_rope():
    return {"id": ROPE, "components": [{"type": "TransformChanger", "transformChangeMode": "Speed",
                                        "positionSpeed": [0, -ROPE_SPEED, 0]}]}


def special_mob(module, mob):
    """The era's special mob of a kind: a crawler of the era's breed, a crawler or a gunman let down
    on a rope, or a winged diver in the era's skin. Each hands its death to the shard system."""
    era = module.ERA
    crawler = getattr(module, "CRAWLER", "enemies/crawler_apocalypse")
    shard = {"type": "EnemyDroppingShard"}
    if mob == "crawler":
        return {"extends": crawler, "objects": [{"id": 1, "name": era.name + " Crawler", "components": [shard]}]}
    if mob == "dropping_crawler":
        return {"extends": "enemies/crawler_dropping",
                "objects": [{"id": 1, "name": era.name + " Dropping Crawler", "components": [shard]}, lowering_rope()]}
    behaviour = "ai/" + era.key
    if mob == "dropper":
        # The gunman of the era, asleep on its rope until it lands or is cut loose; an era may
        # dress it in a look of its own (DROPPER: name and skin).
        name, skin = getattr(module, "DROPPER", ("Dropper", era.key))
        if hasattr(module, "DROPPER_BRAIN"):
            behaviour = dropper_behaviour(era)
        return {"extends": "enemies/dropper", "objects": [
            {"id": 1, "name": era.name + " " + name, "components": [
                {"type": "Character", "Skin": "skins/enemy_" + skin, "AIBehavior": behaviour},
                {"type": "AIBrain", "Behavior": behaviour, "enabled": False}, shard]},
            lowering_rope(),
            {"id": 100, "template": "weapons/" + module.GUN, "parent": 10, "position": [0.25, -0.05]}]}
    return {"extends": "enemies/flyer", "objects": [
        {"id": 1, "name": era.name + " Flyer", "components": [
            {"type": "Character", "Skin": "skins/enemy_" + era.key}, shard]}]}


def add_spawners(sc, lay, player):
    """The spawn points that follow the player and the timeline that switches their spawners."""
    entries = []
    templates = wave_templates(lay.era, lay.waves)
    for i, w in enumerate(lay.waves):
        point = sc.add("Spawn Point %d" % (i + 1), pos=(START_X + w.offset, 0.0), comps=[
            {"type": "EnemySpawnFollow", "groundMask": ["Ground"], "player": {"ref": player, "path": "LowerTorso"}}])
        spawner = {"type": "EnemySpawner", "enabled": False, "_enemyPrefab": templates[i],
                   "_respawnDelay": w.respawn, "_onlySpawnOneAtATime": w.interval is None}
        if w.interval is not None:
            spawner["_spawnInterval"] = w.interval
        # Gunmen a little above the ground, where the placed enemies stand too; special mobs at
        # their own height.
        sid = sc.add("Enemy Spawner %d" % (i + 1), point, (0.0, MOBS[w.mob] if w.mob else 0.3), [spawner])
        entries.append({"spawner": {"ref": sid}, "startTime": w.start, "stopTime": w.stop})
    sc.add("Mob Spawn Manager", comps=[{"type": "MobSpawnManager", "spawners": entries}])


# ---- the scene file ---------------------------------------------------------------------------

class Scene:
    def __init__(self):
        self.objects = []

    def add(self, name, parent=None, pos=None, comps=(), scale=None, **extra):
        i = len(self.objects) + 1
        o = {"id": i, "name": name}
        if parent:
            o["parent"] = parent
        o.update(extra)
        if pos is not None:
            o["position"] = [round(pos[0], 3), round(pos[1], 3)]
        if scale is not None:
            o["scale"] = [round(scale[0], 3), round(scale[1], 3)]
        o["components"] = list(comps)
        self.objects.append(o)
        return i

    def raw(self, entry):
        i = len(self.objects) + 1
        e = {"id": i}
        e.update(entry)
        self.objects.append(e)
        return i


# The round's progress bar: from this far in from the left (past the counters) to this fraction
# of the screen's width.
BAR_LEFT, BAR_RIGHT = 272, 0.68

# The start screen's upgrade row covers the bottom 166 px, so the era caption moves up: its
# centre this far below the top, clear of the counters' height and above the player's head.
CAPTION_FROM_TOP = 192


def rt(anchor_min=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5), size=(100, 100), pos=(0, 0)):
    return {"type": "RectTransform", "anchorMin": list(anchor_min), "anchorMax": list(anchor_max or anchor_min),
            "pivot": list(pivot), "sizeDelta": list(size), "anchoredPosition": list(pos)}


STRETCH = dict(anchor_min=(0, 0), anchor_max=(1, 1), size=(0, 0))


def label(text, size, color="#FFFFFFFF", align="MiddleCenter", outline=3, outline_color="#1E1A26FF", shadow=True):
    comps = [{"type": "Label", "text": text, "fontSize": size, "bold": True, "alignment": align, "color": color,
              "wordWrap": False, "outlineWidth": outline, "outlineColor": outline_color, "raycastTarget": False}]
    if shadow:
        comps.append({"type": "Shadow", "effectColor": "#00000066", "effectDistance": [2, -3]})
    return comps


# ---- the round HUD's sprites and sound, shared by every era ------------------------------------

def hud_sprites(dump):
    # Dark rim and light rim around a lighter groove: the rims read on a pale sky, the groove and
    # the light rim on a night one.
    track = {"comment": "Progress bar track: a dark rounded bar with a light rim round a faintly lit groove, a soft shadow; nine-sliced.",
             "size": [96, 40], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
             "shapes": [{"type": "roundrect", "rect": [2, 5, 92, 34], "radius": 17, "fill": "#00000040", "softness": 4},
                        {"type": "roundrect", "rect": [2, 2, 92, 34], "radius": 17, "fill": "#1E1A26D0",
                         "outline": {"color": "#FFFFFFD8", "width": 3}},
                        {"type": "roundrect", "rect": [7, 7, 82, 24], "radius": 12, "fill": "#FFFFFF38"}]}
    fill = {"comment": "Progress bar fill: white (tinted per era) with a soft highlight; nine-sliced.",
            "size": [64, 26], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
            "shapes": [{"type": "roundrect", "rect": [0, 0, 64, 26], "radius": 13, "fill": "#FFFFFF",
                        "outline": {"color": "#00000038", "width": 2},
                        "highlight": {"color": "#FFFFFF80", "top": 0.12, "bottom": 0.4, "inset": 4, "softness": 2}}]}
    pill = {"comment": "A dark translucent pill behind the start prompt; nine-sliced.",
            "size": [96, 72], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
            "shapes": [{"type": "roundrect", "rect": [4, 4, 88, 64], "radius": 32, "fill": "#14101C70", "softness": 3}]}
    finish = Spr(0.4, 0.4, 100, (0.5, 0.5), "A chequered finish flag icon for the end of the progress bar.")
    finish.rrect(0.07, 0.02, 0.04, 0.36, 0.02, "#F4F0E8", ol="#1E1A26", ow=1.5)
    finish.rect(0.11, 0.17, 0.26, 0.2, "#F4F0E8", ol="#1E1A26", ow=2)
    for i in range(4):
        for j in range(3):
            if (i + j) % 2 == 0:
                finish.rect(0.12 + i * 0.062, 0.18 + j * 0.06, 0.062, 0.06, "#1E1A26", soft=0.5)
    dump("sprites/eras/hud/track.json", track)
    dump("sprites/eras/hud/fill.json", fill)
    dump("sprites/eras/hud/pill.json", pill)
    dump("sprites/eras/hud/finish_icon.json", finish.json())


def die_sound():
    return {
        "comment": "a soft falling tone for the player's death: two gliding sines and a hushed low body",
        "length": 0.7,
        "peak": 0.32,
        "voices": [
            {"wave": "sine", "frequency": 523.25, "frequencyEnd": 196.0, "glide": 0.55, "attack": 0.012, "decay": 0.5, "sustain": 0.0, "release": 0.12},
            {"wave": "triangle", "frequency": 261.6, "frequencyEnd": 98.0, "glide": 0.6, "gain": 0.35, "attack": 0.02, "decay": 0.55, "sustain": 0.0, "release": 0.12},
            {"wave": "sine", "frequency": 659.25, "frequencyEnd": 246.9, "glide": 0.5, "gain": 0.18, "start": 0.04, "attack": 0.02, "decay": 0.35, "sustain": 0.0, "release": 0.1},
            {"wave": "pink", "gain": 0.05, "attack": 0.01, "decay": 0.2, "sustain": 0.0, "release": 0.05, "filter": {"type": "lowpass", "cutoff": 900, "cutoffEnd": 250}}
        ]
    }


# ---- the economy's sprites and sounds: confetti, coins, purchases, the doubled multiplier --------

CONFETTI_COLOURS = ("#FFC83D", "#3DD6FF", "#FF5C7A", "#7BE07B", "#B48CFF")


def confetti_sprites(dump):
    """White pieces (tinted per particle system): a strip and a little square, rounded, with a
    darker edge so they read on the dimmed panel and on a pale sky alike."""
    strip = {"comment": "Confetti strip: a small white rounded bar with a soft edge; tinted by its particle system.",
             "size": [18, 8], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
             "shapes": [{"type": "roundrect", "rect": [1, 1, 16, 6], "radius": 2, "fill": "#FFFFFF",
                         "outline": {"color": "#00000030", "width": 1}}]}
    square = {"comment": "Confetti square: a small white rounded square with a soft edge; tinted by its particle system.",
              "size": [11, 11], "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
              "shapes": [{"type": "roundrect", "rect": [1, 1, 9, 9], "radius": 2, "fill": "#FFFFFF",
                          "outline": {"color": "#00000030", "width": 1}}]}
    dump("sprites/eras/hud/confetti_strip.json", strip)
    dump("sprites/eras/hud/confetti_square.json", square)


def _chime(freq, start, gain=1.0, decay=0.22):
    """A bell-like note: a sine with a quiet octave and a short triangle body, no click."""
    return [{"wave": "sine", "frequency": freq, "start": start, "gain": gain, "attack": 0.003, "decay": decay, "sustain": 0, "release": 0.05},
            {"wave": "sine", "frequency": freq * 2, "start": start, "gain": gain * 0.2, "attack": 0.003, "decay": decay * 0.4, "sustain": 0, "release": 0.03},
            {"wave": "triangle", "frequency": freq, "start": start, "gain": gain * 0.15, "attack": 0.003, "decay": 0.06, "sustain": 0, "release": 0.02}]


def economy_sounds():
    """The economy's clips by asset name (under audio/), soft-edged and quiet like the rest."""
    return {
        "ui/coin_pop": {
            "comment": "one coin popping out of the fallen player: a short bright ding, quiet (up to 25 play in a row)",
            "length": 0.22, "peak": 0.22,
            "voices": _chime(1975.5, 0.0, decay=0.12)},
        "ui/coin_collect": {
            "comment": "the coins landing in the counter: a quick rising run of chimes over a soft shimmer",
            "length": 0.75, "peak": 0.38, "seed": 5,
            "voices": _chime(1318.5, 0.0, 0.8) + _chime(1568.0, 0.06, 0.8) + _chime(1975.5, 0.12, 0.9) + _chime(2637.0, 0.2, 1.0, 0.35)
            + [{"wave": "noise", "gain": 0.05, "attack": 0.02, "decay": 0.4, "sustain": 0, "release": 0.1,
                "filter": {"type": "highpass", "cutoff": 6000}}]},
        "ui/purchase": {
            "comment": "an upgrade bought with coins: a soft two-note ka-ching",
            "length": 0.4, "peak": 0.3,
            "voices": [{"wave": "pink", "gain": 0.12, "attack": 0.002, "decay": 0.05, "sustain": 0, "release": 0.02,
                        "filter": {"type": "bandpass", "cutoff": 3200, "q": 1.5}}]
            + _chime(1174.7, 0.02, 0.8, 0.14) + _chime(1760.0, 0.1, 1.0, 0.26)},
        "ui/confetti": {
            "comment": "the level-cleared confetti: a soft pop and a fizzing shower",
            "length": 0.9, "peak": 0.3, "seed": 9,
            "voices": [{"wave": "sine", "frequency": 320, "frequencyEnd": 120, "glide": 0.08, "attack": 0.002, "decay": 0.1, "sustain": 0, "release": 0.03},
                       {"wave": "noise", "gain": 0.5, "attack": 0.002, "decay": 0.04, "sustain": 0, "release": 0.02,
                        "filter": {"type": "bandpass", "cutoff": 1800, "q": 1.2}},
                       {"wave": "noise", "gain": 0.22, "start": 0.04, "attack": 0.05, "decay": 0.6, "sustain": 0, "release": 0.15,
                        "filter": {"type": "highpass", "cutoff": 5000, "cutoffEnd": 8000}}]},
        "ui/multiplier_charge": {
            "comment": "the multiplier gathering itself: a rising hushed swell",
            "length": 1.0, "peak": 0.26, "seed": 3,
            "voices": [{"wave": "triangle", "frequency": 220, "frequencyEnd": 660, "glide": 0.9, "attack": 0.55, "decay": 0.32, "sustain": 0, "release": 0.08, "gain": 0.6},
                       {"wave": "pink", "gain": 0.3, "attack": 0.7, "decay": 0.2, "sustain": 0, "release": 0.05,
                        "filter": {"type": "lowpass", "cutoff": 600, "cutoffEnd": 4000}}]},
        "ui/multiplier_burst": {
            "comment": "the multiplier doubling: a bright burst chord",
            "length": 0.8, "peak": 0.34,
            "voices": _chime(1046.5, 0.0, 0.8, 0.4) + _chime(1318.5, 0.0, 0.7, 0.4) + _chime(1568.0, 0.0, 0.7, 0.45)
            + [{"wave": "sine", "frequency": 180, "frequencyEnd": 90, "glide": 0.15, "attack": 0.002, "decay": 0.2, "sustain": 0, "release": 0.05, "gain": 0.6}]},
        "ui/multiplier_knock": {
            "comment": "the new multiplier knocking the old one aside: a low wooden thump with a click",
            "length": 0.3, "peak": 0.34, "seed": 4,
            "voices": [{"wave": "sine", "frequency": 160, "frequencyEnd": 70, "glide": 0.12, "attack": 0.002, "decay": 0.16, "sustain": 0, "release": 0.04},
                       {"wave": "noise", "gain": 0.35, "attack": 0.001, "decay": 0.03, "sustain": 0, "release": 0.01,
                        "filter": {"type": "bandpass", "cutoff": 2200, "q": 2.0}}]},
        "ui/multiplier_grow": {
            "comment": "the doubled multiplier swelling up: a warm rising major third",
            "length": 1.0, "peak": 0.3,
            "voices": [{"wave": "sine", "frequency": 523.25, "frequencyEnd": 659.25, "glide": 0.7, "attack": 0.25, "decay": 0.6, "sustain": 0, "release": 0.1},
                       {"wave": "triangle", "frequency": 784.0, "frequencyEnd": 987.8, "glide": 0.7, "gain": 0.35, "attack": 0.3, "decay": 0.55, "sustain": 0, "release": 0.1}]
            + _chime(1975.5, 0.7, 0.6, 0.2)},
    }


# ---- building a scene -------------------------------------------------------------------------

def build_scene(lay, camera=CAMERA, preview=False):
    e = lay.era
    sc = Scene()
    sc.add("World Services", comps=[
        {"type": "ObjectPoolManager"},
        {"type": "AudioManager", "_soundPlayerPrefab": "world/sound_player"},
        {"type": "UIAudioManager", "confettiClip": "ui/confetti", "chargeClip": "ui/multiplier_charge",
         "mergeClip": "ui/multiplier_burst"},
        {"type": "DamagePopupHandler", "popupPrefab": "ui/damage_number", "headshotPrefab": "ui/headshot_text",
         "firerateUpgrade": "upgrades/firerate"},
        {"type": "SplatManager", "_splatPrefab": "effects/splat"}])
    sc.add("Main Camera", pos=camera, tag="MainCamera",
           comps=[{"type": "Camera", "orthographicSize": 7, "backgroundColor": e.camera_bg}])

    # Backdrop: sky and decorations, then the three depth layers, each under its own root so a
    # later depth effect can move a whole layer at once.
    back = sc.add("Backdrop", pos=(0, 0))
    span = MAP_RIGHT - MAP_LEFT
    mid_x = (MAP_RIGHT + MAP_LEFT) / 2
    sc.add("Sky", back, (mid_x, 4.0), [sr("sky/" + e.key, "Background", 0)], scale=(span / 2, 1.0))
    sc.add("Sky Top", back, (mid_x, 12.0 + 10), [sr("white", "Background", 0, e.sky_top + "FF")], scale=(span, 20.02))
    for (sp, x, y, s, order, _) in lay.layers["Sky"]:
        sc.add("Sky Detail", back, (x, y), [sr(sp, "Background", order)], scale=(s, s))
    for layer in ("Far", "Middle", "Near"):
        root = sc.add(layer + " Layer", back, (0, 0))
        for (sp, x, y, s, order, flip) in sorted(lay.layers[layer], key=lambda t: -t[1]):
            sc.add(sp.split("/")[-1].replace("_", " ").title(), root, (x, y), [sr(sp, layer, order, flip=flip)],
                   scale=None if s == 1.0 else (s, s))

    # Ground: the collider's top is y = 0 over the whole map.
    g = sc.add("Ground", pos=(0, 0), layer="Ground",
               comps=[{"type": "BoxCollider2D", "size": [span, 10], "offset": [mid_x, -5]}])
    sc.add("Ground Fill", g, (mid_x, -6.0), [sr("white", "Ground", -1, e.ground_fill)], scale=(span + 8, 8))
    for x in along(MAP_RIGHT + 2, MAP_LEFT - 4, 4):
        sc.add("Ground Tile", g, (x, 0), [sr("ground/" + e.key, "Ground")])

    barrier = sc.add("Start Barrier", pos=(-2.5, 0), layer="Default",
                     comps=[sr(lay.name("start_gate"), "Default", 0), {"type": "BoxCollider2D", "size": [1, 4], "offset": [0, 2]}])
    sc.add("Finish Posts", pos=(FINISH_X - 1.5, -0.2), comps=[sr(lay.name("finish_posts"), "Near", 21)])
    finish_gate = sc.add("Finish Barrier", pos=(FINISH_X - 1.5, 6.0), comps=[sr(lay.name("finish_gate"), "Near", 20)])
    trigger = sc.add("Finish Trigger", pos=(FINISH_X, 0), comps=[
        {"type": "BoxCollider2D", "size": [2, 20], "offset": [0, 5], "isTrigger": True},
        {"type": "BarrierTrigger", "barrier": {"ref": finish_gate}}])
    flag = sc.add("High Score Flag", pos=(0, 0), comps=[sr(lay.name("flag"), "Default", 1)])

    player = sc.raw({"template": "characters/player_era", "position": [START_X, 0.3]})
    waiting = [sc.raw({"template": enemy_template(e) + "_waiting", "position": [x, 0.3]}) for x in START_ENEMIES]
    add_spawners(sc, lay, player)

    gm_id = len(sc.objects) + 1
    # Filled in once the HUD ids are known.
    gm = {"type": "GameManager"}
    sc.add("Game Manager", comps=[gm])

    sc.add("Event System", comps=[{"type": "EventSystem"}])
    canvas = sc.add("Canvas", comps=[
        {"type": "RectTransform"},
        {"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "sortingOrder": 0},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 592],
         "screenMatchMode": "MatchWidthOrHeight", "matchWidthOrHeight": 0.5},
        {"type": "GraphicRaycaster"}])

    hud = preview is True
    game_canvas = sc.add("Game Canvas", canvas, comps=[rt(**STRETCH)], **({} if hud else {"active": False}))
    # The bar starts past the coin and gem counters (which come back for the reward show) and
    # ends two thirds across, so narrow screens shorten it instead of running it into them.
    bar = sc.add("Progress Bar", game_canvas, comps=[{
        "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [BAR_RIGHT, 1], "pivot": [0.5, 1],
        "sizeDelta": [-BAR_LEFT, 34], "anchoredPosition": [BAR_LEFT / 2, -20]}])
    sc.add("Track", bar, comps=[rt(**STRETCH), {"type": "Image", "sprite": "eras/hud/track", "imageType": "Sliced",
                                                "border": [18, 18, 18, 18], "raycastTarget": False}])
    area = sc.add("Fill Area", bar, comps=[{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                                            "sizeDelta": [-10, -10], "anchoredPosition": [0, 0]}])
    fill = sc.add("Fill", area, comps=[{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1], "pivot": [0.5, 0.5],
                                        "sizeDelta": [0, 0], "anchoredPosition": [0, 0]},
                                       {"type": "Image", "sprite": "eras/hud/fill", "imageType": "Sliced", "border": [13, 13, 13, 13],
                                        "color": e.accent + "FF", "raycastTarget": False}])
    sc.add("Finish Icon", bar, comps=[rt((1, 0.5), pivot=(0.5, 0.5), size=(40, 40), pos=(-2, 14)),
                                      {"type": "Image", "sprite": "eras/hud/finish_icon", "raycastTarget": False}])
    slider = {"type": "Slider", "interactable": False, "transition": "None", "fillRect": {"ref": fill},
              "direction": "LeftToRight", "minValue": 0, "maxValue": 1, "wholeNumbers": False, "value": 0.38 if hud else 0}
    bar_obj = sc.objects[bar - 1]
    bar_obj["components"].append(slider)
    percent = sc.add("Percentage", bar, comps=[rt((1, 0.5), pivot=(0, 0.5), size=(140, 40), pos=(14, 0))]
                     + label("38%" if hud else "0%", 32, align="MiddleLeft"))
    best = sc.add("New Best", bar, comps=[rt((0.5, 0), pivot=(0.5, 1), size=(300, 36), pos=(0, -6))]
                  + label("New best!", 26, "#FFC83DFF"), **({} if hud else {"active": False}))

    begin = sc.add("Begin Control", canvas, comps=[rt(**STRETCH), {"type": "Image", "color": "#00000000", "raycastTarget": True},
                                                   {"type": "Button", "transition": "None", "onClick": []}],
                   **({"active": False} if hud else {}))
    # The old tap prompt gives way to the upgrade row's fight button; the caption sits above the row.
    sc.add("Prompt Backing", begin, comps=[rt((0.5, 0), pivot=(0.5, 0.5), size=(420, 72), pos=(0, 98)),
                                           {"type": "Image", "sprite": "eras/hud/pill", "imageType": "Sliced",
                                            "border": [34, 34, 34, 34], "raycastTarget": False}], active=False)
    sc.add("Prompt", begin, comps=[rt((0.5, 0), pivot=(0.5, 0.5), size=(600, 60), pos=(0, 98))] + label("TAP TO START", 40),
           active=False)
    # Hung from the top, so it stays in the sky above the player on wide and tall screens alike.
    sc.add("Era Caption", begin, comps=[rt((0.5, 1), pivot=(0.5, 0.5), size=(600, 70), pos=(0, -CAPTION_FROM_TOP))]
           + label(e.year, 58, "#FFFFFFFF", outline=4))
    sc.add("Era Place", begin, comps=[rt((0.5, 1), pivot=(0.5, 0.5), size=(700, 36), pos=(0, -CAPTION_FROM_TOP - 46))]
           + label(e.place.upper(), 24, "#FFFFFFE6", outline=3))

    # The level-cleared panels (hidden until a win): the plain one and the upgrade-presentation
    # test's one, where the doubled multiplier knocks the old one aside; the round picks one.
    done = sc.raw({"template": "ui/level_complete"})
    done_impact = sc.raw({"template": "ui/level_complete_impact"})
    sc.add("UI Manager", comps=[{"type": "UIManager", "levelCompleteManager": {"ref": done},
                                 "treatmentLevelCompleteManager": {"ref": done_impact}}])
    # The charge and burst the plain panel plays on its multiplier, above both panels.
    fx = sc.add("UI Effects", comps=[
        {"type": "RectTransform"},
        {"type": "Canvas", "renderMode": "ScreenSpaceOverlay", "sortingOrder": 55},
        {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1280, 592],
         "screenMatchMode": "MatchWidthOrHeight", "matchWidthOrHeight": 0.5}])
    charge = sc.raw({"template": "ui/vfx_charge", "parent": fx, "position": [0, -44]})
    burst = sc.raw({"template": "ui/vfx_merge", "parent": fx, "position": [0, -44]})
    sc.objects[fx - 1]["components"].append({"type": "UIVFXManager", "chargeVFX": {"ref": charge}, "explosionVFX": {"ref": burst}})

    # The balances and the reward show after a lost round (the coin manager rides on the panel).
    # Ids of the counters, the panel and the upgrade row, in the order they are added below.
    coins, reward, row_id = (len(sc.objects) + k for k in (1, 2, 4))
    sc.raw({"template": "ui/coin_counter", "overrides": [
        {"path": "Coin Counter/Balance", "component": "CurrencyBalanceSubscriber", "values": {"coinPresentation": {"ref": reward}}}]})
    sc.raw({"template": "ui/round_reward_panel", "overrides": [
        {"path": "", "component": "CoinManager", "values": {
            "coinUI": {"ref": coins, "path": "Coin Counter"}, "coinIcon": {"ref": coins, "path": "Coin Counter/Coin Icon"},
            "player": {"ref": player, "path": "LowerTorso"}, "fightButton": {"ref": row_id, "path": "Fight Button"}}},
        {"path": "Reward UI/Treatment Panel", "component": "RoundRewardPanel",
         "values": {"highScoreIndicator": {"ref": best}}}]})
    sc.raw({"template": "ui/gem_counter"})

    # The start screen's upgrade row: its fight button begins the round and puts the start screen
    # away; its own counters give way to the scene's, which stay up for the reward show.
    start_begin = [{"target": {"ref": gm_id}, "component": "GameManager", "method": "Begin"},
                   {"target": {"ref": begin}, "component": "GameObject", "method": "SetActive", "arg": False},
                   {"target": {"ref": row_id}, "component": "GameObject", "method": "SetActive", "arg": False}]
    sc.raw({"template": "ui/start_screen_upgrades", "overrides": [
        {"path": "Fight Button", "component": "Button", "values": {"onClick": start_begin}},
        {"path": "Upgrade Feedback", "component": "UpgradeGeneralUi", "values": {"player": {"ref": player, "path": "LowerTorso"}}},
        {"path": "Coin Counter", "active": False},
        {"path": "Gem Counter", "active": False}],
        **({"active": False} if hud else {})})
    assert sc.objects[row_id - 1]["template"] == "ui/start_screen_upgrades"
    sc.objects[begin - 1]["components"][2]["onClick"] = start_begin

    gm.update({
        "ch": {"ref": player}, "playerFollow": {"ref": player, "path": "LowerTorso"},
        "incomeUpgrade": "upgrades/income", "highScoreFlag": {"ref": flag}, "groundMask": ["Ground"],
        "startZombs": [{"ref": z} for z in waiting], "startBarrier": {"ref": barrier}, "highScoreTxt": {"ref": best},
        "gameCanvas": {"ref": game_canvas}, "percentageTxt": {"ref": percent}, "progressSlider": {"ref": bar},
        "finishPoint": {"ref": trigger},
        "upgrades": ["upgrades/firerate", "upgrades/gun", "upgrades/rockets", "upgrades/income"],
        "dieClip": "ui/die"})
    if not preview:
        sc.raw({"template": "ui/transition"})
    return {"objects": sc.objects}


def write_era(dump, module, preview=False):
    """Writes an era's sprites and scene; with preview also scenes looking along the map."""
    lay = lay_out(module)
    e = lay.era
    dump("sprites/sky/%s.json" % e.key, lay.sky.json())
    dump("sprites/ground/%s.json" % e.key, lay.ground.json())
    enemy_templates(dump, module)
    for name, spr in sorted(lay.sprites.items()):
        dump("sprites/%s.json" % name, spr.json())
    dump("scenes/%s.json" % e.name, camera_rig.rig_scene(build_scene(lay), e.name, True))
    if preview:
        dump("scenes/%sStart.json" % e.name, build_scene(lay, CAMERA, "start"))
        for at in (8, 20, 40, 60, 80, 100, 118, 130):
            dump("scenes/%sAt%d.json" % (e.name, at), build_scene(lay, (-at, 4.0), True))
