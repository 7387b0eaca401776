"""scripts/check_generated against a copy of the generated assets: silent on a faithful copy, and
naming every tampered, missing or leftover generated file with the command that regenerates it,
while hand-authored files are none of its business. Also: the generators' output does not depend on
the run (hash seed, working folder)."""
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECK = os.path.join(REPO, "scripts", "check_generated")
GENERATORS = sorted(os.path.join("scripts", f) for f in os.listdir(os.path.join(REPO, "scripts"))
                    if f.startswith("gen_") and f.endswith(".py"))


def generate(out, hash_seed, cwd):
    env = dict(os.environ, PYTHONHASHSEED=str(hash_seed), PYTHONDONTWRITEBYTECODE="1")
    for gen in GENERATORS:
        subprocess.run(["python3", os.path.join(REPO, gen), "--out", out], cwd=cwd, env=env, check=True,
                       stdout=subprocess.DEVNULL)


def same_tree(a, b):
    cmp = filecmp.dircmp(a, b)
    if cmp.left_only or cmp.right_only or cmp.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in cmp.common_dirs)


class CheckGenerated(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.base = os.path.join(cls.tmp.name, "base")
        generate(cls.base, 0, REPO)
        # A hand-authored file beside the generated ones.
        os.makedirs(os.path.join(cls.base, "data"), exist_ok=True)
        with open(os.path.join(cls.base, "data", "hand_made.json"), "w") as f:
            f.write('{"by": "hand"}\n')

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check(self, folder):
        r = subprocess.run(["bash", CHECK, "--assets", folder], cwd=REPO, capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr

    def copy(self, name):
        dst = os.path.join(self.tmp.name, name)
        shutil.copytree(self.base, dst)
        return dst

    def test_output_is_the_same_whatever_the_hash_seed_or_working_folder(self):
        other = os.path.join(self.tmp.name, "other")
        generate(other, 4242, self.tmp.name)
        os.remove(os.path.join(self.base, "data", "hand_made.json"))
        try:
            self.assertTrue(same_tree(self.base, other))
        finally:
            with open(os.path.join(self.base, "data", "hand_made.json"), "w") as f:
                f.write('{"by": "hand"}\n')

    def test_a_faithful_copy_passes(self):
        code, out = self.check(self.copy("clean"))
        self.assertEqual(code, 0, out)
        self.assertIn("match their generators", out)

    def edit(self, folder, rel, old, new):
        path = os.path.join(folder, rel)
        with open(path) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w") as f:
            f.write(text.replace(old, new, 1))

    def test_every_fault_is_named_with_its_regeneration(self):
        scene, skin, star = "scenes/Knight.json", "data/skins/player.json", "sprites/timeline/stars.json"

        def hand_edits(d):
            self.edit(d, scene, '"orthographicSize": 7', '"orthographicSize": 8')
            self.edit(d, skin, '"type": "SkinConfig"', '"type": "SkinConfig", "extra": 1')

        def leftover(d):
            with open(os.path.join(d, "sprites", "old_thing.json"), "w") as f:
                f.write("{}\n")
            with open(os.path.join(d, "generated.txt"), "a") as f:
                f.write("sprites/old_thing.json scripts/gen_humanoid.py\n")

        def unlisted(d):
            with open(os.path.join(d, "generated.txt")) as f:
                lines = f.readlines()
            with open(os.path.join(d, "generated.txt"), "w") as f:
                f.writelines(l for l in lines if not l.startswith(star + " "))

        cases = [
            ("two hand edits", hand_edits,
             ["differs  %%s/%s  ->  python3 scripts/gen_eras.py" % scene,
              "differs  %%s/%s  ->  python3 scripts/gen_humanoid.py" % skin]),
            ("a generated file deleted", lambda d: os.remove(os.path.join(d, star)),
             ["missing  %%s/%s  ->  python3 scripts/gen_timeline.py" % star]),
            ("a leftover listed as generated", leftover,
             ["extra    %s/sprites/old_thing.json  ->  python3 scripts/gen_humanoid.py",
              "differs  %s/generated.txt  ->  python3 scripts/gen_humanoid.py"]),
            ("a line dropped from the manifest", unlisted,
             ["differs  %s/generated.txt  ->  python3 scripts/gen_timeline.py"]),
            ("the manifest deleted", lambda d: os.remove(os.path.join(d, "generated.txt")),
             ["missing  %%s/generated.txt  ->  python3 %s" % g for g in GENERATORS]),
        ]
        for n, (what, spoil, want) in enumerate(cases):
            with self.subTest(what):
                d = self.copy("case%d" % n)
                spoil(d)
                code, out = self.check(d)
                self.assertEqual(code, 1, out)
                self.assertIn("FAILED: %d generated" % len(want), out)
                for line in want:
                    self.assertIn("  " + (line % d) + "\n", out)

    def test_hand_authored_files_are_left_alone(self):
        d = self.copy("hand")
        self.edit(d, "data/hand_made.json", "hand", "someone else")
        with open(os.path.join(d, "scenes", "Sketch.json"), "w") as f:
            f.write("{}\n")
        code, out = self.check(d)
        self.assertEqual(code, 0, out)

    def test_every_generator_runs_and_one_that_fails_fails_the_check(self):
        # A copy of scripts/ with one more generator, which breaks: it is picked up, and stops the check.
        repo = os.path.join(self.tmp.name, "repo")
        shutil.copytree(os.path.join(REPO, "scripts"), os.path.join(repo, "scripts"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        with open(os.path.join(repo, "scripts", "gen_zzz.py"), "w") as f:
            f.write("raise SystemExit('gen_zzz: cannot draw today')\n")
        r = subprocess.run(["bash", os.path.join(repo, "scripts", "check_generated"), "--assets", self.base],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("scripts/gen_zzz.py did not run", r.stdout)
        self.assertIn("cannot draw today", r.stdout)

if __name__ == "__main__":
    unittest.main()
