#!/usr/bin/env python3
"""Whether two builds search alike.

`go depth N` on the 41 bench positions, at full strength and at every measured UCI_Elo level,
compared line by line without the clock fields (time, nps). Both builds run as
`drelva-util uci --seed 1`, so that the levels draw the same choices.

    bench/same_search.py OLD/drelva-util-popcnt NEW/drelva-util-popcnt [DEPTH]

A level that plays another line than its best shows that line once more, right before
bestmove; the new build may add such a line (an info line whose pv starts with the bestmove
that follows it) and nothing else. Prints each setting's result; exits 1 on a difference.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FENS = re.findall(r'^    "([^"]+)",', (ROOT / "engine" / "bench.cpp").read_text(), re.M)
LEVELS = [None, 800, 1000, 1200, 1400, 1550, 1700, 1850, 2000]


def searches(binary, elo, depth):
    engine = subprocess.Popen([binary, "uci", "--seed", "1"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True, bufsize=1)
    setup = ["setoption name Hash value 16"]
    if elo is not None:
        setup += ["setoption name UCI_LimitStrength value true", f"setoption name UCI_Elo value {elo}"]
    engine.stdin.write("\n".join(setup) + "\n")
    blocks = []
    # Each search is awaited before the next command, which would end it.
    for fen in FENS:
        engine.stdin.write(f"ucinewgame\nposition fen {fen}\ngo depth {depth}\n")
        engine.stdin.flush()
        block = []
        for line in engine.stdout:
            if line.startswith("info depth") or line.startswith("bestmove"):
                block.append(re.sub(r" (time|nps) \d+", "", line.strip()))
            if line.startswith("bestmove"):
                break
        blocks.append(block)
    engine.stdin.write("quit\n")
    engine.stdin.close()
    engine.wait()
    return blocks


def answer_line(line, bestmove):
    return line.startswith("info depth") and line.split(" pv ")[1].split()[0] == bestmove.split()[1]


def main():
    old, new = sys.argv[1], sys.argv[2]
    depth = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    status = 0
    for elo in LEVELS:
        label = f"UCI_Elo {elo}" if elo else "Skill Level 20"
        a, b = searches(old, elo, depth), searches(new, elo, depth)
        added = 0
        same = len(a) == len(b) == len(FENS)
        for x, y in zip(a, b):
            if y == x:
                continue
            if y[:-2] + y[-1:] == x and answer_line(y[-2], y[-1]) and y[-2] not in x:
                added += 1
                continue
            same = False
            print(f"{label}: differs\n  old: " + "\n  old: ".join(x) + "\n  new: " + "\n  new: ".join(y))
            break
        if same:
            print(f"{label}: {len(a)} searches alike, {added} answer lines added")
        else:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
