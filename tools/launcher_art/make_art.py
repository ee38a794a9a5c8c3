#!/usr/bin/env python3
"""Makes the settings window's artwork and writes src/runtime/launcher/settings_window/launcher_art.cpp.

Needs ImageMagick's convert and the DejaVu fonts (fonts-dejavu-core).
usage: make_art.py [WORK_DIR]   (the images are kept in WORK_DIR when given)
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUTPUT = os.path.join(ROOT, "src", "runtime", "launcher", "settings_window", "launcher_art.cpp")

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
FONT = os.path.join(FONT_DIR, "DejaVuSansCondensed-Bold.ttf")
FONT_LARGE = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")

W, H = 460, 384

# Lists: position, frame size, entry offsets, entry texts.
LISTS = {
    "resolution": (8, 8, 161, 29, [0, 26, 57, 88, 120, 151, 181, 213, 244, 275, 306, 338],
                   ["CURRENT RESOLUTION", "640x480", "800x600", "1024x768", "1280x720",
                    "1280x1024", "1440x900", "1600x900", "1600x1200", "1920x1080",
                    "2560x1440", "3840x2160"]),
    "aspect": (182, 8, 81, 28, [0, 30, 61, 92], ["AUTO", "4:3", "16:9", "16:10"]),
    "renderer": (206, 315, 230, 29, [0, 31], ["TEXTURE COMBINERS", "GLSL SHADERS"]),
}

# Switches: top-left of the 15 x 15 tick area, label.
SWITCHES = [(282, 13, "FULLSCREEN"), (282, 44, "ANTIALIASING"), (283, 75, "MUSIC"),
            (283, 106, "VBO SUPPORT")]

START = (197, 188, 245, 60)

# Panels of the shade image (x0, y0, x1, y1), and the lines that join them.
PANELS = [
    (3, 3, 174, 380),     # resolution
    (177, 3, 268, 133),   # aspect
    (272, 3, 456, 133),   # switches
    (190, 181, 449, 255),  # start
    (199, 308, 443, 380),  # renderer
]
LINKS = [
    (174, 60, 177, 60),     # resolution - aspect
    (268, 60, 272, 60),     # aspect - switches
    (222, 133, 222, 181),   # aspect - start
    (364, 133, 364, 181),   # switches - start
    (174, 218, 190, 218),   # resolution - start
    (320, 255, 320, 308),   # start - renderer
    (174, 344, 199, 344),   # resolution - renderer
]

GREY_PNG = ["-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0",
            "-define", "png:bit-depth=8", "-define", "png:exclude-chunks=date,time", "-strip"]


def run(args):
    subprocess.run(args, check=True)


def text_image(work, name, text, font, size):
    """White text on black, trimmed to its ink; returns (path, width, height)."""
    path = os.path.join(work, "text_%s.png" % name)
    run(["convert", "-background", "black", "-fill", "white", "-font", font, "-pointsize",
         str(size), "label:" + text, "-trim", "+repage"] + GREY_PNG + [path])
    out = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                         capture_output=True, text=True).stdout.split()
    return path, int(out[0]), int(out[1])


def make_background(work):
    path = os.path.join(work, "background.jpg")
    run(["convert", "-seed", "1105", "-size", "%dx%d" % (W, H), "plasma:fractal",
         "-blur", "0x14", "-auto-level", "-modulate", "85,160,100",
         "-interlace", "JPEG", "-quality", "92", "-sampling-factor", "1x1",
         "-strip", path])
    return path


def make_shade(work):
    path = os.path.join(work, "shade.png")
    draw = []
    for x0, y0, x1, y1 in PANELS:
        draw += ["-draw", "roundrectangle %d,%d %d,%d 8,8" % (x0, y0, x1, y1)]
    args = ["convert", "-size", "%dx%d" % (W, H), "xc:white", "+antialias",
            "-fill", "gray(128)", "-stroke", "none"] + draw
    args += ["-stroke", "gray(128)", "-strokewidth", "2", "-fill", "none"]
    for x0, y0, x1, y1 in LINKS:
        args += ["-draw", "line %d,%d %d,%d" % (x0, y0, x1, y1)]
    run(args + GREY_PNG + [path])
    return path


def make_labels(work):
    path = os.path.join(work, "labels.png")
    args = ["convert", "-size", "%dx%d" % (W, H), "xc:black"]
    layers = []
    n = 0
    for name, (x, y, fw, fh, offsets, texts) in LISTS.items():
        for off, text in zip(offsets, texts):
            # 13 points, smaller where that leaves less than 8 pixels a side.
            size = 13
            img, tw, th = text_image(work, "%s%d" % (name, n), text, FONT, size)
            while tw > fw - 16 and size > 9:
                size -= 1
                img, tw, th = text_image(work, "%s%d" % (name, n), text, FONT, size)
            n += 1
            tx = x + (fw - tw) // 2
            ty = y + off + (fh - th + 1) // 2
            layers.append((img, tx, ty))
    for i, (sx, sy, text) in enumerate(SWITCHES):
        img, tw, th = text_image(work, "switch%d" % i, text, FONT, 13)
        layers.append((img, sx + 26, sy + 7 - th // 2))
    img, tw, th = text_image(work, "start", "START DEMO", FONT_LARGE, 28)
    sx, sy, sw, sh = START
    layers.append((img, sx + (sw - tw) // 2, sy + (sh - th + 1) // 2))
    # Switch circles around the tick areas.
    args += ["-fill", "none", "-stroke", "white", "-strokewidth", "1.5"]
    for sx, sy, _ in SWITCHES:
        cx, cy = sx + 7, sy + 7
        args += ["-draw", "circle %d,%d %d,%d" % (cx, cy, cx + 13, cy)]
    for img, tx, ty in layers:
        args += [img, "-geometry", "+%d+%d" % (tx, ty), "-compose", "lighten", "-composite"]
    run(args + GREY_PNG + [path])
    return path


def make_frame(work, name, width, height, grey, radius):
    path = os.path.join(work, name + ".png")
    run(["convert", "-size", "%dx%d" % (width, height), "xc:black", "-fill", "none",
         "-stroke", "gray(%d)" % grey, "-strokewidth", "1.5", "-draw",
         "roundrectangle 1,1 %d,%d %d,%d" % (width - 2, height - 2, radius, radius)]
        + GREY_PNG + [path])
    return path


def make_tick(work):
    path = os.path.join(work, "tick.png")
    run(["convert", "-size", "15x15", "xc:black", "-stroke", "gray(230)", "-strokewidth", "2.2",
         "-draw", "line 3,3 11,11", "-draw", "line 11,3 3,11"] + GREY_PNG + [path])
    return path


def main():
    if len(sys.argv) > 1:
        work = sys.argv[1]
        os.makedirs(work, exist_ok=True)
    else:
        work = tempfile.mkdtemp(prefix="launcher_art")
    images = [
        ("background", make_background(work)),
        ("shade", make_shade(work)),
        ("labels", make_labels(work)),
        ("resolution_frame", make_frame(work, "resolution_frame", 161, 29, 210, 6)),
        ("aspect_frame", make_frame(work, "aspect_frame", 81, 28, 210, 6)),
        ("renderer_frame", make_frame(work, "renderer_frame", 230, 29, 210, 6)),
        ("tick", make_tick(work)),
        ("highlight", make_frame(work, "highlight", 245, 60, 255, 10)),
    ]
    run([sys.executable, os.path.join(HERE, "embed.py"), OUTPUT]
        + ["%s=%s" % pair for pair in images])


if __name__ == "__main__":
    main()
