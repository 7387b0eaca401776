"""The generators' shared helpers: colours, the walk along a strip, and the output folder with its
manifest (what a run records, removes and refuses)."""
import os
import random
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import assetgen  # noqa: E402
from assetgen import MANIFEST, Output, alpha, along, hexc, mix, read_manifest, shade, shade_down  # noqa: E402

FAKE_A = os.path.join(assetgen.REPO, "scripts", "gen_a.py")
FAKE_B = os.path.join(assetgen.REPO, "scripts", "gen_b.py")


class Colours(unittest.TestCase):
    def test_table(self):
        cases = [
            (hexc(300, -5, 10), "#FF000A"),              # channels clamp to a byte
            (hexc(1, 2, 3, 256), "#010203FF"),
            (shade("#808080", 0.5), "#404040"),
            (shade("#FF8000", 2.0), "#FFFF00"),
            (shade("#0B0B0B", 0.6), "#070707"),          # 6.6 rounds up...
            (shade_down("#0B0B0B", 0.6), "#060606"),     # ...and is cut down
            (shade_down("#F2C29B", 1.1), "#FFD5AA"),
            (mix("#000000", "#FFFFFF", 0.5), "#808080"),
            (mix("#102030", "#102030", 0.3), "#102030"),
            (alpha("#123456", 0.5), "#12345680"),
            (alpha("#12345678", 1.0), "#123456FF"),     # replaces an alpha already there
        ]
        for got, want in cases:
            self.assertEqual(got, want)


class Along(unittest.TestCase):
    def test_leftwards_stops_short_of_the_end(self):
        self.assertEqual(list(along(30.0, -186.0, 36)), [30.0, -6.0, -42.0, -78.0, -114.0, -150.0])
        self.assertEqual(list(along(2.0, -6.0, 4)), [2.0, -2.0])

    def test_rightwards_accumulates(self):
        xs, x = [], -30.0
        while x < 90.0:
            xs.append(x)
            x += 20.48
        self.assertEqual(list(along(-30.0, 90.0, 20.48)), xs)

    def test_the_callers_draws_come_before_each_gap(self):
        # The walk the eras were laid out with before it was shared: one pick per position, then the gap.
        want, rng = [], random.Random(5)
        x = 30.0
        while x > -150.0:
            want.append((x, rng.random()))
            x -= 7 + rng.uniform(-2, 2)
        rng = random.Random(5)
        got = [(x, rng.random()) for x in along(30.0, -150.0, 7, rng, 2)]
        self.assertEqual(got, want)

    def test_a_walk_that_cannot_advance_is_refused(self):
        for step, jitter in ((0, 0), (-1, 0), (3, 3), (3, 4)):
            with self.assertRaises(ValueError):
                list(along(0.0, -10.0, step, random.Random(1), jitter))


class Outputs(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, rel):
        return os.path.join(self.root, rel)

    def run_gen(self, script, files):
        out = Output(script, self.root)
        for rel, data in files.items():
            out.dump(rel, data)
        out.finish()

    def test_writes_the_layout_and_records_what_it_wrote(self):
        self.run_gen(FAKE_A, {"x/one.json": {"a": [1, 2]}, "two.json": {}})
        with open(self.path("x/one.json"), "rb") as f:
            self.assertEqual(f.read(), b'{\n "a": [\n  1,\n  2\n ]\n}\n')
        self.assertEqual(read_manifest(self.root), {"x/one.json": "scripts/gen_a.py", "two.json": "scripts/gen_a.py"})

    def test_a_rerun_removes_only_its_own_files_it_no_longer_writes(self):
        self.run_gen(FAKE_A, {"old.json": {}, "kept.json": {}})
        self.run_gen(FAKE_B, {"b.json": {}})
        with open(self.path("hand.json"), "w") as f:
            f.write("{}\n")
        self.run_gen(FAKE_A, {"kept.json": {"v": 2}})
        self.assertFalse(os.path.exists(self.path("old.json")))
        for kept in ("kept.json", "b.json", "hand.json"):
            self.assertTrue(os.path.exists(self.path(kept)), kept)
        self.assertEqual(read_manifest(self.root), {"kept.json": "scripts/gen_a.py", "b.json": "scripts/gen_b.py"})

    def test_the_manifest_is_the_same_whatever_order_files_are_written(self):
        self.run_gen(FAKE_A, {"b.json": {}, "a.json": {}, "c/d.json": {}})
        with open(self.path(MANIFEST), "rb") as f:
            first = f.read()
        self.run_gen(FAKE_A, {"c/d.json": {}, "a.json": {}, "b.json": {}})
        with open(self.path(MANIFEST), "rb") as f:
            self.assertEqual(f.read(), first)

    def test_two_generators_cannot_write_one_file(self):
        self.run_gen(FAKE_A, {"shared.json": {"by": "a"}})
        with self.assertRaises(SystemExit) as caught:
            self.run_gen(FAKE_B, {"shared.json": {"by": "b"}})
        self.assertIn("scripts/gen_a.py", str(caught.exception))
        with open(self.path("shared.json")) as f:
            self.assertIn('"a"', f.read())

    def test_one_file_written_twice_must_not_change(self):
        out = Output(FAKE_A, self.root)
        out.dump("same.json", {"v": 1})
        out.dump("same.json", {"v": 1})
        with self.assertRaises(ValueError):
            out.dump("same.json", {"v": 2})

    def test_paths_outside_the_folder_or_odd_are_refused(self):
        out = Output(FAKE_A, self.root)
        for bad in ("../escape.json", "/abs.json", "a/../b.json", "a//b.json", "with space.json", MANIFEST):
            with self.assertRaises(ValueError, msg=bad):
                out.dump(bad, {})
        self.assertEqual(os.listdir(self.root), [])

    def test_a_broken_manifest_line_is_reported(self):
        with open(self.path(MANIFEST), "w") as f:
            f.write("# header\nok.json scripts/gen_a.py\nbroken line here\n")
        with self.assertRaises(SystemExit) as caught:
            read_manifest(self.root)
        self.assertIn(":3:", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
