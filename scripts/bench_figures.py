#!/usr/bin/env python3
"""The whole-play figures of make bench, from the runs' records.

    bench_figures.py DIR LABEL

DIR holds one record per fresh process of the player, named
play.CACHE.PREP.ROUND (play.cold.new.1, play.warm.time0.2, ...): CACHE cold
(the driver's shader cache off: a first play) or warm (a cache filled by a
whole play first: a later play), PREP new (the player's preparation) or
time0 (VT_BENCH_WARM=time0, the old warm-up of demo time 0 alone); each the
notes of tools/bench_preload (begin, start, open, music and swap lines with
the time spent since the line before and the count of draw calls, and a
longdraw line per draw call of 20 ms or more). DIR also holds load, the
1-minute load averages read while the runs went.

Frame 1 is the frozen picture (the last loading frame's swap to the first
demo frame's swap); frame k > 1 the time between the (k-1)-th and k-th
demo frames' swaps. The steady frame is the median of frames 2..N of the
same run: the whole demo. Each goal is a ratio of two things measured in
the same run (or in the same round, alternated), judged on its median over
the rounds; a goal not met prints NOT MET, which fails the bench.
"""
import os
import sys

GOAL = 2.0  # a frame, the frozen picture: at most twice the steady frame
COMPILE_MS = 40.0  # a draw call this long (this thread's CPU time) compiled a state
NO_WORSE = 1.2  # the player's preparation against the old one in the same round
MIN_ROUNDS = 3  # rounds that decide a comparison of the two preparations
SPENT = ("read", "upload", "compile", "draw", "swap")
CACHES = {"cold": "first play (driver cache off)", "warm": "later play (driver cache filled by a whole play)"}
PREPS = {"new": "the player's preparation", "time0": "the old time-0 warm-up (VT_BENCH_WARM=time0)"}


def median(values):
    v = sorted(values)
    n = len(v)
    if n == 0:
        return 0.0
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2.0


def percentile(values, p):
    """The nearest-rank p-th percentile."""
    v = sorted(values)
    if not v:
        return 0.0
    rank = max(1, -(-len(v) * p // 100))
    return v[int(rank) - 1]


def parse_events(text):
    """The notes of one run: a list of (kind, ms, {field: value})."""
    events = []
    for line in text.splitlines():
        f = line.split()
        if len(f) < 2:
            continue
        try:
            fields = {f[i]: float(f[i + 1]) for i in range(2, len(f) - 1, 2)}
            events.append((f[0], float(f[1]), fields))
        except ValueError:
            continue
    return events


def play_figures(events):
    """One whole play's figures in ms, or None when its demo never started."""
    opened = music = None
    swaps_before, swaps_after, long_draws = [], [], []
    demo_draws = []  # (draw time, draw calls) of each demo frame
    cpu_before, cpu_after = [], []  # the process's CPU time at each swap
    for kind, ms, fields in events:
        if kind == "open" and opened is None:
            opened, cpu_open = ms, fields.get("cpu", 0.0)
        elif kind == "music" and music is None:
            music = ms
        elif kind == "swap":
            if music is None:
                swaps_before.append(ms)
                cpu_before.append(fields.get("cpu", 0.0))
            else:
                swaps_after.append(ms)
                cpu_after.append(fields.get("cpu", 0.0))
                demo_draws.append((fields.get("draw", 0.0), fields.get("draws", 0.0)))
        elif kind == "longdraw":
            long_draws.append((ms, fields.get("took", 0.0), fields.get("cpu", 0.0)))
    if opened is None or music is None or len(swaps_after) < 2:
        return None
    loading = [t for t in swaps_before if t >= opened]
    cpu_loading = [c for t, c in zip(swaps_before, cpu_before) if t >= opened]
    last = loading[-1] if loading else music
    first = swaps_after[0]
    frames = [b - a for a, b in zip(swaps_after, swaps_after[1:])]  # frames 2..N
    cpu = [b - a for a, b in zip(cpu_after, cpu_after[1:])]
    cpu_last = cpu_before[-1] if loading else cpu_after[0]

    def where(ms):
        """(frame number, demo time in s) of a moment after the first demo frame."""
        k = next((i for i, t in enumerate(swaps_after) if t >= ms), len(swaps_after) - 1)
        return k + 1, (swaps_after[k - 1] - music) / 1000.0 if k > 0 else 0.0

    steady, steady_cpu = median(frames), median(cpu)
    # Frames above twice the median by their CPU time: what the player made
    # the core do, apart from the time other processes had it.
    above = [(k + 2, (swaps_after[k] - music) / 1000.0, f) for k, f in enumerate(cpu) if f > GOAL * steady_cpu]
    compiles = [(took, cpu) + where(ms) for ms, took, cpu in long_draws if ms > first and cpu >= COMPILE_MS]
    per_draw = [d / n for d, n in demo_draws[1:] if n > 0]
    # Open -> first demo frame, in the calls the preload times (no remainder).
    spent = {k: sum(fields.get(k, 0.0) for _, ms, fields in events if opened < ms <= first) for k in SPENT}
    return {
        "open_to_first": first - opened,
        "open_to_first_cpu": cpu_after[0] - cpu_open,
        "first_loading": (loading[0] - opened) if loading else None,
        "first_loading_cpu": (cpu_loading[0] - cpu_open) if loading else None,
        "loading_pause": max([b - a for a, b in zip(loading, loading[1:])], default=0.0),
        "loading_pause_cpu": max([b - a for a, b in zip(cpu_loading, cpu_loading[1:])], default=0.0),
        "loading_frames": len(loading),
        "frozen": first - last,
        "frames": frames,
        "steady": steady,
        "max": max(frames),
        "p99": percentile(frames, 99),
        "frozen_cpu": cpu_after[0] - cpu_last,
        "cpu": cpu,
        "steady_cpu": steady_cpu,
        "max_cpu": max(cpu),
        "p99_cpu": percentile(cpu, 99),
        "above": above,
        "compiles": compiles,
        "plain_draw": median(per_draw),
        "spent": spent,
        "first_draws": [(took, cpu) for ms, took, cpu in long_draws if last < ms <= first],
    }


def read_dir(d):
    """{(cache, prep): {round: figures or None}} and the load averages."""
    runs, loads = {}, []
    for name in sorted(os.listdir(d)):
        path = os.path.join(d, name)
        if name == "load":
            with open(path) as f:
                loads = [float(x) for x in f.read().split()]
            continue
        parts = name.split(".")
        if len(parts) != 4 or parts[0] != "play" or not parts[3].isdigit():
            continue
        with open(path, errors="replace") as f:
            figures = play_figures(parse_events(f.read()))
        runs.setdefault((parts[1], parts[2]), {})[int(parts[3])] = figures
    return runs, loads


def judged(value, goal):
    return "met" if value <= goal else "NOT MET"


def run_lines(f, goals):
    """One play's lines; goals: whether this play is held to the pacing goals
    (judged on CPU times, the wall-clock figures beside them)."""
    lines = []
    n = len(f["frames"]) + 1
    first = "none"
    if f["first_loading"] is not None:
        first = "%.0f ms (CPU %.0f ms)" % (f["first_loading"], f["first_loading_cpu"])
    lines.append("    loading: first loading frame %s after the package's open; longest pause between two loading frames "
                 "%.0f ms (CPU %.0f ms; %d loading frames); package open -> first demo frame %.0f ms (CPU %.0f ms)" %
                 (first, f["loading_pause"], f["loading_pause_cpu"], f["loading_frames"], f["open_to_first"],
                  f["open_to_first_cpu"]))
    lines.append("      of it inside the calls timed (ms): " + ", ".join("%s %.0f" % (k, f["spent"][k]) for k in SPENT))
    frozen = f["frozen_cpu"] / f["steady_cpu"]
    line = ("    frozen picture / steady frame (the median of frames 2..%d): %.2f (%.0f ms / %.1f ms), CPU %.2f "
            "(%.0f ms / %.1f ms)" % (n, f["frozen"] / f["steady"], f["frozen"], f["steady"], frozen,
                                     f["frozen_cpu"], f["steady_cpu"]))
    if f["first_draws"]:
        line += "; inside it %d draw call(s) of 20 ms or more, %.0f ms in all" % (
            len(f["first_draws"]), sum(t for t, _ in f["first_draws"]))
    if goals:
        line += "; goal %.0f or less: %s" % (GOAL, judged(frozen, GOAL))
    lines.append(line)
    line = "    frames 2..%d: max/median %.2f, p99/median %.2f; CPU %.2f and %.2f; %d above %.0fx the median (CPU)" % (
        n, f["max"] / f["steady"], f["p99"] / f["steady"], f["max_cpu"] / f["steady_cpu"],
        f["p99_cpu"] / f["steady_cpu"], len(f["above"]), GOAL)
    if f["above"]:
        line += ": " + ", ".join("#%d (%.1f s) %.1fx" % (k, t, ms / f["steady_cpu"]) for k, t, ms in f["above"][:8])
        line += ", ..." if len(f["above"]) > 8 else ""
    if goals:
        line += "; goal none: %s" % ("met" if not f["above"] else "NOT MET")
    lines.append(line)
    c = f["compiles"]
    line = "    draw calls of %.0f ms or more (CPU) after the first demo frame: %d" % (COMPILE_MS, len(c))
    if c:
        frames = {}
        for took, _, k, t in c:
            frames.setdefault((k, t), []).append(took)
        shown = sorted(frames.items())
        line += ", %.0f ms in all, longest %.0f ms; in %d frames: %s%s" % (
            sum(x[0] for x in c), max(x[0] for x in c), len(shown),
            ", ".join("#%d (%.1f s) %d of %.0f ms" % (k, t, len(v), sum(v)) for (k, t), v in shown[:8]),
            ", ..." if len(shown) > 8 else "")
    line += "; a plain draw %.3f ms (the median frame's mean)" % f["plain_draw"]
    if goals:
        line += "; goal none: %s" % ("met" if not c else "NOT MET")
    lines.append(line)
    return lines


def paired_ratios(runs, cache, key):
    """Per round, the player's preparation over the old one: key of each in
    steady frames of its own play (which takes out how fast the machine ran
    each play), for the rounds that have both; with the ms of each."""
    new, old = runs.get((cache, "new"), {}), runs.get((cache, "time0"), {})
    out = []
    for r in sorted(new):
        a, b = new[r], old.get(r)
        if a and b:
            out.append(((a[key] / a["steady_cpu"]) / (b[key] / b["steady_cpu"]), a[key], b[key]))
    return out


def no_worse(ratios, goal=NO_WORSE, min_rounds=MIN_ROUNDS):
    """The verdict of "at most goal" on the median of the rounds' ratios: a
    ratio over it is NOT MET from min_rounds rounds on (one play's noise on
    a shared machine is wider than the goal's margin), not decided before."""
    med = median(ratios)
    if med <= goal:
        return "met"
    if len(ratios) < min_rounds:
        return "not decided (over in %d round(s), %d decide: VT_BENCH_PLAYS=%d)" % (
            len(ratios), min_rounds, min_rounds)
    return "NOT MET"


def report(d, label):
    runs, loads = read_dir(d)
    lines = []
    if loads:
        lines.append("%s: load (1-minute average, /proc/loadavg) %.1f to %.1f during these runs, on %d cores" %
                     (label, min(loads), max(loads), os.cpu_count() or 0))
    for cache in CACHES:
        for prep in PREPS:
            rounds = runs.get((cache, prep), {})
            for r in sorted(rounds):
                lines.append("  %s, %s, %s, round %d:" % (label, CACHES[cache], PREPS[prep], r))
                if rounds[r] is None:
                    lines.append("    NOT MET: no figures (the demo never started)")
                    continue
                lines.extend(run_lines(rounds[r], cache == "cold" and prep == "new"))
        # A later play no worse than with the old warm-up; a first play's
        # open -> first demo frame no longer.
        keys = [("open_to_first_cpu", "package open -> first demo frame (CPU)")]
        if cache == "warm":
            keys += [("frozen_cpu", "frozen picture (CPU)"), ("max_cpu", "longest frame after the first (CPU)")]
        for key, what in keys:
            ratios = paired_ratios(runs, cache, key)
            if not ratios:
                continue
            med = median([q for q, _, _ in ratios])
            lines.append("  %s, %s, %s, the player's preparation / the old time-0 one, each in steady frames of its "
                         "play: %.2f (the median of %d round(s), each alternated; %s); goal %.1f or less: %s" % (
                             label, CACHES[cache], what, med, len(ratios),
                             ", ".join("%.0f/%.0f ms" % (a, b) for _, a, b in ratios), NO_WORSE,
                             no_worse([q for q, _, _ in ratios])))
    return lines


def main():
    if len(sys.argv) != 3:
        print("usage: bench_figures.py DIR LABEL", file=sys.stderr)
        return 2
    print("\n".join(report(sys.argv[1], sys.argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
