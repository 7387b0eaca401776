#!/usr/bin/env python3
"""Writes the nine era scenes, their backdrop, ground and gate sprites, the round HUD sprites, the
death sound and the economy's confetti and sounds. Each era's look is its module under scripts/eras/; scripts/eras/builder.py lays
the scenes out. The output is the same on every run.

    python3 scripts/gen_eras.py                 writes into assets/
    python3 scripts/gen_eras.py --out DIR       writes the same files under DIR instead
    python3 scripts/gen_eras.py --out DIR --preview
                                                also writes <Era>At<N>.json scenes whose camera
                                                looks at x = -N with the round HUD shown, for
                                                checking the art along the whole map
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assetgen import ASSETS, Output, arguments
from eras import ERAS
from eras.builder import confetti_sprites, die_sound, economy_sounds, hud_sprites, write_era


def main(argv=None):
    parser = arguments(__doc__)
    parser.add_argument("--preview", action="store_true", help="also write scenes looking along the map (needs --out)")
    args = parser.parse_args(argv)
    if args.preview and os.path.abspath(args.out) == os.path.abspath(ASSETS):
        parser.error("--preview scenes are for looking at, not for assets/: give --out DIR")
    out = Output(__file__, args.out)
    hud_sprites(out.dump)
    out.dump("audio/ui/die.json", die_sound())
    confetti_sprites(out.dump)
    for name, clip in sorted(economy_sounds().items()):
        out.dump("audio/%s.json" % name, clip)
    for era in ERAS:
        write_era(out.dump, era, args.preview)
    out.finish()
    print("wrote", len(ERAS), "era scenes")


if __name__ == "__main__":
    main()
