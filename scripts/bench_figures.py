#!/usr/bin/env python3
"""The first-frame figures of make bench, from the runs' records.

    bench_figures.py DIR LABEL
    bench_figures.py --steady DIR SIDE CACHE    (the median steady frame time)

DIR holds one record per fresh process, named KIND.CACHE.ROUND:
  player.aa.cold.3, player.noaa.warm.1, player.rpigl.warm.2, ...
      the notes of tools/bench_preload (begin, start, open, music and swap
      lines, each with the time spent since the line before in package
      reads, uploads, compiles, draws and the swap itself);
  floor.aa.cold.3, floor.noaa.warm.1, ...
      the output of bench_player floor (its "floor gl G decode D compile C"
      line);
and load, the 1-minute load averages read while the runs went.
Each player run is divided by the floor run of its own round, antialiasing
and cache (from START: with the least GL window start of those floor runs) (the Raspberry Pi programs, antialiasing off, by the floor without
it). A goal is judged on the median of those ratios over at least MIN_RUNS
runs: met or NOT MET when the spread of the ratios (largest less smallest)
is at most the margin between their median and the goal, else not decided.
A median ratio below 1 to a floor is a defect of the bench (single runs
below 1 are counted in the line).
"""
import os
import re
import sys

MIN_RUNS = 5
GOAL = 2.0
SPENT = ("read", "upload", "compile", "draw", "swap")
CACHES = {"cold": "cold driver cache (its disk cache off)", "warm": "warm driver cache"}
SIDES = {
    "aa": ("player with antialiasing on (the default)", "aa", "START", True),
    "noaa": ("player with antialiasing off", "noaa", "START", True),
    "rpigl": ("vtdemo_rpi_gl with its settings window's defaults (antialiasing off)", "noaa", "START", False),
    "rpigles": ("vtdemo_rpi_gles (no settings window)", "noaa", "program start", False),
}


def median(values):
    v = sorted(values)
    n = len(v)
    if n == 0:
        return 0.0
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2.0


def parse_events(text):
    """The notes of one run: a list of (kind, ms, {spent kind: ms})."""
    events = []
    for line in text.splitlines():
        f = line.split()
        if len(f) < 2:
            continue
        spent = {f[i]: float(f[i + 1]) for i in range(2, len(f) - 1, 2)}
        events.append((f[0], float(f[1]), spent))
    return events


def run_figures(events, steady_from=11):
    """One player run's figures in ms, or None when its demo never started.

    start: START (the last button release before the package's open) or the
    program's start; first: the first swap after the music's open; last:
    the last swap before it (the last loading frame); frames[0] is the
    frozen picture (last -> first), frames[k] the k-th demo swap's distance
    from the one before; steady: the median of frames steady_from..N.
    phases: for the package's open -> last loading frame ("loading"), the
    last loading frame -> the music's open ("finish"), the music's open ->
    the first demo frame ("first"), the total and each kind of time spent.
    """
    start = opened = music = None
    swaps_before, swaps_after = [], []
    for kind, ms, _ in events:
        if kind == "begin" or (kind == "start" and opened is None):
            start = ms
        elif kind == "open" and opened is None:
            opened = ms
        elif kind == "music" and music is None:
            music = ms
        elif kind == "swap":
            (swaps_after if music is not None else swaps_before).append(ms)
    if start is None or opened is None or music is None or not swaps_after:
        return None
    loading = [t for t in swaps_before if t >= opened]
    last = loading[-1] if loading else music
    first = swaps_after[0]
    frames = [first - last] + [b - a for a, b in zip(swaps_after, swaps_after[1:])]
    bounds = {"loading": (opened, last), "finish": (last, music), "first": (music, first)}
    phases = {}
    for name, (lo, hi) in bounds.items():
        p = {k: 0.0 for k in SPENT}
        for _, ms, spent in events:
            if lo < ms <= hi:
                for k in SPENT:
                    p[k] += spent.get(k, 0.0)
        p["total"] = hi - lo
        phases[name] = p
    return {
        "start_to_first": first - start,
        "open_to_first": first - opened,
        "frozen": first - last,
        "loading_frames": len(loading),
        "frames": frames,
        "steady": median(frames[steady_from - 1:]),
        "phases": phases,
    }


def parse_floor(text):
    """A floor run's figures in ms: gl (its window's start), decode, compile."""
    m = re.search(r"^floor gl ([0-9.]+) decode ([0-9.]+) compile ([0-9.]+)$", text, re.M)
    if not m:
        return None
    gl, decode, compile_ms = (float(x) for x in m.groups())
    return {"gl": gl, "decode": decode, "compile": compile_ms, "open": decode + compile_ms,
            "start": gl + decode + compile_ms}


def verdict(ratios, goal=GOAL, min_runs=MIN_RUNS):
    """The goal "goal or less" judged on the ratios: (word, median, spread)."""
    if not ratios:
        return "not decided (no run)", 0.0, 0.0
    med = median(ratios)
    spread = max(ratios) - min(ratios)
    if len(ratios) < min_runs:
        return "not decided (%d runs, %d needed)" % (len(ratios), min_runs), med, spread
    if spread > abs(med - goal):
        return "not decided (spread %.2f wider than the margin %.2f)" % (spread, abs(med - goal)), med, spread
    return ("met" if med <= goal else "NOT MET"), med, spread


def floor_check(ratios):
    """A defect line when the median ratio to a floor is below 1 (the
    player beats it: it is no floor), else None."""
    if ratios and median(ratios) < 1.0:
        return "BENCH DEFECT: the player is faster than its floor (median %.2f): it is no floor" % median(ratios)
    return None


def pairs(players, floors, side, cache):
    """(player figures, floor figures) of each round that has both: the
    player run of side and cache and the floor run of its own kind."""
    floor_kind = SIDES[side][1]
    out = []
    for r in sorted(players.get((side, cache), {})):
        p = players[(side, cache)][r]
        f = floors.get((floor_kind, cache), {}).get(r)
        if p is not None and f is not None:
            out.append((p, f))
    return out


def spread_text(values, fmt="%.2f"):
    return (fmt + " (spread " + fmt + "-" + fmt + ")") % (median(values), min(values), max(values))


def ratio_line(what, ratios, nums, dens, goal, defects):
    """One ratio's line: median and spread of the per-run ratios, the
    medians of both sides, and the goal's verdict where there is one."""
    line = "  %s: %s over %d runs (%.0f ms against %.0f ms, medians)" % (
        what, spread_text(ratios), len(ratios), median(nums), median(dens))
    low = [r for r in ratios if r < 1.0]
    if low:
        line += "; %d run(s) below 1" % len(low)
    d = floor_check(ratios)
    if d:
        defects.append(d)
        line += "; " + d
    if goal:
        line += "; goal %.0f or less: %s" % (GOAL, verdict(ratios)[0])
    return line


def side_report(label, side, cache, runs, defects):
    name, _, start_word, goal = SIDES[side]
    lines = ["%s, %s, %s, %d runs, each after its floor:" % (label, name, CACHES[cache], len(runs))]
    if not runs:
        return lines + ["  no figure (no run's demo started)"]
    opens = [p["open_to_first"] for p, _ in runs]
    starts = [p["start_to_first"] for p, _ in runs]
    lines.append(ratio_line("package open -> first demo frame / floor", [p / f["open"] for p, (_, f) in zip(opens, runs)],
                            opens, [f["open"] for _, f in runs], goal, defects))
    # The window's start varies more from process to process than anything
    # else the floor times: the least of the rounds' is the floor's.
    window = min(f["gl"] for _, f in runs)
    lines.append(ratio_line("%s -> first demo frame / floor with its GL window's start" % start_word,
                            [p / (f["open"] + window) for p, (_, f) in zip(starts, runs)], starts,
                            [f["open"] + window for _, f in runs], False, defects))
    frozen = [p["frozen"] for p, _ in runs]
    steady = [p["steady"] for p, _ in runs]
    lines.append("  the frozen picture (last loading frame's swap -> first demo frame's swap): %s ms" %
                 spread_text(frozen, "%.1f"))
    lines.append("  frame 1 (that frozen picture) / steady frame time: %s (steady %s ms)" %
                 (spread_text([p["frozen"] / p["steady"] for p, _ in runs]), spread_text(steady, "%.1f")))
    worst = [max(p["frames"][:10]) / p["steady"] for p, _ in runs]
    later = [max(p["frames"][1:10]) / p["steady"] for p, _ in runs]
    line = "  worst of the first 10 demo frames / steady frame time: %s" % spread_text(worst)
    if goal:
        line += "; goal %.0f or less: %s" % (GOAL, verdict(worst)[0])
    lines.append(line + "; frames 2..10 alone: %s" % spread_text(later))
    lines.extend(breakdown(runs))
    return lines


def breakdown(runs):
    """Where the time from the package's open to the first demo frame goes,
    from the player's own notes (medians over the runs), against the floor's
    parts timed in its own process."""
    def med(phase, key):
        return median([p["phases"][phase][key] for p, _ in runs])

    out = ["  where it goes, in the player's own run (medians, ms; floor: decoding %.1f, compiling %.1f):" %
           (median([f["decode"] for _, f in runs]), median([f["compile"] for _, f in runs]))]
    titles = {"loading": "open -> last loading frame (%d frames)" % median([p["loading_frames"] for p, _ in runs]),
              "finish": "last loading frame -> music's open (finishing, warm-up)",
              "first": "music's open -> first demo frame's swap"}
    for phase in ("loading", "finish", "first"):
        total = med(phase, "total")
        parts = ", ".join("%s %.1f" % (k, med(phase, k)) for k in SPENT)
        rest = median([p["phases"][phase]["total"] - sum(p["phases"][phase][k] for k in SPENT) for p, _ in runs])
        out.append("    %-56s %7.1f: %s, the player's own code %.1f" % (titles[phase], total, parts, rest))
    return out


def read_dir(d):
    players, floors, loads = {}, {}, []
    for name in sorted(os.listdir(d)):
        path = os.path.join(d, name)
        with open(path, errors="replace") as f:
            text = f.read()
        if name == "load":
            loads = [float(x) for x in text.split()]
            continue
        parts = name.split(".")
        if len(parts) != 4 or not parts[3].isdigit():
            continue
        what, side, cache, r = parts[0], parts[1], parts[2], int(parts[3])
        if what == "player":
            players.setdefault((side, cache), {})[r] = run_figures(parse_events(text))
        elif what == "floor":
            floors.setdefault((side, cache), {})[r] = parse_floor(text)
    return players, floors, loads


def report(d, label):
    players, floors, loads = read_dir(d)
    defects = []
    lines = []
    if loads:
        lines.append("%s: load (1-minute average, /proc/loadavg) %.1f to %.1f during these runs, on %d cores" %
                     (label, min(loads), max(loads), os.cpu_count() or 0))
    for side in SIDES:
        for cache in CACHES:
            if (side, cache) in players:
                lines.extend(side_report(label, side, cache, pairs(players, floors, side, cache), defects))
    return lines, defects


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--steady":
        players, _, _ = read_dir(sys.argv[2])
        runs = [p for p in players.get((sys.argv[3], sys.argv[4]), {}).values() if p]
        print("%.3f" % median([p["steady"] for p in runs]))
        return 0
    if len(sys.argv) != 3:
        print("usage: bench_figures.py DIR LABEL | --steady DIR SIDE CACHE", file=sys.stderr)
        return 2
    lines, _ = report(sys.argv[1], sys.argv[2])
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
