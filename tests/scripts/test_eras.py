"""The era builder: every era module lays out into a scene whose sprites all exist, placements keep
to their rules (skips, tiles, picks), and a module that names what it does not draw is refused."""
import os
import sys
import types
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from eras import ERAS  # noqa: E402
from eras.art import Spr  # noqa: E402
from eras.builder import GATES, build_scene, lay_out  # noqa: E402
from eras.layout import MAP_LEFT, MAP_RIGHT, At, Clouds, Era, Scatter, Tile  # noqa: E402


def fake_era(places, props=("tree", "rock") + GATES, name="Test"):
    m = types.ModuleType("fake_era")
    m.ERA = Era(name, "1 AD", "nowhere", "#000000FF", "#FFFFFF", "#000000", "#000000FF")
    m.SEED = 1
    m.sky = lambda: Spr(1, 1, 10)
    m.ground = lambda rng: Spr(1, 1, 10)
    m.props = lambda rng: {k: Spr(1, 1, 10) for k in props}
    m.PLACES = places
    return m


def renderers(scene):
    for o in scene["objects"]:
        for c in o.get("components", []):
            if c.get("type") in ("SpriteRenderer", "Image") and c.get("sprite"):
                yield o["name"], c["sprite"]


class Eras(unittest.TestCase):
    def test_every_scene_uses_only_sprites_its_era_writes(self):
        self.assertEqual(len({m.ERA.key for m in ERAS}), len(ERAS))
        for m in ERAS:
            with self.subTest(m.ERA.name):
                lay = lay_out(m)
                known = set(lay.sprites) | {"sky/" + m.ERA.key, "ground/" + m.ERA.key, "white",
                                            "eras/hud/track", "eras/hud/fill", "eras/hud/pill", "eras/hud/finish_icon"}
                used = set(s for _, s in renderers(build_scene(lay)))
                self.assertLessEqual(used, known)
                for gate in GATES:
                    self.assertIn(lay.name(gate), used)

    def test_laying_out_twice_gives_the_same_layers(self):
        for m in ERAS:
            self.assertEqual(lay_out(m).layers, lay_out(m).layers, m.ERA.name)

    def test_scatter_keeps_out_of_its_skips_and_picks_from_its_list(self):
        lay = lay_out(fake_era([Scatter("Near", ["tree", "rock"], 3, 1, skip=((-10, -20), (5, 0)))]))
        near = lay.layers["Near"]
        self.assertGreater(len(near), 30)
        for sprite, x, y, scale, order, flip in near:
            self.assertFalse(-10 >= x >= -20 or 5 >= x >= 0, x)
            self.assertTrue(MAP_LEFT < x <= MAP_RIGHT, x)
        self.assertEqual({s for s, *_ in near}, {"eras/test/tree", "eras/test/rock"})
        self.assertEqual({f for *_, f in near}, {True, False})

    def test_tiles_cover_the_map_edge_to_edge(self):
        lay = lay_out(fake_era([Tile("Far", "rock", 36), Tile("Sky", "tree", 30, offset=-30)]))
        far = [x for _, x, *_ in lay.layers["Far"]]
        self.assertEqual(far[0], MAP_RIGHT)
        self.assertLessEqual(far[-1], MAP_LEFT)
        self.assertEqual([a - b for a, b in zip(far, far[1:])], [36] * (len(far) - 1))
        self.assertEqual(lay.layers["Sky"][0][1], MAP_RIGHT - 30)

    def test_ranges_are_drawn_and_plain_values_kept(self):
        lay = lay_out(fake_era([At("Middle", "rock", (-5.0, -9.0), y=-0.2, scale=(0.5, 0.6)),
                                At("Middle", "tree", (-7.0,), scale=2.0, order=3),
                                Clouds(["tree"], ys=(8.0, 9.0))]))
        (r1, r2, t) = lay.layers["Middle"]
        for entry in (r1, r2):
            self.assertEqual(entry[2], -0.2)
            self.assertTrue(0.5 <= entry[3] <= 0.6)
        self.assertNotEqual(r1[3], r2[3])
        self.assertEqual(t[1:], (-7.0, -0.15, 2.0, 3, False))
        for _, x, y, *_ in lay.layers["Sky"]:
            self.assertTrue(8.0 <= y <= 9.0)

    def test_a_module_naming_what_it_does_not_draw_is_refused(self):
        cases = [
            ("a gate missing", fake_era([], props=("tree", "start_gate", "finish_gate", "finish_posts")), "flag"),
            ("an undrawn sprite placed", fake_era([At("Near", "boat", (0.0,))]), "boat"),
            ("an undrawn sprite in a pick", fake_era([Scatter("Near", ["tree", "boat"], 5, 1)]), "boat"),
            ("an unknown layer", fake_era([At("Front", "tree", (0.0,))]), "Front"),
        ]
        for what, module, named in cases:
            with self.subTest(what):
                with self.assertRaises(ValueError) as caught:
                    lay_out(module)
                self.assertIn(named, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
