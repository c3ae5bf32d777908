"""Lock series for the tests against pymbar: two-state chains, and series files that hold them."""
import math
import os

import numpy as np

# 313 K: cal/mol per unit of ln K, formed as the program forms it.
factor = 313.0 * -1.99


def markov_lock_series(frames, leave_locked, leave_open, seed):
    """A two-state chain: the lock holds for about 1/leave_locked frames at a time."""
    rng = np.random.default_rng(seed)
    u = rng.random(frames)
    x = np.empty(frames, dtype=int)
    state = 0
    for i in range(frames):
        if u[i] < (leave_locked if state else leave_open):
            state = 1 - state
        x[i] = state
    return x


def write_series(directory, x, name="series"):
    """Series files whose lock state at 9.0 and 3.0 is x: C-C always within, N-O within or not."""
    cc = os.path.join(directory, name + ".cc")
    no = os.path.join(directory, name + ".no")
    with open(cc, "w") as out:
        out.write("5.000\n" * len(x))
    with open(no, "w") as out:
        out.writelines("2.500\n" if v else "4.500\n" for v in x)
    return cc, no


def energy(locked, n):
    """The energy of a lock count at 313 K, cal/mol, with the report's infinities."""
    if locked == 0:
        return math.inf
    if locked == n:
        return -math.inf
    return math.log(locked / (n - locked)) * factor
