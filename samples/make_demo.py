#!/usr/bin/env python3
"""Writes the sample demo's descriptions, loading.xml and demo.xml.

The descriptions refer to records by slot, numbered per record type in
document order; the Res class hands the numbers out. Glyph widths come from
glyphs.txt (written by the vtsample tool from the font it rasterises).

    make_demo.py OUTDIR [glyphs.txt]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Glyph order of a Font: 36 letters (lower case, capital), ? ! 0-9 & / space.
LETTERS = "a á b c d e é f g h i í j k l m n o ó ö ő p q r ř s t u ú ü ű v w x y z".split()


def fmt(v):
    if isinstance(v, float):
        s = ("%.6f" % v).rstrip("0").rstrip(".")
        return s if s not in ("", "-0") else "0"
    return str(v)


class Doc:
    def __init__(self, title):
        self.title = title
        self.sections = []  # (name, attrs, [lines])

    def section(self, name, **attrs):
        lines = []
        self.sections.append((name, attrs, lines))
        return lines

    def text(self):
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<Demo title="%s" enable_texture_combiners="1">' % self.title]
        for name, attrs, lines in self.sections:
            a = "".join(' %s="%s"' % (k, fmt(v)) for k, v in attrs.items())
            if lines:
                out.append("  <%s%s>" % (name, a))
                out.extend("    " + l for l in lines)
                out.append("  </%s>" % name)
            else:
                out.append("  <%s%s/>" % (name, a))
        out.append("</Demo>")
        return "\n".join(out) + "\n"


class Res:
    """Slot numbers per record type, in document order."""

    def __init__(self, lines):
        self.lines = lines
        self.count = {}

    def take(self, kind):
        self.count[kind] = self.count.get(kind, 0) + 1
        return self.count[kind]

    def emit(self, s):
        self.lines.extend(s.split("\n"))

    # --- nodes ---
    def variable(self, name, segments, loop=(0, 0, 0)):
        """segments: list of (kind, length, [params])."""
        slot = self.take("Variable")
        body = ['<Variable name="%s" type="0" loop_type="%d" loop_begin="%s" loop_end="%s">'
                % (name, loop[0], fmt(float(loop[1])), fmt(float(loop[2])))]
        for kind, length, params in segments:
            body.append('  <Segment type="%d" length="%d">%s</Segment>'
                        % (kind, length, "".join("<p>%s</p>" % fmt(float(p)) for p in params)))
        body.append("</Variable>")
        self.emit("\n".join(body))
        return slot

    def linear(self, name, per_cs, start=0.0, length=100000):
        return self.variable(name, [(1, length, [per_cs, start])])

    def const(self, name, value):
        return self.variable(name, [(0, 100000, [value])])

    def sine(self, name, amp, freq, phase=0.0, offset=0.0, length=100000):
        return self.variable(name, [(3, length, [amp, freq, phase, offset])])

    def spline(self, name, points, length=100000):
        pts = list(points) + [points[-1]] * (12 - len(points))
        params = []
        for x, y in pts[:12]:
            params += [x, y]
        return self.variable(name, [(4, length, params)])

    def light(self, name, ambient, diffuse, position):
        slot = self.take("Light")
        def group(tag, vals):
            return "<%s>%s</%s>" % (tag, "".join(val(v) for v in vals), tag)
        self.emit('<Light name="%s">%s%s%s</Light>' % (
            name, group("Ambient", ambient), group("Diffuse", diffuse), group("Position", position)))
        return slot

    def model(self, filename):
        slot = self.take("Model")
        self.emit('<Model filename="%s"/>' % filename)
        return slot

    def bitmap(self, filename, fmt_index=0, filt=1):
        slot = self.take("Bitmap")
        self.emit('<Bitmap filename="%s" texture_format="%d" texture_filter="%d"/>' % (filename, fmt_index, filt))
        return slot

    def cubemap(self, name, prefix, filt=1):
        slot = self.take("Cubemap")
        faces = " ".join('%s="%s_%s.png"' % (f, prefix, f) for f in ("xp", "xn", "yp", "yn", "zp", "zn"))
        self.emit('<Cubemap name="%s" texture_format="0" texture_filter="%d" %s/>' % (name, filt, faces))
        return slot

    def vttexture(self, kind, ident):
        slot = self.take("VTTexture")
        self.emit('<VTTexture type="%d" id="%d"/>' % (kind, ident))
        return slot

    def material(self, name, **p):
        slot = self.take("Material")
        out = ['<Material name="%s">' % name]
        for key in ("backface_culling", "depth_test", "normalization", "wireframe", "blend_function", "fogtype"):
            if key in p:
                out.append('  <%s value="%d"/>' % (key, p[key]))
        colour = p.get("color", (1.0, 1.0, 1.0, 1.0))
        for key, v in zip(("red", "green", "blue", "alpha"), colour):
            out.append("  " + anim(key, v))
        for key in ("linewidth", "fogstart", "fogend"):
            if key in p:
                out.append("  " + anim(key, p[key]))
        for key in ("light1", "light2", "fogcolor"):
            if key in p:
                out.append('  <%s value="%d"/>' % (key, p[key]))
        for k in (1, 2, 3):
            t = p.get("texture%d" % k)
            if t:
                tex, wrap, cgen, rot, func = (tuple(t) + (0, 0, 0, 0))[:5]
                out.append('  <texture%d value="%d" wrapmode="%d" cgenmode="%d" rotation="%d" function="%d"/>'
                           % (k, tex, wrap, cgen, rot, func))
        out.append("</Material>")
        self.emit("\n".join(out))
        return slot

    def layer(self, name, kind, params):
        slot = self.take("Layer")
        self.emit('<Layer name="%s" type="%d">%s</Layer>' % (
            name, kind, "".join("<p>%s</p>" % fmt(float(p)) for p in params)))
        return slot

    def proc(self, name, kind, input1, outputs=(), params=(), layer=0, filt=1, input2=0):
        """A ProceduralTexture node: type 101-104 read a Layer, 207-210 a second
        input, 255 is an output."""
        slot = self.take("ProceduralTexture")
        attrs = 'name="%s" type="%d" texture_format="0" texture_filter="%d" xpos="0" ypos="0"' % (name, kind, filt)
        if kind < 201:
            attrs += ' layer_id="%d"' % layer
        body = "<in>%d</in>" % input1
        if input2:
            body += "<input>%d</input>" % input2
        body += "".join("<output>%d</output>" % o for o in outputs)
        body += "".join("<p>%s</p>" % fmt(float(p)) for p in params)
        self.emit("<ProceduralTexture %s>%s</ProceduralTexture>" % (attrs, body))
        return slot

    def effect2d(self, name, kind, side, variables):
        slot = self.take("Effect2D")
        self.emit('<Effect2D name="%s" type="%d" texture_format="0" texture_filter="1" resolution="%dx%d" bpp="24">%s'
                  '</Effect2D>' % (name, kind, side, side, "".join("<p>%d</p>" % v for v in variables)))
        return slot

    def genmesh(self, name, kind, variables):
        slot = self.take("Genmesh")
        self.emit('<Genmesh name="%s" type="%d">%s</Genmesh>' % (
            name, kind, "".join("<p>%d</p>" % v for v in variables)))
        return slot

    def font(self, name, glyphs):
        """glyphs: 87 tuples (model, material, bitmap, offset, width)."""
        slot = self.take("Font")
        out = ['<Font name="%s">' % name]
        for m, mat, bmp, off, w in glyphs:
            out.append('  <Glyph model="%d" material="%d" bitmap="%d" offset="%s" width="%s"/>'
                       % (m, mat, bmp, fmt(off), fmt(w)))
        out.append("</Font>")
        self.emit("\n".join(out))
        return slot

    def scene(self, name, objects):
        slot = self.take("Scene")
        out = ['<Scene name="%s">' % name] + ["  " + o for o in objects] + ["</Scene>"]
        self.emit("\n".join(out))
        return slot


def val(v, tag="V"):
    """A static float, or ('var', slot) for a Variable."""
    if isinstance(v, tuple):
        return '<%s type="dynamic" value="%d"/>' % (tag, v[1])
    return '<%s type="static" value="%s"/>' % (tag, fmt(float(v)))


def anim(key, v):
    if isinstance(v, tuple):
        return '<%s type="variable" value="%d"/>' % (key, v[1])
    return '<%s type="static" value="%s"/>' % (key, fmt(float(v)))


def var(slot):
    return ("var", slot)


def obj(name, kind, ident, material, pos=(0, 0, 0), rot=(0, 0, 0), scale=(1, 1, 1), font=0, text="",
        visibility=0, time_offset=0.0, billboard=0, manipulators=()):
    vals = list(pos) + list(rot) + list(scale)
    out = '<Object name="%s" type="%d" object="%d" material="%d" font="%d" text="%s">' % (
        name, kind, ident, material, font, text)
    out += "".join(val(v) for v in vals)
    out += '<Visibility value="%d"/><TimeOffset value="%s"/><Billboard value="%d"/>' % (
        visibility, fmt(float(time_offset)), billboard)
    for m in manipulators:
        out += m
    out += "</Object>"
    return out


def manip(kind, values):
    return '<Manipulator type="%d">%s</Manipulator>' % (kind, "".join(val(v) for v in values))


def clip(scene, length, camera, space_before=0, offset=0, target=0, rtex=0, clearcolor=0,
         clear_color=1, clear_z=1, projection="perspective"):
    pos, rot, fov, far, aspect = camera
    cam = [val(v) for v in list(pos) + list(rot)]
    if projection == "ortho":
        cam.append('<V type="ortographic" value="0"/>')
    else:
        cam.append(val(fov))
    cam += [val(far), val(aspect)]
    attrs = 'id="%d" space_before="%d" length="%d" offset="%d" type="%d"' % (
        scene, space_before, length, offset, target)
    if target in (1, 2, 3, 5):
        attrs += ' rtex="%d"' % rtex
    attrs += ' clearcolor="%d" clearcolorbuffer="%d" clearzbuffer="%d" allowfreemove="0"' % (
        clearcolor, clear_color, clear_z)
    return "<Clip %s>%s</Clip>" % (attrs, "".join(cam))


ASPECT = 16.0 / 9.0


def cam(pos=(0, 0, 6), rot=(0, 0, 0), fov=60.0, far=200.0, aspect=ASPECT):
    return (pos, rot, fov, far, aspect)


def read_glyphs(path):
    widths = {}
    with open(path) as f:
        for line in f:
            g, w = line.split()
            widths[int(g)] = float(w)
    return widths


def add_font(res, name, quad, material, first_glyph_bitmap, widths, size):
    """A font whose glyph quads are drawn at scale `size`: the cursor moves
    in scene units, so the advances are scaled here."""
    glyphs = []
    for g in range(87):
        w = widths.get(g, 0.5) * size
        if g == 86:  # the space has no mesh
            glyphs.append((0, material, 0, 0.0, w))
        else:
            glyphs.append((quad, material, first_glyph_bitmap + g, -w / 2, w))
    return res.font(name, glyphs)


def glyph_bitmaps(res):
    first = None
    for g in range(87):
        s = res.bitmap("glyph%02d.png" % g, fmt_index=3, filt=1)
        first = first or s
    return first


def images(res, targets):
    """The sample's Bitmaps, the render targets' (targets, file names) after
    them, its glyphs' and its two Cubemaps, each slot by name."""
    slots = {}
    for name, filt in (("env", 2), ("checker", 2), ("marble", 2), ("nebula", 1)):
        slots[name] = res.bitmap(name + ".png", filt=filt)
    slots["glow"] = res.bitmap("glow.png", fmt_index=1, filt=1)
    for name in targets:
        slots[name] = res.bitmap(name, filt=1)
    slots["glyphs"] = glyph_bitmaps(res)
    slots["sky"] = res.cubemap("sky", "sky")
    slots["mirror"] = res.cubemap("mirror", "sky")
    return slots


def text_width(text, widths):
    order = {}
    for n, pair in enumerate(LETTERS):
        order[pair] = 2 * n
        order[pair.upper()] = 2 * n + 1
    extra = {"?": 72, "!": 73, "&": 84, "/": 85, " ": 86}
    total = 0.0
    for ch in text:
        if ch.isdigit():
            g = 74 + int(ch)
        else:
            g = order.get(ch, extra.get(ch))
        if g is not None:
            total += widths.get(g, 0.5)
    return total


def loading_demo(widths):
    doc = Doc("loading")
    res = Res(doc.section("Resources"))
    quad = res.model("quad")
    screen = res.model("screen")
    black = res.light("black", (0, 0, 0), (0.02, 0.02, 0.04), (0, 0, 0))
    first = glyph_bitmaps(res)
    vt_glyph = res.vttexture(1, first)
    text_mat = res.material("text", depth_test=0, blend_function=0, color=(0.9, 0.9, 1.0, 1.0),
                            texture1=(vt_glyph, 1, 0, 0, 0))
    glyph = 0.06
    font = add_font(res, "loading", quad, text_mat, first, widths, glyph / ASPECT)
    grow = res.linear("grow", 0.008, 0.0)
    bar_mat = res.material("bar", depth_test=0, blend_function=0, color=(0.3, 0.6, 1.0, 1.0))
    frame_mat = res.material("frame", depth_test=0, blend_function=0, color=(0.15, 0.17, 0.25, 1.0))
    word = "Loading"
    left = 0.5 - text_width(word, widths) * glyph / ASPECT / 2
    scene = res.scene("loading", [
        obj("frame", 0, screen, frame_mat, pos=(0.1, 0.55, 0.0), scale=(0.8, 0.03, 1)),
        obj("bar", 0, screen, bar_mat, pos=(0.1, 0.555, 0.0), scale=(var(grow), 0.02, 1)),
        # The orthographic clip maps y downward and the glyph quads are y-up:
        # a negative height stands the word upright.
        obj("word", 2, 0, 0, pos=(left, 0.47, 0.0), rot=(0, 0, 0), scale=(glyph / ASPECT, -glyph, 1),
            font=font, text=word, visibility=0),
    ])
    track = doc.section("Timeline")
    track.append("<Track1>%s</Track1>" % clip(scene, 200, cam(pos=(0, 0, 0), fov=0), clearcolor=black,
                                               projection="ortho"))
    return doc.text()


def main_demo(widths):
    doc = Doc("Vantric Engine sample")
    res = Res(doc.section("Resources"))
    # A procedural texture: cells, softened and embossed, the two added
    # together, tinted by noise.
    cells = res.layer("cells", 3, [0.95, 0.6, 0.25, 3, 7, 0.6])
    noise = res.layer("noise", 5, [1.0, 0.9, 0.75, 11])
    base = res.proc("base", 101, 0, outputs=[2, 3], params=[0.0, 1.0], layer=cells)
    soft = res.proc("soft", 205, base, outputs=[4])
    relief = res.proc("relief", 206, base, outputs=[4], params=[2])
    mix = res.proc("mix", 207, soft, input2=relief, outputs=[5], params=[0.7, 0.5])
    tint = res.proc("tint", 102, mix, outputs=[6], params=[0.0065], layer=noise)
    proc_out = res.proc("out", 255, tint, filt=2)
    assert (base, soft, relief, mix, tint, proc_out) == (1, 2, 3, 4, 5, 6)
    quad = res.model("quad")
    screen = res.model("screen")
    cube = res.model("cube")
    sphere = res.model("sphere")
    torus = res.model("torus")
    knot = res.model("knot")
    ground = res.model("ground")

    im = images(res, ["target.png", "views.png"])
    target, views, mirror = im["target.png"], im["views.png"], im["mirror"]
    first = im["glyphs"]

    vt_env = res.vttexture(1, im["env"])
    vt_checker = res.vttexture(1, im["checker"])
    vt_marble = res.vttexture(1, im["marble"])
    vt_nebula = res.vttexture(1, im["nebula"])
    vt_glow = res.vttexture(1, im["glow"])
    vt_target = res.vttexture(1, target)
    vt_views = res.vttexture(1, views)
    vt_glyph = res.vttexture(1, first)
    vt_proc = res.vttexture(0, proc_out)
    vt_plasma = res.vttexture(2, 1)  # the Effect2D declared after its Variables
    vt_sky = res.vttexture(3, im["sky"])
    vt_mirror = res.vttexture(3, mirror)

    sun = res.light("sun", (0.22, 0.2, 0.25), (0.95, 0.85, 0.7), (6, 9, 8))
    fill = res.light("fill", (0.0, 0.0, 0.0), (0.25, 0.3, 0.6), (-7, -3, -5))
    black = res.light("black", (0, 0, 0), (0, 0, 0), (0, 0, 0))
    dusk = res.light("dusk", (0, 0, 0), (0.12, 0.05, 0.14), (0, 0, 0))
    fogc = res.light("fog", (0, 0, 0), (0.12, 0.05, 0.14), (0, 0, 0))
    studio = res.light("studio", (0, 0, 0), (0.05, 0.06, 0.1), (0, 0, 0))

    # Animated values (times in centiseconds).
    spin = res.linear("spin", 0.36)            # 36 degrees a second
    spin_slow = res.linear("spin_slow", 0.12)
    spin_back = res.linear("spin_back", -0.2)
    bob = res.sine("bob", 0.35, 0.03)
    sway = res.sine("sway", 12.0, 0.01)
    zoom = res.spline("zoom", [(0, -40.0), (150, 0.5), (300, 0.0), (800, 0.6)])
    fade_red = res.variable("fade_red", [(1, 400, [0.0025, 0.0]), (0, 100000, [1.0])])
    pulse = res.sine("pulse", 0.5, 0.05, 0.0, 0.5)
    cam_orbit = res.variable("cam_orbit", [(1, 100000, [0.05, -15.0])], loop=(2, 0, 600))
    rise = res.variable("rise", [(2, 800, [-0.0000012, 800.0, 0.4]), (0, 100000, [0.4])])
    grow_wave = res.variable("grow_wave", [(5, 100000, [0.0006, 0.02, 0.0, 1.0, 0.2])])
    lw = res.sine("linewidth", 0.4, 0.04, 0.0, 1.2)
    fog_near = res.sine("fog_near", 3.0, 0.01, 0.0, 8.0)
    blink = res.variable("blink", [(0, 150, [0.0]), (0, 100000, [1.0])])
    end_fade = res.variable("end_fade", [(0, 500, [1.0]), (1, 300, [-0.0033, 1.0]), (0, 100000, [0.0])])
    cloud = res.variable("cloud", [(1, 100000, [0.2, 0.0])], loop=(1, 0, 1800))
    plasma_clock = res.linear("plasma_clock", 0.6)
    wave_phase = res.linear("wave_phase", 0.05)
    plasma = res.effect2d("plasma", 1, 256, [plasma_clock])
    assert plasma == 1
    waves = res.genmesh("waves", 1, [wave_phase])

    m_text = res.material("text", depth_test=0, blend_function=0, color=(1.0, 0.9, 0.7, 1.0),
                          texture1=(vt_glyph, 1, 0, 0, 0))
    m_text_cool = res.material("text_cool", depth_test=0, blend_function=0,
                               color=(0.6, 0.8, 1.0, var(end_fade)), texture1=(vt_glyph, 1, 0, 0, 0))
    m_bg = res.material("background", depth_test=0, blend_function=2, color=(0.8, 0.8, 0.9, 1.0),
                        texture1=(vt_nebula, 0, 0, 0, 0))
    m_proc = res.material("procedural", backface_culling=1, depth_test=1, blend_function=2, light1=sun,
                          light2=fill, color=(1, 1, 1, 1), texture1=(vt_proc, 0, 0, 0, 0))
    m_plasma = res.material("plasma", backface_culling=1, depth_test=1, blend_function=2, light1=sun,
                            color=(1, 1, 1, 1), texture1=(vt_plasma, 0, 0, 0, 0))
    m_checker = res.material("checker", backface_culling=1, depth_test=1, blend_function=2, light1=sun,
                             light2=fill, color=(1, 1, 1, 1), texture1=(vt_checker, 0, 0, 0, 0))
    m_chrome = res.material("chrome", backface_culling=1, depth_test=1, blend_function=2, light1=sun,
                            normalization=1, color=(0.9, 0.95, 1.0, 1.0), texture1=(vt_env, 0, 1, 0, 0))
    m_wire = res.material("wire", depth_test=1, wireframe=1, blend_function=1, linewidth=var(lw),
                          color=(0.06, 0.25, 0.45, 1.0))
    m_marble = res.material("marble_fog", backface_culling=0, depth_test=1, blend_function=2, light1=sun,
                            fogtype=2, fogcolor=fogc, fogstart=var(fog_near), fogend=40.0,
                            color=(1, 1, 1, 1), texture1=(vt_marble, 0, 0, 0, 0))
    m_glow = res.material("glow", depth_test=0, blend_function=1, color=(var(pulse), 0.6, 0.9, 1.0),
                          texture1=(vt_glow, 1, 0, 0, 0))
    m_tv = res.material("tv", backface_culling=0, depth_test=1, blend_function=2, color=(1, 1, 1, 1),
                        texture1=(vt_target, 1, 0, 0, 2))
    m_sky = res.material("sky_reflect", backface_culling=1, depth_test=1, blend_function=2, light1=sun,
                         color=(1, 1, 1, 1), texture1=(vt_sky, 1, 2, 0, 0))
    m_mirror = res.material("mirror", backface_culling=1, depth_test=1, blend_function=2,
                            color=(1, 1, 1, 1), texture1=(vt_mirror, 1, 2, 0, 0))
    m_views = res.material("views", backface_culling=0, depth_test=1, blend_function=2, color=(1, 1, 1, 1),
                           texture1=(vt_views, 1, 0, 0, 2))
    m_red = res.material("warm", backface_culling=1, depth_test=1, blend_function=2, light1=sun, light2=fill,
                         color=(var(fade_red), 0.35, 0.2, 1.0))
    m_duo = res.material("duo", backface_culling=1, depth_test=1, blend_function=2, light1=sun,
                         color=(1, 1, 1, 1), texture1=(vt_marble, 0, 0, 0, 0),
                         texture2=(vt_env, 0, 1, 0, 1))
    m_sub = res.material("shadow", depth_test=0, blend_function=4, color=(0.4, 0.4, 0.4, 0.5))
    m_prem = res.material("premul", depth_test=0, blend_function=3, color=(0.3, 0.1, 0.4, 0.3))

    f_big = add_font(res, "big", quad, m_text, first, widths, 1.0)
    f_caption = add_font(res, "caption", quad, m_text, first, widths, 0.45)
    f_credits = add_font(res, "credits", quad, m_text_cool, first, widths, 0.42)
    f_small = add_font(res, "small", quad, m_text, first, widths, 0.28)

    def text(name, font, size, words, y, z=0.0, visibility=0, time_offset=0.0):
        w = text_width(words, widths) * size
        return obj(name, 2, 0, 0, pos=(-w / 2, y, z), scale=(size, size, size), font=font, text=words,
                   visibility=visibility, time_offset=time_offset)

    # Scenes.
    s_bg = res.scene("background", [
        obj("nebula", 0, screen, m_bg),
    ])
    s_title = res.scene("title", [
        obj("ring", 0, torus, m_wire, pos=(0, 0, -2), rot=(90, 0, var(cloud)), scale=(3.2, 3.2, 3.2)),
        obj("sparks", 0, quad, m_glow, pos=(-5.5, -1.6, -1), scale=(0.5, 0.5, 0.5), billboard=1,
            manipulators=[manip(1, [12, 1.0, 0.3, 0, 0, 0, 0, 0.05, 0.05, 0.05])]),
        text("title", f_big, 1.0, "Vantric", 0.1, z=var(zoom)),
        text("subtitle", f_caption, 0.45, "REAL TIME 3D", -0.9, visibility=blink),
    ])
    s_knot = res.scene("knot", [
        obj("floor", 1, waves, m_marble, pos=(-14.5, -2.4, -18), scale=(1.0, 1.0, 1.0)),
        obj("knot", 0, knot, m_chrome, pos=(0, var(bob), 0), rot=(var(spin_slow), var(spin), 0),
            scale=(2.4, 2.4, 2.4)),
        obj("cage", 0, torus, m_wire, rot=(var(spin_back), 0, var(sway)), scale=(3.6, 3.6, 3.6)),
        obj("orbs", 0, sphere, m_red, pos=(-4, -1.2, -4), rot=(0, var(spin), 0), scale=(0.6, 0.6, 0.6),
            manipulators=[manip(0, [3, 1, 3, 4, 0, 4, 0, 0, 0, 0, 0, 0])]),
    ])
    s_cubes = res.scene("cubes", [
        obj("cube", 0, cube, m_proc, rot=(var(spin), var(spin_slow), 0), scale=(2, 2, 2)),
        obj("halo", 0, torus, m_duo, rot=(90, var(spin_back), 0), scale=(2.2, 2.2, 2.2)),
    ])
    s_tv = res.scene("tv", [
        obj("screen", 0, quad, m_tv, pos=(0, 0.2, 0), rot=(0, var(sway), 0), scale=(5.0, 5.0, 1)),
        obj("glow", 0, quad, m_glow, pos=(-2.4, -2.4, 0.5), scale=(0.4, 0.4, 0.4), billboard=1,
            manipulators=[manip(1, [9, 0.6, 0, 0, 0, 0, 0, 0, 0, 0])]),
        obj("shade", 0, quad, m_sub, pos=(0, -2.9, 0.3), scale=(6.0, 0.25, 1)),
        text("caption", f_caption, 0.45, "RENDER TO TEXTURE", 3.0),
    ])
    s_reflect = res.scene("reflect", [
        obj("ball", 0, sphere, m_mirror, pos=(-1.6, 0, 0), rot=(0, var(spin_slow), 0), scale=(2.6, 2.6, 2.6)),
        obj("skyball", 0, sphere, m_sky, pos=(1.9, var(bob), 0), scale=(2.0, 2.0, 2.0)),
        obj("ring", 0, torus, m_plasma, pos=(1.9, 0, 0), rot=(var(spin), 0, 30), scale=(1.8, 1.8, 1.8)),
        text("caption", f_caption, 0.45, "CUBE MAPS", 2.6),
    ])
    s_mirror_src = res.scene("mirror_source", [
        obj("floor", 0, ground, m_marble, pos=(0, -2.2, 0)),
        obj("knot", 0, knot, m_checker, rot=(0, var(spin), 0), scale=(2.0, 2.0, 2.0)),
        obj("orbs", 0, sphere, m_red, pos=(-4, 0, -4), scale=(0.8, 0.8, 0.8),
            manipulators=[manip(0, [3, 1, 3, 4, 0, 4, 0, 0, 0, 0, 0, 0])]),
    ])
    s_six = res.scene("six", [
        obj("wall", 0, quad, m_views, pos=(0, 0.1, 0), scale=(7.0, 3.5, 1)),
        obj("tint", 0, quad, m_prem, pos=(0, 0.1, 0.1), scale=(7.4, 3.9, 1)),
        text("caption", f_caption, 0.45, "SIX VIEWS", 2.4),
    ])
    s_end = res.scene("end", [
        obj("knot", 0, knot, m_chrome, pos=(0, var(rise), -3), rot=(var(spin_slow), var(spin), 0),
            scale=(var(grow_wave), var(grow_wave), var(grow_wave))),
        text("thanks", f_credits, 0.42, "THANKS FOR WATCHING", 0.4),
        text("made", f_small, 0.28, "made with Vantric Engine", -0.4),
    ])

    tl = doc.section("Timeline")
    # Track 1: render targets, drawn before anything the viewer sees (a cube
    # map's clears reach the window too).
    tl.append("<Track1>%s%s%s</Track1>" % (
        clip(s_cubes, 1200, cam(pos=(0, 0, 5)), space_before=2000, target=1, rtex=target, clearcolor=studio),
        clip(s_mirror_src, 1200, cam(pos=(0, 0, 0), fov=90.0, aspect=1.0), target=3, rtex=mirror,
             clearcolor=dusk),
        clip(s_mirror_src, 1200, cam(pos=(0, 0.3, 0), fov=80.0, aspect=1.0), target=5, rtex=views,
             clearcolor=studio)))
    # Track 2: the background, for the whole demo (it sets the demo's length).
    tl.append("<Track2>%s</Track2>" % clip(s_bg, 6400, cam(pos=(0, 0, 0), fov=0), clearcolor=dusk,
                                          projection="ortho"))
    # Track 3: what the viewer sees.
    knot_cam = cam(pos=(0, 1.0, 11), rot=(6, var(cam_orbit), 0))
    tl.append("<Track3>%s%s%s%s%s%s</Track3>" % (
        clip(s_title, 800, cam(pos=(0, 0, 6)), clear_color=0),
        clip(s_knot, 1200, knot_cam, clear_color=0),
        clip(s_tv, 1200, cam(pos=(0, 0, 8)), clear_color=0),
        clip(s_reflect, 1200, cam(pos=(0, 0, 7.5)), clear_color=0),
        clip(s_six, 1200, cam(pos=(0, 0, 7)), clear_color=0),
        clip(s_end, 800, cam(pos=(0, 0, 6)), clear_color=0)))
    doc.section("Music", file="sample.ogg", offset=0)
    doc.section("LoadingScreen", file="loading")
    return doc.text()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "demo")
    glyphs = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "demo", "glyphs.txt")
    widths = read_glyphs(glyphs)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "loading.xml"), "w") as f:
        f.write(loading_demo(widths))
    with open(os.path.join(out, "demo.xml"), "w") as f:
        f.write(main_demo(widths))


if __name__ == "__main__":
    main()
