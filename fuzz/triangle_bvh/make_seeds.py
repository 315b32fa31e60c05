"""Writes seed inputs for the triangle BVH fuzzer: a mode byte, an origin, four directions,
tMax (and tMin with mode bit 3), then vertices; a grid, a few random soups and huge values."""
import os
import random
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def seed(name, mode, origin, directions, t_max, vertices, t_min=None):
    floats = list(origin) + [c for d in directions for c in d] + [t_max]
    if t_min is not None:
        floats.append(t_min)
    floats += [c for v in vertices for c in v]
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([mode]) + struct.pack("<%df" % len(floats), *floats))


rng = random.Random(5)
down = [(0.01 * i, -1.0, 0.02 * i) for i in range(4)]
grid = []
for z in range(6):
    for x in range(6):
        a, b, c, d = (x, 0, z), (x, 0, z + 1), (x + 1, 0, z), (x + 1, 0, z + 1)
        grid += [a, b, c, c, b, d]
seed("seed-grid", 0, (2.5, 2.0, 2.5), down, 10.0, grid)
seed("seed-grid-front", 2, (2.5, 2.0, 2.5), down, 10.0, grid, 0.5)
for i in range(3):
    soup = [(rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-3, 3)) for _ in range(60)]
    dirs = [(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)) for _ in range(4)]
    seed("seed-soup-%d" % i, i, (0.0, 0.0, -5.0), dirs, 20.0, soup)
huge = [(3.4e38, 3.0e38, 0.0), (-3.4e38, 3.0e38, 1e37), (3.4e38, -1e37, 0.0), (1.0, -3.4e38, 0.0),
        (2.0, -3.4e38, 0.0), (1.0, -3.4e38, 1.0), (0, 0, 0), (1, 0, 0), (0, 1, 0)]
seed("seed-huge", 0, (3.3e38, 3.3e38, -3.3e38), [(-1, -1, 1)] * 4, 3.4e38, huge)
