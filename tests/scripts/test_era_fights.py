"""The era fights: every era scene arms its enemies with the era's gun, wakes its waiting enemies at
the round's start, and runs a timeline of spawners that follow the player from out of view. The
timelines escalate from era to era and stay within what one player can face."""
import json
import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from eras import ERAS  # noqa: E402
from eras.builder import BAND_STEP, band_template, build_scene, enemy_template, lay_out, mob_template, wave_templates  # noqa: E402
from eras.layout import MAP_LEFT, MAP_RIGHT, MOBS, START_ENEMIES, Wave  # noqa: E402

ASSETS = os.path.join(HERE, "..", "..", "assets")
# Half the camera's view across (7 units high on a 2.164 screen), plus a margin for the rig's look-ahead.
VIEW_HALF_WIDTH = 7 * 2.1641026
TIMES = (5, 15, 30, 45, 60, 75, 90)
MOST_SPAWNERS_AT_ONCE = 5
MOST_SENT_BY_ONE_INTERVAL = 6


def pressure(waves, t):
    """Enemies the timeline can have sent by round time t that its spawners keep up: one for each
    running one-at-a-time spawner, and what an interval spawner has added so far."""
    n = 0
    for w in waves:
        if t <= w.start:
            continue
        if w.interval is None:
            n += 1 if t <= w.stop else 0
        else:
            n += int((min(t, w.stop) - w.start) // w.interval)
    return n


class EraFights(unittest.TestCase):
    def scene(self, era):
        return build_scene(lay_out(era))

    def test_every_era_arms_its_enemies_with_a_gun_that_exists(self):
        guns = set()
        for era in ERAS:
            self.assertTrue(os.path.exists(os.path.join(ASSETS, "templates", "weapons", era.GUN + ".json")), era.GUN)
            guns.add(era.GUN)
        self.assertEqual(len(guns), len(ERAS), "each era has its own gun")

    def test_the_waiting_enemies_are_the_round_managers_to_wake(self):
        for era in ERAS:
            sc = self.scene(era)["objects"]
            by_id = {o["id"]: o for o in sc}
            waiting = [o for o in sc if o.get("template") == enemy_template(era.ERA) + "_waiting"]
            self.assertEqual(sorted(o["position"][0] for o in waiting), sorted(START_ENEMIES), era.ERA.name)
            gm = next(c for o in sc for c in o.get("components", []) if c["type"] == "GameManager")
            self.assertEqual(sorted(by_id[z["ref"]]["position"][0] for z in gm["startZombs"]), sorted(START_ENEMIES))

    def test_spawners_follow_the_player_from_out_of_view(self):
        for era in ERAS:
            sc = self.scene(era)["objects"]
            by_id = {o["id"]: o for o in sc}
            player = next(o["id"] for o in sc if o.get("template") in ("characters/player", "characters/player_era"))
            manager = next(c for o in sc for c in o.get("components", []) if c["type"] == "MobSpawnManager")
            self.assertEqual(len(manager["spawners"]), len(era.WAVES))
            for entry, wave in zip(manager["spawners"], era.WAVES):
                spawner_obj = by_id[entry["spawner"]["ref"]]
                spawner = next(c for c in spawner_obj["components"] if c["type"] == "EnemySpawner")
                self.assertFalse(spawner["enabled"], "the timeline switches it on")
                if wave.mob:
                    self.assertEqual(spawner["_enemyPrefab"], mob_template(era.ERA, wave.mob))
                else:
                    self.assertTrue(spawner["_enemyPrefab"].startswith(enemy_template(era.ERA)), spawner["_enemyPrefab"])
                self.assertEqual(spawner_obj["position"][1], MOBS[wave.mob] if wave.mob else 0.3)
                self.assertEqual(spawner["_onlySpawnOneAtATime"], wave.interval is None)
                point = by_id[spawner_obj["parent"]]
                follow = next(c for c in point["components"] if c["type"] == "EnemySpawnFollow")
                self.assertEqual(follow["player"], {"ref": player, "path": "LowerTorso"})
                self.assertEqual(follow["groundMask"], ["Ground"])
                self.assertGreater(abs(wave.offset), VIEW_HALF_WIDTH, "%s: a spawn is never seen" % era.ERA.name)
                self.assertTrue(MAP_LEFT < point["position"][0] < MAP_RIGHT)
                self.assertEqual((entry["startTime"], entry["stopTime"]), (wave.start, wave.stop))

    def test_every_map_opens_calmly_and_never_floods_the_player(self):
        for era in ERAS:
            first = min(w.start for w in era.WAVES)
            self.assertGreaterEqual(first, 2, "%s: a moment to get going" % era.ERA.name)
            self.assertTrue(any(w.interval is None and w.stop >= 300 for w in era.WAVES),
                            "%s: someone to fight over the whole map" % era.ERA.name)
            for t in TIMES:
                running = sum(1 for w in era.WAVES if w.start < t <= w.stop)
                self.assertLessEqual(running, MOST_SPAWNERS_AT_ONCE, (era.ERA.name, t))
            for w in era.WAVES:
                self.assertGreaterEqual(w.respawn, 4.0, "%s: a breather after each kill" % era.ERA.name)
                if w.interval is not None:
                    self.assertGreaterEqual(w.interval, 5.0)
                    self.assertLessEqual((w.stop - w.start) // w.interval, MOST_SENT_BY_ONE_INTERVAL,
                                         "%s: an interval spawner sends a handful, then stops" % era.ERA.name)

    def test_each_era_is_at_least_as_hard_as_the_one_before(self):
        for before, after in zip(ERAS, ERAS[1:]):
            for t in TIMES:
                self.assertGreaterEqual(pressure(after.WAVES, t), pressure(before.WAVES, t),
                                        "%s after %s at %ss" % (after.ERA.name, before.ERA.name, t))
            self.assertLessEqual(min(w.respawn for w in after.WAVES), min(w.respawn for w in before.WAVES))
        total = [sum(pressure(e.WAVES, t) for t in TIMES) for e in ERAS]
        self.assertGreater(total[-1], total[0] * 2, "the last era is much harder than the first")

    def test_special_mobs_come_where_their_era_suggests_and_from_where_they_can_strike(self):
        sent = {}
        for era in ERAS:
            for w in era.WAVES:
                if not w.mob:
                    continue
                sent.setdefault(era.ERA.name, set()).add(w.mob)
                path = os.path.join(ASSETS, "templates", mob_template(era.ERA, w.mob) + ".json")
                self.assertTrue(os.path.exists(path), path)
                self.assertGreaterEqual(w.start, 15, "%s: the map opens with gunmen only" % era.ERA.name)
                if w.mob in ("crawler", "flyer"):
                    # They hunt the walking player down from behind, a little faster than it walks,
                    # so they are in view a long while before they strike.
                    self.assertGreater(w.offset, 0, era.ERA.name)
                else:
                    # Let down where they are: ahead, so the player walks up to them.
                    self.assertLess(w.offset, 0, "%s: %s come from ahead" % (era.ERA.name, w.mob))
                if w.mob in ("dropper", "dropping_crawler", "flyer"):
                    self.assertGreaterEqual(MOBS[w.mob], 5, "from the air")
        self.assertIn("crawler", sent.get("DinoPark", ()))
        self.assertIn("crawler", sent.get("Apocalypse", ()))
        self.assertIn("flyer", sent.get("Alien", ()))
        self.assertIn("dropper", sent.get("Samurai", ()), "ninjas let down on ropes")
        self.assertIn("crawler", sent.get("Farm", ()), "coyotes off the prairie")
        self.assertTrue(any("dropper" in m or "dropping_crawler" in m for m in sent.values()))
        self.assertFalse(set(sent) & {"Knight", "Cowboy"}, "the first eras stay plain gunfights")
        with self.assertRaises(ValueError):
            Wave(-20, 30, mob="dragon")

    def test_a_dropper_with_a_brain_of_its_own_fights_with_it(self):
        for era in ERAS:
            if not any(w.mob == "dropper" for w in era.WAVES):
                continue
            with open(os.path.join(ASSETS, "templates", mob_template(era.ERA, "dropper") + ".json")) as f:
                comps = {c["type"]: c for c in json.load(f)["objects"][0]["components"]}
            own = hasattr(era, "DROPPER_BRAIN")
            want = "ai/%s%s" % (era.ERA.key, "_dropper" if own else "")
            self.assertEqual(comps["AIBrain"]["Behavior"], want, era.ERA.name)
            self.assertEqual(comps["Character"]["AIBehavior"], want, era.ERA.name)
            if own:
                with open(os.path.join(ASSETS, "data", want + ".json")) as f:
                    brain = json.load(f)
                for key, value in era.DROPPER_BRAIN.items():
                    self.assertEqual(brain[key], value, (era.ERA.name, key))
                self.assertEqual(brain["KeepDistance"], era.BRAIN["KeepDistance"], "the rest is the era's")

    def test_gunmen_sent_together_hold_different_distance_bands(self):
        for era in ERAS:
            templates = [t for t, w in zip(wave_templates(era.ERA, era.WAVES), era.WAVES) if not w.mob]
            self.assertEqual(templates[0], enemy_template(era.ERA), "the first spawner sends the era's own gunman")
            if len(templates) > 1:
                self.assertEqual(templates[1], band_template(era.ERA, 1), era.ERA.name)
            with open(os.path.join(ASSETS, "data", "ai", era.ERA.key + ".json")) as f:
                own = json.load(f)
            with open(os.path.join(ASSETS, "data", "ai", era.ERA.key + "_band2.json")) as f:
                far = json.load(f)
            self.assertAlmostEqual(far["KeepDistance"], own["KeepDistance"] + 2 * BAND_STEP, places=2)
            self.assertGreaterEqual(far["MaxShootDistance"] - far["KeepDistance"], own["MaxShootDistance"] - own["KeepDistance"] - 0.01,
                                    "%s: the far band still reaches the player" % era.ERA.name)
            self.assertEqual(far["HitChance"], own["HitChance"])

    def test_a_wave_that_would_never_run_is_refused(self):
        with self.assertRaises(ValueError):
            Wave(-20, 30, stop=30)
        with self.assertRaises(ValueError):
            Wave(-20, 30, stop=10)


if __name__ == "__main__":
    unittest.main()
