#!/usr/bin/env python3
"""The arithmetic of make bench's first-frame figures (scripts/bench_figures.py)
on recorded figures: each run's figures from its notes, the pairing of each
player run with the floor of its own kind, the verdicts."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import bench_figures as bf  # noqa: E402

# A run: START at 100, the package opened at 200, loading frames swapped at
# 300 and 340, the music opened at 400, demo frames at 430, 440, 450, ...
RUN = """begin 0.000
start 100.000 read 0 upload 0 compile 0 draw 0 swap 0
open 200.000 read 0 upload 0 compile 0 draw 0 swap 1
swap 300.000 read 5 upload 10 compile 30 draw 20 swap 4
swap 340.000 read 0 upload 2 compile 0 draw 1 swap 3
music 400.000 read 0 upload 1 compile 0 draw 40 swap 0
swap 430.000 read 0 upload 0 compile 0 draw 5 swap 6
""" + "".join("swap %d.000 read 0 upload 0 compile 0 draw 1 swap 2\n" % (440 + 10 * k) for k in range(12))


class RunFigures(unittest.TestCase):
    def test_figures_of_a_recorded_run(self):
        r = bf.run_figures(bf.parse_events(RUN))
        cases = [
            ("start_to_first", 330.0),  # START 100 -> first demo swap 430
            ("open_to_first", 230.0),
            ("frozen", 90.0),  # last loading swap 340 -> 430, not the music's open 400
            ("loading_frames", 2),
            ("steady", 10.0),
        ]
        for key, want in cases:
            with self.subTest(key=key):
                self.assertAlmostEqual(r[key], want)
        self.assertEqual(r["frames"][:3], [90.0, 10.0, 10.0])

    def test_phases_add_the_spent_times_inside_each(self):
        p = bf.run_figures(bf.parse_events(RUN))["phases"]
        cases = [
            ("loading", "total", 140.0), ("loading", "compile", 30.0), ("loading", "upload", 12.0),
            ("loading", "swap", 7.0),  # the open line's own swap time is before the phase
            ("finish", "total", 60.0), ("finish", "draw", 40.0), ("finish", "upload", 1.0),
            ("first", "total", 30.0), ("first", "draw", 5.0), ("first", "swap", 6.0),
        ]
        for phase, key, want in cases:
            with self.subTest(phase=phase, key=key):
                self.assertAlmostEqual(p[phase][key], want)

    def test_start_is_the_last_release_before_the_open_else_the_program_start(self):
        late_click = RUN.replace("swap 430.000", "start 420.000\nswap 430.000")
        no_click = "\n".join(line for line in RUN.splitlines() if not line.startswith("start"))
        cases = [(late_click, 330.0), (no_click, 430.0)]
        for text, want in cases:
            with self.subTest(want=want):
                self.assertAlmostEqual(bf.run_figures(bf.parse_events(text))["start_to_first"], want)

    def test_a_run_whose_demo_never_started_has_no_figures(self):
        for cut in ("music", "swap 430"):
            with self.subTest(cut=cut):
                self.assertIsNone(bf.run_figures(bf.parse_events(RUN[:RUN.index(cut)])))


class Verdicts(unittest.TestCase):
    def test_table(self):
        cases = [
            ([1.2, 1.3, 1.4, 1.3, 1.25], "met"),
            ([2.5, 2.6, 2.7, 2.6, 2.55], "NOT MET"),
            ([1.2, 2.8, 1.9, 2.1, 1.4], "not decided"),  # spread 1.6 against a margin of 0.1
            ([1.5, 1.6, 1.7, 1.6, 2.01], "not decided"),  # spread 0.51 wider than the margin 0.4
            ([1.5, 1.6, 1.7, 1.6, 1.9], "met"),  # spread 0.4 within the margin 0.4
            ([1.2, 1.3, 1.4, 1.3], "not decided (4 runs, 5 needed)"),
            ([], "not decided (no run)"),
        ]
        for ratios, want in cases:
            with self.subTest(ratios=ratios):
                self.assertTrue(bf.verdict(ratios)[0].startswith(want), bf.verdict(ratios)[0])

    def test_median_and_spread(self):
        cases = [([3.0, 1.0, 2.0], 2.0, 2.0), ([4.0, 1.0, 2.0, 3.0], 2.5, 3.0), ([5.0], 5.0, 0.0)]
        for ratios, med, spread in cases:
            with self.subTest(ratios=ratios):
                _, m, s = bf.verdict(ratios, min_runs=1)
                self.assertAlmostEqual(m, med)
                self.assertAlmostEqual(s, spread)

    def test_below_the_floor_is_a_defect(self):
        cases = [([1.0, 1.5], False), ([1.5, 0.9, 1.2], False), ([0.9, 0.95, 1.2], True), ([0.99], True)]
        for ratios, defect in cases:
            with self.subTest(ratios=ratios):
                self.assertEqual(bf.floor_check(ratios) is not None, defect)


def player_run(open_ms):
    """The notes of a run whose open -> first demo frame takes open_ms."""
    return ("begin 0\nstart 100 read 0\nopen 200 read 0\nswap 250 read 0\nmusic 260 read 0\n" +
            "".join("swap %.3f read 0\n" % (200 + open_ms + 10 * k) for k in range(12)))


class Divisors(unittest.TestCase):
    """Each player run against the floor of its own round, antialiasing and
    cache; floors of the other kinds differ, so a wrong divisor shows."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.floors = floors = {("aa", "cold"): (30, 100), ("aa", "warm"): (20, 50),
                                ("noaa", "cold"): (4, 60), ("noaa", "warm"): (1, 26)}
        for r in range(1, 6):
            for (aa, cache), (gl, work) in floors.items():
                with open(os.path.join(d, "floor.%s.%s.%d" % (aa, cache, r)), "w") as f:
                    # round r's floors take r ms more to compile
                    # and their windows start later in later rounds
                    f.write("floor: ...\nfloor gl %d decode %d compile %d\n" % (gl + 7 * r - 7, work / 2, work / 2 + r))
                # player runs take 2x their own kind's floor of the same round
                with open(os.path.join(d, "player.%s.%s.%d" % (aa, cache, r)), "w") as f:
                    f.write(player_run(2 * (work + r)))
            with open(os.path.join(d, "player.rpigl.warm.%d" % r), "w") as f:
                f.write(player_run(3 * (26 + r)))
        with open(os.path.join(d, "load"), "w") as f:
            f.write("7.5\n14.0\n")

    def tearDown(self):
        self.dir.cleanup()

    def test_each_ratio_is_against_its_own_kind(self):
        lines, defects = bf.report(self.dir.name, "t")
        text = "\n".join(lines)
        self.assertEqual(defects, [])
        cases = [
            ("player with antialiasing on (the default), cold", "package open -> first demo frame / floor: 2.00 "),
            ("player with antialiasing on (the default), warm", "package open -> first demo frame / floor: 2.00 "),
            ("player with antialiasing off, cold", "package open -> first demo frame / floor: 2.00 "),
            ("player with antialiasing off, warm", "package open -> first demo frame / floor: 2.00 "),
            ("vtdemo_rpi_gl", "package open -> first demo frame / floor: 3.00 "),
        ]
        for header, want in cases:
            with self.subTest(header=header):
                at = text.index(header)
                self.assertIn(want, text[at:text.index("\n", text.index("\n", at) + 1)])

    def test_start_ratio_divides_by_the_floor_with_its_window_of_the_same_kind(self):
        lines, _ = bf.report(self.dir.name, "t")
        text = "\n".join(lines)
        names = {"aa": "player with antialiasing on (the default)", "noaa": "player with antialiasing off"}
        for (side, cache), (gl, work) in self.floors.items():
            with self.subTest(side=side, cache=cache):
                # START 100 ms before the open; the floor's START adds the least window start
                want = bf.median([(2 * (work + r) + 100) / (gl + work + r) for r in range(1, 6)])
                at = text.index("%s, %s" % (names[side], bf.CACHES[cache]))
                line = [x for x in text[at:].splitlines() if "START -> first demo frame" in x][0]
                self.assertIn("floor with its GL window's start: %.2f " % want, line)

    def test_loads_are_reported(self):
        lines, _ = bf.report(self.dir.name, "t")
        self.assertIn("load (1-minute average, /proc/loadavg) 7.5 to 14.0", lines[0])


if __name__ == "__main__":
    unittest.main()
