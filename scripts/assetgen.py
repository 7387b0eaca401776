"""Shared by the content generators: writes one JSON asset the way every generator lays it out."""
import json, os


def write_json(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")
