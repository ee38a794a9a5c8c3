#!/usr/bin/env python3
"""Writes a demo of many scenes, each drawn with states of its own, for make bench.

    bench-many-scenes.py SAMPLEDIR GLYPHS OUTDIR [CLIPS]

SAMPLEDIR is the build's sample folder (bitmaps/, models/, loading.xml): its
models, images and loading screen are reused. The demo shows CLIPS (24)
clips of 1.5 s one after another, each a scene of two objects whose
materials differ from every other clip's: blend function, depth test and
culling, 0 to 3 textures with their combine functions, sphere and cube
texture coordinates, fog, lights, wireframe, GLSL shaders of the
description's own, a procedural texture and a plasma. Every fourth clip
also draws into a render target (a Bitmap, a half-window Bitmap, a Cubemap,
six views), which its scene shows; others carry text and manipulators.
OUTDIR gets the sources vtpack packs.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples"))
import make_demo as md  # noqa: E402

CLIP_CS = 150

# Shaders of the description's own (the GLSL path compiles them).
VERTEX = ("void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_FrontColor = gl_Color;"
          " gl_Position = ftransform(); }")
FRAGMENTS = [
    "uniform sampler2D t0; void main() { gl_FragColor = texture2D(t0, gl_TexCoord[0].st) * gl_Color; }",
    "void main() { gl_FragColor = vec4(gl_TexCoord[0].s, gl_TexCoord[0].t, 0.5, 1.0); }",
    "uniform sampler2D t0; void main() { vec4 c = texture2D(t0, gl_TexCoord[0].st);"
    " gl_FragColor = vec4(c.bgr, 1.0) * gl_Color; }",
]


def glsl_material(res, name, k):
    slot = res.take("Material")
    res.emit("\n".join([
        '<Material name="%s">' % name,
        '  <backface_culling value="%d"/>' % (k % 2),
        '  <depth_test value="1"/>',
        '  <blend_function value="%d"/>' % (2 if k % 2 else 0),
        '  <enable_glsl value="1"/>',
        '  <vertex_shader>%s</vertex_shader>' % VERTEX,
        '  <fragment_shader>%s</fragment_shader>' % FRAGMENTS[k % len(FRAGMENTS)],
        "</Material>",
    ]))
    return slot


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    src, glyphs, out = sys.argv[1:4]
    clips = int(sys.argv[4]) if len(sys.argv) == 5 else 24
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(src, out)
    for name in ("half.png", "views2.png"):  # targets of their own
        shutil.copy(os.path.join(out, "bitmaps", "target.png"), os.path.join(out, "bitmaps", name))
    widths = md.read_glyphs(glyphs)

    doc = md.Doc("many scenes")
    res = md.Res(doc.section("Resources"))
    cells = res.layer("cells", 3, [0.95, 0.6, 0.25, 3, 7, 0.6])
    base = res.proc("base", 101, 0, outputs=[2], params=[0.0, 1.0], layer=cells)
    proc_out = res.proc("out", 255, base, filt=1)
    models = [res.model(m) for m in ("quad", "screen", "cube", "sphere", "torus", "knot", "ground")]
    quad, screen = models[0], models[1]
    solids = models[2:]
    im = md.images(res, ["target.png", "half.png", "views2.png"])
    target, half, views, first = im["target.png"], im["half.png"], im["views2.png"], im["glyphs"]
    cube_target = im["mirror"]

    vt = {k: res.vttexture(1, im[k]) for k in ("env", "checker", "marble", "nebula", "glow")}
    vt_target = res.vttexture(1, target)
    vt_half = res.vttexture(1, half)
    vt_views = res.vttexture(1, views)
    vt_glyph = res.vttexture(1, first)
    vt_proc = res.vttexture(0, proc_out)
    vt_plasma = res.vttexture(2, 1)
    vt_sky = res.vttexture(3, im["sky"])
    vt_cube_target = res.vttexture(3, cube_target)

    sun = res.light("sun", (0.22, 0.2, 0.25), (0.95, 0.85, 0.7), (6, 9, 8))
    fill = res.light("fill", (0.0, 0.0, 0.0), (0.25, 0.3, 0.6), (-7, -3, -5))
    dusk = res.light("dusk", (0, 0, 0), (0.12, 0.05, 0.14), (0, 0, 0))
    spin = res.linear("spin", 0.36)
    pulse = res.sine("pulse", 0.5, 0.05, 0.0, 0.5)
    plasma_clock = res.linear("plasma_clock", 0.6)
    assert res.effect2d("plasma", 1, 256, [plasma_clock]) == 1

    # Texture stacks: (texture, wrap, cgenmode, rotation, function) per unit.
    flat = [vt["checker"], vt["marble"], vt["nebula"], vt["glow"], vt_proc, vt_plasma]
    stacks = [[]]
    for k in range(len(flat)):
        stacks.append([(flat[k], k % 2, 0, 0, 0)])
        stacks.append([(flat[k], 0, 0, 0, 0), (vt["env"], 0, 1, 0, 1 + k % 2)])
        stacks.append([(flat[k], 1, 0, 0, 0), (vt_sky, 1, 2, 0, 1), (flat[(k + 1) % len(flat)], 0, 0, 0, 2)])

    def material(k):
        """The k-th combination of the material's states."""
        p = {"blend_function": k % 5, "depth_test": (k // 5) % 2 or k % 3 == 0, "backface_culling": (k // 2) % 2,
             "normalization": (k // 3) % 2, "color": (1.0, 0.8, 0.6, 0.9 if k % 4 else 1.0)}
        lights = k % 3
        if lights:
            p["light1"] = sun
        if lights == 2:
            p["light2"] = fill
        fog = (k // 4) % 3
        if fog:
            p.update(fogtype=fog, fogcolor=dusk, fogstart=2.0, fogend=30.0)
        if k % 13 == 7:
            p.update(wireframe=1, linewidth=1.5)
        for unit, t in enumerate(stacks[k % len(stacks)]):
            p["texture%d" % (unit + 1)] = t
        return res.material("m%d" % k, **p)

    m_text = res.material("text", depth_test=0, blend_function=0, color=(1.0, 0.9, 0.7, 1.0),
                          texture1=(vt_glyph, 1, 0, 0, 0))
    font = md.add_font(res, "caption", quad, m_text, first, widths, 0.45)
    m_bg = res.material("background", depth_test=0, blend_function=2, color=(0.8, 0.8, 0.9, 1.0),
                        texture1=(vt["nebula"], 0, 0, 0, 0))
    s_bg = res.scene("background", [md.obj("nebula", 0, screen, m_bg)])

    # The render targets, each drawn by track 1 while a clip of track 3 shows it.
    targets = [(1, target, vt_target, "BITMAP"), (2, half, vt_half, "HALF WINDOW"),
               (3, cube_target, vt_cube_target, "CUBEMAP"), (5, views, vt_views, "SIX VIEWS")]
    k = 0
    track1, track3 = [], []
    last_target_end = 0
    for c in range(clips):
        objects = []
        for o in range(2):
            m = glsl_material(res, "glsl%d" % c, c) if o == 1 and c % 3 == 2 else material(k)
            k += 1
            manips = [md.manip(0, [3, 1, 3, 2, 0, 2, 0, 0, 0, 0, 0, 0])] if (c + o) % 5 == 1 else []
            objects.append(md.obj("o%d" % o, 0, solids[(c + o) % len(solids)], m, pos=(-1.8 + 3.6 * o, 0, 0),
                                  rot=(md.var(spin), 30 * o, 0), scale=(1.2, 1.2, 1.2), manipulators=manips))
        kind = targets[(c // 4) % len(targets)] if c % 4 == 3 else None
        if kind:
            ttype, slot, vtex, word = kind
            src_scene = res.scene("target%d" % c, [
                md.obj("inside", 0, solids[c % len(solids)], material(k), rot=(0, md.var(spin), 0))])
            k += 1
            shown = md.var(pulse) if ttype == 2 else 1.0
            cgen = 2 if ttype == 3 else 0
            shows = res.material("shows%d" % c, depth_test=1, blend_function=2, color=(1, 1, 1, shown),
                                 texture1=(vtex, 1, cgen, 0, 0))
            objects.append(md.obj("screen", 0, solids[1] if ttype == 3 else quad, shows, pos=(0, 0.2, -1),
                                  scale=(2.5, 2.5, 2.5)))
            start = c * CLIP_CS
            aspect = 1.0 if ttype in (3, 5) else md.ASPECT
            track1.append(md.clip(src_scene, CLIP_CS, md.cam(pos=(0, 0, 5), fov=90.0 if ttype in (3, 5) else 60.0,
                                                               aspect=aspect),
                                  space_before=start - last_target_end, target=ttype, rtex=slot, clearcolor=dusk))
            last_target_end = start + CLIP_CS
            objects.append(md.obj("caption", 2, 0, 0, pos=(-2.5, 2.4, 0), scale=(0.45, 0.45, 0.45), font=font,
                                  text=word))
        elif c % 4 == 1:
            words = "SCENE %d" % c
            objects.append(md.obj("caption", 2, 0, 0, pos=(-md.text_width(words, widths) * 0.225, 2.4, 0),
                                  scale=(0.45, 0.45, 0.45), font=font, text=words))
        scene = res.scene("scene%d" % c, objects)
        track3.append(md.clip(scene, CLIP_CS, md.cam(pos=(0, 0, 7)), clear_color=0))

    tl = doc.section("Timeline")
    tl.append("<Track1>%s</Track1>" % "".join(track1))
    tl.append("<Track2>%s</Track2>" % md.clip(s_bg, clips * CLIP_CS, md.cam(pos=(0, 0, 0), fov=0),
                                             clearcolor=dusk, projection="ortho"))
    tl.append("<Track3>%s</Track3>" % "".join(track3))
    doc.section("Music", file="sample.ogg", offset=0)
    doc.section("LoadingScreen", file="loading")
    with open(os.path.join(out, "demo.xml"), "w") as f:
        f.write(doc.text())


if __name__ == "__main__":
    main()
