"""The camera rig, day and night, parallax and the settings and rating windows of a scene. The era
builder applies it to every era scene; `python3 -m eras.camera_rig TestLevel` (from scripts/)
applies it to the hand-written test level. Idempotent: a scene that has the rig gets the same
values again.

What it adds to each era scene:
- "Main Camera": CameraManager first (it reads the authored size before FixedHorizontalFOV changes
  it), then the Camera, then FixedHorizontalFOV (reference size 7, aspect 2.1641026).
- "Global Light" (Light2D, Global) and "World Time" (WorldTimeManager: the camera, the light, the
  era's day and night sky colours and light intensities).
- Parallax on "Far Layer", "Middle Layer" and "Near Layer" (shares of the camera's horizontal
  movement; no vertical share, since the layers stand on the ground line).
- "Ground Fill" reaches far down and "Sky Top" far up, so tall (portrait) views stay covered.
- Night lamps ("Lamp": a point Light2D, off, with NightLight) on some props of each era.
- The "ui/settings" template (settings button and panel with the "Haptics" toggle, and the
  HapticsManager) and the "ui/rate_window" template (the rating window).
TestLevel gets the camera rig, the day and night objects and the taller ground and sky.
"""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCENES = os.path.join(ROOT, "assets", "scenes")
ERAS = ["Knight", "Cowboy", "Samurai", "Farm", "Arctic", "Soldier", "DinoPark", "Apocalypse", "Alien"]

# Horizontal share of the camera's movement per backdrop layer: the far silhouette nearly keeps
# its place on screen, the near props almost keep their place in the world.
LAYER_FACTORS = {"Far Layer": 0.8, "Middle Layer": 0.5, "Near Layer": 0.25}

# The global light is a cool white whose colour x day intensity reaches white on every channel, so
# the day looks unlit and the night comes out blue.
GLOBAL_LIGHT_COLOR = "#CCE0FFFF"
DAY_INTENSITY = 1.25

# Night per era: camera background, global light intensity, and lamps on props
# (prop name, height of the lamp above the prop's foot, colour, intensity, radius).
WARM = "#FFC870FF"
NIGHTS = {
    "Knight": ("#101A2EFF", 0.42, [("Keep", 5.0, WARM, 0.9, 4.0), ("Banner", 2.2, WARM, 0.6, 2.5)]),
    "Cowboy": ("#1A1430FF", 0.42, [("Saloon", 2.6, WARM, 1.0, 4.5), ("Adobe", 1.6, WARM, 0.7, 3.0)]),
    "Samurai": ("#141830FF", 0.4, [("Stone Lantern", 1.35, WARM, 1.0, 3.0), ("Paper Lantern", 2.6, "#FF9A6AFF", 1.0, 3.2)]),
    "Farm": ("#0E1A34FF", 0.42, [("Barn", 2.2, WARM, 0.9, 4.5), ("Silo", 4.0, WARM, 0.5, 2.5)]),
    "Arctic": ("#060A1CFF", 0.5, [("Tent", 1.0, WARM, 1.0, 3.2)]),
    "Soldier": ("#12141AFF", 0.4, [("Ruined House", 3.0, "#FFB060FF", 0.8, 4.0), ("Ammo Crate", 1.0, "#FF8A4AFF", 0.5, 2.2)]),
    "DinoPark": ("#1A1028FF", 0.42, [("Sign", 1.8, WARM, 0.9, 3.0), ("Park Fence", 3.0, "#FFE08AFF", 0.7, 3.5)]),
    "Apocalypse": ("#10140EFF", 0.45, [("Toxic Barrel", 1.2, "#7CFF5AFF", 1.0, 2.6), ("Wrecked Car", 1.0, "#FF9A4AFF", 0.6, 3.0)]),
    "Alien": ("#04040AFF", 0.6, [("Beacon", 2.2, "#3DF5FFFF", 1.0, 3.0), ("Dome", 2.0, "#FF4FD8FF", 0.8, 4.0)]),
}

GROUND_FILL = {"position_y": -21.0, "scale_y": 38.0}  # from y -40 up to the ground tiles' foot (-2)
SKY_TOP = {"position_y": 27.0, "scale_y": 30.02}  # from the sky gradient's top (12) up to y 42

RIG_NAMES = {"Global Light", "World Time", "Lamp"}
RIG_TEMPLATES = {"ui/settings", "ui/rate_window"}


def find(scene, name):
    for o in scene["objects"]:
        if o.get("name") == name:
            return o
    return None


def upsert_component(obj, component, index=None):
    comps = obj.setdefault("components", [])
    for i, c in enumerate(comps):
        if c.get("type") == component["type"]:
            comps[i] = component
            if index is not None and i != index:
                comps.insert(index, comps.pop(i))
            return
    if index is None:
        comps.append(component)
    else:
        comps.insert(index, component)


class Ids:
    def __init__(self, scene):
        self.next = max(o["id"] for o in scene["objects"]) + 1

    def take(self):
        i = self.next
        self.next += 1
        return i


def strip_rig(scene):
    """Removes what an earlier run added, so a run on a rigged scene gives the same file."""
    removed = {o["id"] for o in scene["objects"] if o.get("name") in RIG_NAMES or o.get("template") in RIG_TEMPLATES}
    scene["objects"] = [o for o in scene["objects"] if o["id"] not in removed]


def rig_camera(scene, player_id):
    cam = find(scene, "Main Camera")
    if cam is None:
        sys.exit("no 'Main Camera' object")
    manager = {
        "type": "CameraManager",
        "_offset": [0, 1.5, -10],
        "yOffsetStrength": 0,
        "yOffsetSpeed": 0,
    }
    if player_id is not None:
        manager["head"] = {"ref": player_id, "path": "LowerTorso/MidTorso/UpperTorso/Head"}
    cam["components"] = [c for c in cam["components"] if c["type"] not in ("CameraManager", "FixedHorizontalFOV")]
    cam["components"].insert(0, manager)
    cam["components"].append({"type": "FixedHorizontalFOV", "referenceOrthographicSize": 7, "referenceAspect": 2.1641026})
    return cam


def camera_background(cam):
    for c in cam["components"]:
        if c["type"] == "Camera":
            return c.get("backgroundColor", "#8CB3D9FF")
    return "#8CB3D9FF"


def add_day_and_night(scene, ids, cam, night_sky, night_intensity):
    light_id = ids.take()
    scene["objects"].append({
        "id": light_id,
        "name": "Global Light",
        "components": [{"type": "Light2D", "lightType": "Global", "color": GLOBAL_LIGHT_COLOR, "intensity": DAY_INTENSITY}],
    })
    scene["objects"].append({
        "id": ids.take(),
        "name": "World Time",
        "components": [{
            "type": "WorldTimeManager",
            "_cam": {"ref": cam["id"]},
            "_globalLight": {"ref": light_id},
            "_daySkyColor": camera_background(cam),
            "_nightSkyColor": night_sky,
            "_dayLightIntensity": DAY_INTENSITY,
            "_nightLightIntensity": night_intensity,
        }],
    })


def reach_tall_views(scene):
    fill = find(scene, "Ground Fill")
    if fill is not None:
        fill["position"] = [fill.get("position", [0, 0])[0], GROUND_FILL["position_y"]]
        fill["scale"] = [fill.get("scale", [1, 1])[0], GROUND_FILL["scale_y"]]
    top = find(scene, "Sky Top")
    if top is not None:
        top["position"] = [top.get("position", [0, 0])[0], SKY_TOP["position_y"]]
        top["scale"] = [top.get("scale", [1, 1])[0], SKY_TOP["scale_y"]]


def add_parallax(scene, cam):
    for name, factor in LAYER_FACTORS.items():
        layer = find(scene, name)
        if layer is None:
            continue
        upsert_component(layer, {"type": "Parallax", "cam": {"ref": cam["id"]}, "factor": factor, "yFacotr": 0})


def add_lamps(scene, ids, lamps):
    objs = list(scene["objects"])
    for prop, height, color, intensity, radius in lamps:
        for o in objs:
            if o.get("name") != prop:
                continue
            scale = (o.get("scale") or [1, 1])[1] or 1
            lamp_id = ids.take()
            scene["objects"].append({
                "id": lamp_id,
                "name": "Lamp",
                "parent": o["id"],
                "position": [0, round(height / scale, 3)],
                "components": [
                    {"type": "Light2D", "enabled": False, "lightType": "Point", "color": color,
                     "intensity": intensity, "pointLightOuterRadius": radius},
                    {"type": "NightLight", "_light": {"ref": lamp_id}},
                ],
            })


def player_id(scene):
    for o in scene["objects"]:
        if o.get("template") in ("characters/player", "characters/player_armed", "characters/player_input", "characters/player_era"):
            return o["id"]
    return None


def rig_scene(scene, name, era):
    """Adds the rig to `scene` (a scene's JSON object) in place and returns it."""
    strip_rig(scene)
    ids = Ids(scene)
    cam = rig_camera(scene, player_id(scene))
    reach_tall_views(scene)
    if era:
        night_sky, night_intensity, lamps = NIGHTS[name]
        add_day_and_night(scene, ids, cam, night_sky, night_intensity)
        add_parallax(scene, cam)
        add_lamps(scene, ids, lamps)
        scene["objects"].append({"id": ids.take(), "template": "ui/settings"})
        scene["objects"].append({"id": ids.take(), "template": "ui/rate_window"})
    else:
        add_day_and_night(scene, ids, cam, "#101A2EFF", 0.42)
        sky = find(scene, "Sky")
        if sky is not None and sky.get("parent") == cam["id"]:
            # The test level's sky rides on the camera: tall enough for a portrait view.
            sky["scale"] = [sky.get("scale", [1, 1])[0], 3.0]
    return scene


def main():
    for name in sys.argv[1:] or ["TestLevel"]:
        path = os.path.join(SCENES, name + ".json")
        with open(path) as f:
            scene = json.load(f)
        rig_scene(scene, name, name in ERAS)
        with open(path, "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
