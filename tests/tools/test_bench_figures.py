#!/usr/bin/env python3
"""The arithmetic of make bench's whole-play figures (scripts/bench_figures.py)
on recorded notes: each play's figures, where its slow frames and compiling
draw calls are, the pairing of rounds and the verdicts."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import bench_figures as bf  # noqa: E402

# The demo frames 2..13 of a run: (wall ms, CPU ms) from the swap before.
# Frame 2 is slow (so a steady frame taken from it shows), frame 7 compiles
# (CPU 50 against a median of 10), frame 10 lost the core to another
# process (wall 60, CPU 10).
FRAMES = [(31, 30), (11, 10), (11, 10), (11, 10), (11, 10), (51, 50), (11, 10), (11, 10), (60, 10), (11, 10),
          (13, 12), (11, 10)]


def run_text(open_to_first_cpu=330.0, frames=FRAMES, first_cpu_at_music=250.0):
    """A play: opened at 200 ms, loading frames at 300, 340 and 420, the music
    opened at 500, the first demo frame at 600, then FRAMES."""
    tail = " read 0 upload 0 compile 0 draw %s swap 0 draws %d cpu %.3f"
    lines = ["begin 0.000",
             "start 100.000" + tail % (7, 0, 10),
             "open 200.000" + tail % (0, 0, 20),
             "swap 300.000" + tail % (1, 4, 100),
             "swap 340.000" + tail % (1, 4, 130),
             "swap 420.000" + tail % (1, 4, 190),
             "music 500.000" + tail % (0, 0, first_cpu_at_music)]
    wall, cpu = 600.0, 20.0 + open_to_first_cpu
    lines.append("swap %.3f" % wall + tail % (5, 10, cpu))
    for w, c in frames:
        wall += w
        cpu += c
        lines.append("swap %.3f" % wall + tail % (1.0, 10, cpu))
    # inside the frozen picture; in frame 7 (a compile); in frame 10 (wall only)
    lines += ["longdraw 550.000 took 100.000 cpu 90.000", "longdraw 700.000 took 45.000 cpu 44.000",
              "longdraw 760.000 took 50.000 cpu 1.000"]
    return "\n".join(lines) + "\n"


class PlayFigures(unittest.TestCase):
    def setUp(self):
        self.f = bf.play_figures(bf.parse_events(run_text()))

    def test_figures_of_a_recorded_play(self):
        cases = [
            ("open_to_first", 400.0),  # the open at 200 -> the first demo swap at 600
            ("open_to_first_cpu", 330.0),
            ("first_loading", 100.0),  # the open -> the first loading swap at 300
            ("first_loading_cpu", 80.0),  # CPU 20 at the open -> 100
            ("loading_pause", 80.0),  # 340 -> 420, the longest of the two
            ("loading_pause_cpu", 60.0),
            ("loading_frames", 3),
            ("frozen", 180.0),  # the last loading swap 420 -> 600, not the music's open at 500
            ("frozen_cpu", 160.0),  # CPU 190 at 420 -> 350 at 600
            ("steady", 11.0),  # the median of frames 2..13, not frame 2 (31)
            ("steady_cpu", 10.0),
            ("max", 60.0),
            ("max_cpu", 50.0),
            ("p99_cpu", 50.0),
            ("plain_draw", 0.1),  # 1 ms of draws over 10 draw calls
        ]
        for key, want in cases:
            with self.subTest(key=key):
                self.assertAlmostEqual(self.f[key], want)
        # the draws of the three loading frames and of the first demo frame, not the start's
        self.assertAlmostEqual(self.f["spent"]["draw"], 8.0)

    def test_frames_above_twice_the_median_by_their_cpu_time_and_where(self):
        # frames 2 (30) and 7 (50) against a median of 10; not frame 10 (wall 60, CPU 10);
        # frame k's demo time is its predecessor's swap after the music's open (500)
        self.assertEqual([(k, round(t, 3)) for k, t, _ in self.f["above"]], [(2, 0.1), (7, 0.175)])

    def test_draw_calls_that_compile_come_after_the_first_demo_frame_by_their_cpu_time(self):
        # the one inside the frozen picture is counted apart; the wall-only one is not a compile
        self.assertEqual([(round(took), k) for took, _, k, _ in self.f["compiles"]], [(45, 7)])
        self.assertEqual(self.f["first_draws"], [(100.0, 90.0)])

    def test_a_play_whose_demo_never_started_has_no_figures(self):
        text = run_text()
        for cut in ("music", "swap 600"):
            with self.subTest(cut=cut):
                self.assertIsNone(bf.play_figures(bf.parse_events(text[:text.index(cut)])))

    def test_percentile_and_median(self):
        cases = [([3.0, 1.0, 2.0], 50, 2.0, 2.0), ([4.0, 1.0, 2.0, 3.0], 50, 2.0, 2.5),
                 (list(range(1, 201)), 99, 198, 100.5), ([5.0], 99, 5.0, 5.0)]
        for values, p, want, med in cases:
            with self.subTest(values=values[:4]):
                self.assertAlmostEqual(bf.percentile(values, p), want)
                self.assertAlmostEqual(bf.median(values), med)


class NoWorse(unittest.TestCase):
    def test_table(self):
        cases = [
            ([1.1], "met"),
            ([1.5], "not decided (over in 1 round(s), 3 decide"),  # one play's noise is wider than the margin
            ([1.5, 1.6], "not decided (over in 2 round(s)"),
            ([1.5, 1.6, 1.3], "NOT MET"),
            ([1.0, 1.5, 1.6], "NOT MET"),  # the median 1.5
            ([1.0, 1.1, 2.0], "met"),  # the median 1.1
        ]
        for ratios, want in cases:
            with self.subTest(ratios=ratios):
                self.assertTrue(bf.no_worse(ratios).startswith(want), bf.no_worse(ratios))


class Report(unittest.TestCase):
    """Plays of three rounds in a folder, as bench.sh leaves them."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        # Open -> first demo frame (CPU) per round. Per round the player's
        # preparation over the old one is 2.0, 1.5 and 0.5 (median 1.5,
        # not met); the ratio of the medians (200 / 200) would be 1.0.
        opens = {"new": [100, 300, 200], "time0": [50, 200, 400]}
        for prep, values in opens.items():
            for r, ms in enumerate(values, 1):
                for cache in ("cold", "warm"):
                    self.write("play.%s.%s.%d" % (cache, prep, r), run_text(open_to_first_cpu=ms))
        self.write("load", "7.5\n14.0\n")

    def write(self, name, text):
        with open(os.path.join(self.dir.name, name), "w") as f:
            f.write(text)

    def tearDown(self):
        self.dir.cleanup()

    def line(self, *words):
        lines = [x for x in bf.report(self.dir.name, "t") if all(w in x for w in words)]
        self.assertEqual(len(lines), 1, words)
        return lines[0]

    def test_the_preparations_compared_round_by_round_median_of_the_ratios(self):
        for cache in ("first play", "later play"):
            with self.subTest(cache=cache):
                line = self.line(cache, "package open -> first demo frame (CPU), the player's preparation / the old")
                self.assertIn(": 1.50 (the median of 3 round(s)", line)
                self.assertIn("100/50 ms, 300/200 ms, 200/400 ms", line)
                self.assertTrue(line.endswith("goal 1.2 or less: NOT MET"), line)  # three rounds decide

    def test_first_play_of_the_players_preparation_is_held_to_the_goals(self):
        cases = [
            ("frozen picture / steady frame", "CPU 13.00 (130 ms / 10.0 ms); inside it 1 draw call(s)", "NOT MET"),
            ("frames 2..13:", "2 above 2x the median (CPU): #2 (0.1 s) 3.0x, #7 (0.2 s) 5.0x", "NOT MET"),
            ("draw calls of 40 ms or more", "after the first demo frame: 1, 45 ms in all, longest 45 ms; in 1 frames: #7 (0.2 s) 1 of 45 ms", "NOT MET"),
        ]
        lines = bf.report(self.dir.name, "t")
        at = lines.index("  t, first play (driver cache off), the player's preparation, round 2:")
        for start, want, verdict in cases:
            with self.subTest(start=start):
                line = [x for x in lines[at + 1:at + 6] if x.strip().startswith(start)][0]
                self.assertIn(want, line)
                self.assertTrue(line.endswith(verdict), line)

    def test_only_the_first_play_of_the_players_preparation_has_pacing_goals(self):
        lines = bf.report(self.dir.name, "t")
        for header in [x for x in lines if x.endswith(":") and "round" in x]:
            at = lines.index(header)
            has_goals = any("goal" in x for x in lines[at + 1:at + 6])
            with self.subTest(header=header):
                self.assertEqual(has_goals, "first play" in header and "the player's preparation" in header)

    def test_each_play_in_steady_frames_of_its_own(self):
        # the old preparation's play ran on a machine twice as slow: twice the
        # frames, twice the open -> first demo frame; the same in steady frames
        slow = [(2 * w, 2 * c) for w, c in FRAMES]
        self.write("play.cold.time0.1", run_text(open_to_first_cpu=200, frames=slow))
        runs, _ = bf.read_dir(self.dir.name)
        ratios = [round(q, 3) for q, _, _ in bf.paired_ratios(runs, "cold", "open_to_first_cpu")]
        self.assertEqual(ratios, [1.0, 1.5, 0.5])

    def test_a_run_that_never_started_is_not_met(self):
        self.write("play.cold.new.4", "begin 0.000\n")
        lines = bf.report(self.dir.name, "t")
        at = lines.index("  t, first play (driver cache off), the player's preparation, round 4:")
        self.assertEqual(lines[at + 1], "    NOT MET: no figures (the demo never started)")

    def test_loads_are_reported(self):
        self.assertIn("load (1-minute average, /proc/loadavg) 7.5 to 14.0", bf.report(self.dir.name, "t")[0])


if __name__ == "__main__":
    unittest.main()
