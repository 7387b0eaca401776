"""The nine eras, one module each, in the order the game visits them. Each module holds its era's
record and palette (ERA), the seed of its art (SEED), its sprites (sky, ground, props) and what
the scene places (PLACES); scripts/eras/builder.py turns that into the era's assets."""
from eras import alien, apocalypse, arctic, cowboy, dinopark, farm, knight, samurai, soldier

ERAS = [knight, cowboy, samurai, farm, arctic, soldier, dinopark, apocalypse, alien]
