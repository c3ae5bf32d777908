#!/usr/bin/env python3
"""Writes a pair of benchmark series: C-C and N-O distances of a two-state trajectory.

The trajectory hops between a locked state (salt bridge formed) and an open one, with
Gaussian noise on both distances, so that about a quarter of the frames hold the lock at
the default references of 9.0 and 3.0 A. Values are written with %.3f, one per line, as
the series of a real trajectory are. The seed is fixed: the same arguments give the same files.

usage: make_series.py FRAMES CC_FILE NO_FILE
"""
import random
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    frames = int(sys.argv[1])
    rng = random.Random(20240613)
    # Staying put is likely in both states; leaving the open state is rarer, so the locked
    # state holds about 30 % of the frames, and the noise unlocks a few of those.
    leave = {True: 0.02, False: 0.0086}
    locked = False
    with open(sys.argv[2], "w") as cc, open(sys.argv[3], "w") as no:
        for _ in range(frames):
            if rng.random() < leave[locked]:
                locked = not locked
            if locked:
                cc_dist = rng.gauss(7.8, 0.6)
                no_dist = rng.gauss(2.8, 0.12)
            else:
                cc_dist = rng.gauss(11.5, 1.2)
                no_dist = rng.gauss(6.5, 1.5)
            cc.write("%.3f\n" % abs(cc_dist))
            no.write("%.3f\n" % abs(no_dist))


if __name__ == "__main__":
    main()
