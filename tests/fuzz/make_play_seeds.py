#!/usr/bin/env python3
"""Writes the play fuzzer's seeds (corpus/play) and its dictionary (play.dict).

Each seed is a small demo written in the description format: the resources
of one node kind or type, a scene that shows them and a track that plays it,
with its models and images as data blocks (the input format is described in
tests/support/vt_play_input.h). Run it again after changing it:

    make_play_seeds.py [OUTDIR]
"""
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# --- data blocks ------------------------------------------------------------

def model(positions, uvs, normals, indices):
    """A model block: vertex count, uv set count, then the arrays."""
    n = len(positions)
    out = struct.pack("<HBB", n, len(uvs), 0)
    out += b"".join(struct.pack("<3f", *p) for p in positions)
    for s in uvs:
        out += b"".join(struct.pack("<2f", *t) for t in s)
    out += b"".join(struct.pack("<3f", *v) for v in normals)
    out += b"".join(struct.pack("<H", i) for i in indices)
    return out


def quad_model(sets=1):
    p = [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)]
    uv = [(0, 0), (1, 0), (1, 1), (0, 1)]
    return model(p, [uv] * sets, [(0, 0, 1)] * 4, [0, 1, 2, 0, 2, 3])


def torus_model(rings=12, sides=8):
    p, uv, nrm, idx = [], [], [], []
    for i in range(rings + 1):
        a = 2 * math.pi * i / rings
        for j in range(sides + 1):
            b = 2 * math.pi * j / sides
            c = (math.cos(b), math.sin(b))
            p.append(((1 + 0.3 * c[0]) * math.cos(a), (1 + 0.3 * c[0]) * math.sin(a), 0.3 * c[1]))
            nrm.append((c[0] * math.cos(a), c[0] * math.sin(a), c[1]))
            uv.append((i / rings, j / sides))
    for i in range(rings):
        for j in range(sides):
            a, b = i * (sides + 1) + j, (i + 1) * (sides + 1) + j
            idx += [a, b, a + 1, a + 1, b, b + 1]
    return model(p, [uv], nrm, idx)


def png(width, height, colour, depth=8, interlace=False, palette=None, trns=None):
    """A PNG image of a gradient: colour type and depth as given."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    maxv = (1 << depth) - 1

    def row(y, xs):
        out = bytearray([0])
        bits, acc = 0, 0
        for x in xs:
            for c in range(channels):
                v = ((x * 7 + y * 5 + c * 3) % (maxv + 1)) if colour == 3 else (x + y + c) * maxv // (width + height + 2)
                if depth == 16:
                    out += struct.pack(">H", v)
                elif depth == 8:
                    out.append(v)
                else:
                    acc = (acc << depth) | v
                    bits += depth
                    if bits == 8:
                        out.append(acc)
                        bits, acc = 0, 0
        if bits:
            out.append(acc << (8 - bits))
        return bytes(out)

    raw = b""
    if interlace:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            xs = list(range(x0, width, dx))
            if not xs:
                continue
            for y in range(y0, height, dy):
                raw += row(y, xs)
    else:
        for y in range(height):
            raw += row(y, range(width))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0))
    if palette:
        out += chunk(b"PLTE", palette)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    return out + chunk(b"IEND", b"")


def ramp_jpeg():
    """The 8x6 JPEG of the loader tests."""
    text = open(os.path.join(HERE, "..", "database", "loader", "test_loader_texture_jpeg.h")).read()
    body = text[text.index("{") + 1:text.index("}")]
    return bytes(int(v, 16) for v in body.replace("\n", " ").split(",") if v.strip())


# --- descriptions -----------------------------------------------------------

def static(v):
    return '<V type="static" value="%s"/>' % v


def dyn(slot):
    return '<V type="dynamic" value="%d"/>' % slot


def light(name="l", diffuse=(1, 1, 1), pos=(0, 0, 5)):
    return ('<Light name="%s"><Ambient>%s</Ambient><Diffuse>%s</Diffuse><Position>%s</Position></Light>'
            % (name, static(0.1) * 3, "".join(static(v) for v in diffuse), "".join(static(v) for v in pos)))


def variable(segments, loop=(0, 0, 0), kind=0):
    body = "".join('<Segment type="%d" length="%d">%s</Segment>'
                   % (t, length, "".join("<p>%s</p>" % p for p in params)) for t, length, params in segments)
    return ('<Variable name="v" type="%d" loop_type="%d" loop_begin="%d" loop_end="%d">%s</Variable>'
            % (kind, loop[0], loop[1], loop[2], body))


SPIN = variable([(1, 100000, [0.5, 0])])


def material(children="", texture1=None, name="m"):
    inner = ('<depth_test value="1"/><blend_function value="2"/><red type="static" value="1"/>'
             '<green type="static" value="1"/><blue type="static" value="1"/><alpha type="static" value="1"/>')
    if texture1 is not None:
        inner += '<texture1 value="%d" wrapmode="0" cgenmode="0" rotation="0" function="0"/>' % texture1
    return '<Material name="%s">%s%s</Material>' % (name, inner, children)


def obj(kind, slot, mat, values=None, extra="", font=0, text="", billboard=0, visibility=0):
    values = values or [static(0), static(0), static(0), dyn(1), dyn(1), static(0), static(1), static(1), static(1)]
    return ('<Object name="o" type="%d" object="%d" material="%d" font="%d" text="%s">%s'
            '<Visibility value="%d"/><TimeOffset value="0"/><Billboard value="%d"/>%s</Object>'
            % (kind, slot, mat, font, text, "".join(values), visibility, billboard, extra))


def clip(scene, kind=0, rtex=0, length=100000, ortho=False, clearcolor=1, dyn_camera=False):
    camera = [static(0), static(0), dyn(1) if dyn_camera else static(4), static(0), static(0), static(0)]
    camera.append('<V type="ortographic" value="0"/>' if ortho else static(60))
    camera += [static(100), static(1.5)]
    rt = ' rtex="%d"' % rtex if kind in (1, 2, 3, 5) else ""
    return ('<Clip id="%d" space_before="0" length="%d" offset="0" type="%d"%s clearcolor="%d" clearcolorbuffer="1" '
            'clearzbuffer="1" allowfreemove="1">%s</Clip>' % (scene, length, kind, rt, clearcolor, "".join(camera)))


def demo(resources, tracks, title="seed"):
    tl = "".join("<Track%d>%s</Track%d>" % (i + 1, t, i + 1) for i, t in enumerate(tracks))
    return ('<?xml version="1.0"?><Demo title="%s" enable_texture_combiners="1"><Resources>%s</Resources>'
            '<Timeline>%s</Timeline><Music file="none.ogg" offset="10"/><LoadingScreen file="loading"/></Demo>'
            % (title, "".join(resources), tl))


LOADING = demo([light(), SPIN, '<Model filename="z0"/>', material(),
                '<Scene name="s">%s</Scene>' % obj(0, 1, 1)], [clip(1, length=101)], "loading")


def seed(resources, tracks, blocks=(), loading=LOADING, title="seed", roomy=False):
    """An input; roomy, one that loads within the full budget (the title
    changed until its hash says so)."""
    for i in range(100000):
        out = demo(resources, tracks, title if i == 0 else "%s%d" % (title, i)).encode()
        out += b"\0" + loading.encode() + b"\0"
        for b in blocks:
            out += struct.pack("<I", len(b))[:3] + b
        if not roomy or (fnv(out) >> 24) % 4 != 0:
            return out
    raise SystemExit("no title gives the full budget")


def fnv(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def small_budget(make):
    """make(title) with the first title whose input loads within a budget
    too small for any program (see vt_loader_input_budget)."""
    for i in range(100000):
        data = make("seed%d" % i)
        h = fnv(data)
        if (h >> 24) % 4 == 0 and 2 <= (h >> 16) % 8 <= 4:
            return data
    raise SystemExit("no title gives a small budget")


def textured(texture_nodes, vttexture, blocks, children="", mesh="z0", cgen=0, function=0, vt_id=1, roomy=False):
    """One quad under a material whose first unit shows the given texture."""
    mat = material('<texture1 value="1" wrapmode="1" cgenmode="%d" rotation="1" function="%d"/>%s'
                   % (cgen, function, children))
    res = [light(), SPIN] + texture_nodes + ['<VTTexture type="%d" id="%d"/>' % (vttexture, vt_id),
                                             '<Model filename="%s"/>' % mesh, mat,
                                             '<Scene name="s">%s</Scene>' % obj(0, 1, 1)]
    return seed(res, [clip(1)], blocks, roomy=roomy)


def seeds():
    quad, torus = quad_model(), torus_model()
    grad = png(16, 16, 2)
    out = {}

    # Layers of every type, each through the graph to an output.
    for t in range(8):
        layer = '<Layer name="l" type="%d">%s</Layer>' % (t, "".join("<p>%s</p>" % p for p in
                                                                       [0.9, 0.6, 0.3, 3, 7, 0.5, 2, 1, 0, 0.2, 4]))
        nodes = [layer,
                 '<ProceduralTexture name="a" type="101" texture_format="0" texture_filter="1" xpos="0" ypos="0" '
                 'layer_id="1"><in>0</in><output>2</output><p>0</p><p>1</p></ProceduralTexture>',
                 '<ProceduralTexture name="o" type="255" texture_format="0" texture_filter="%d" xpos="0" ypos="0">'
                 '<in>1</in></ProceduralTexture>' % (2 if t % 2 else 1)]
        out["layer_%d" % t] = textured(nodes, 0, [quad], vt_id=2, roomy=True)
    # Every operator of the graph between a Layer and the output node.
    # Then the distortion with offsets far outside the image, and the emboss
    # operator in each of its directions.
    graphs = [(op, (0.5, 0.25, 2, 1), "") for op in [101, 102, 103, 104, 201, 202, 203, 204, 205, 206, 207, 208,
                                                     209, 210]]
    graphs += [(204, (3, 5, 7, 3), "_far")] + [(206, (d, 0.25, 2, 1), "_%d" % d) for d in (2, 3, 4)]
    for op, params, suffix in graphs:
        two = op >= 207
        node = ('<ProceduralTexture name="%s" type="%d" texture_format="%d" texture_filter="%d" xpos="0" ypos="0" '
                'layer_id="1"><in>%d</in>%s%s' + "".join("<p>%s</p>" % v for v in params) + '</ProceduralTexture>')
        nodes = ['<Layer name="l" type="5"><p>1</p><p>0.9</p><p>0.75</p><p>11</p></Layer>',
                 node % ("a", 101, 0, 1, 0, "", "<output>2</output>" + ("<output>3</output>" if two else ""))]
        if two:
            nodes.append(node % ("c", 201, 0, 1, 1, "", "<output>3</output>"))
            nodes.append(node % ("b", op, 0, 1, 1, "<input>2</input>", "<output>4</output>"))
        else:
            nodes.append(node % ("b", op, 0, 1, 1, "", "<output>3</output>"))
        last = 4 if two else 3
        nodes.append(node % ("o", 255, op % 6, op % 3, last - 1, "", ""))
        out["graph_%d%s" % (op, suffix)] = textured(nodes, 0, [quad], vt_id=last, roomy=True)

    # Effect2D of every type, at each resolution and depth.
    for t in range(5):
        for res, bpp in [("64x64", 24), ("128x128", 8), ("256x256", 24)]:
            node = ('<Effect2D name="e" type="%d" texture_format="0" texture_filter="1" resolution="%s" bpp="%d">'
                    '<p>2</p><p>2</p><p>2</p><p>2</p></Effect2D>' % (t, res, bpp))
            body = textured([variable([(1, 100000, [0.3, 0])]), node], 2, [quad], roomy=True)
            # The Effect2D's Variable is the second: put it before the quad's texture.
            out["effect2d_%d_%s_%d" % (t, res, bpp)] = body

    # Genmesh of every type (4 is the tunnel), textured and lit.
    for t in range(5):
        res = [light(), SPIN, variable([(3, 100000, [0.5, 0.05, 0, 1])]),
               '<Genmesh name="g" type="%d">%s</Genmesh>' % (t, "<p>2</p>" * 8),
               '<Bitmap filename="b1" texture_format="0" texture_filter="2"/>', '<VTTexture type="1" id="1"/>',
               material('<light1 value="1"/><texture1 value="1" wrapmode="0" cgenmode="0" rotation="0" '
                        'function="0"/>'),
               '<Scene name="s">%s</Scene>' % obj(1, 1, 1)]
        out["genmesh_%d" % t] = seed(res, [clip(1)], [quad, grad], roomy=True)

    # Materials: every child, every fog type, blends, units and their functions.
    every = ('<backface_culling value="1"/><normalization value="1"/><wireframe value="%d"/>'
             '<linewidth type="variable" value="1"/><fogtype value="%d"/><fogstart type="static" value="1"/>'
             '<fogend type="variable" value="1"/><fogcolor value="1"/><light1 value="1"/><light2 value="2"/>'
             '<texture2 value="2" wrapmode="1" cgenmode="1" rotation="0" function="%d"/>'
             '<texture3 value="3" wrapmode="2" cgenmode="2" rotation="1" function="%d"/>')
    for i, (wire, fog, f2, f3) in enumerate([(0, 0, 0, 0), (1, 1, 1, 1), (0, 2, 2, 0), (0, 3, 3, 1),
                                            (0, 1, 4, 0), (0, 2, 5, 1)]):
        res = [light(), light("m", (0.5, 0.2, 0.1), (3, 1, 2)), SPIN,
               '<Bitmap filename="b1" texture_format="%d" texture_filter="%d"/>' % (i % 6, i % 3),
               '<Cubemap name="c" texture_format="0" texture_filter="1" xp="b1" xn="b1" yp="b1" yn="b1" zp="b1" '
               'zn="b1"/>', '<VTTexture type="1" id="1"/>', '<VTTexture type="3" id="1"/>',
               '<VTTexture type="1" id="1"/>', '<Model filename="z0"/>',
               material(('<texture1 value="1" wrapmode="0" cgenmode="0" rotation="0" function="%d"/>' % (i % 4))
                        + every % (wire, fog, f2, f3)).replace('<blend_function value="2"/>',
                                                               '<blend_function value="%d"/>' % i),
               '<Scene name="s">%s</Scene>' % obj(0, 1, 1)]
        out["material_%d" % i] = seed(res, [clip(1)], [quad_model(3), grad])
    # Custom shaders with their uniforms, and one that does not compile.
    vs = ("attribute vec3 Position; attribute vec2 TexCoordIn1; uniform mat4 Projection; uniform mat4 Modelview; "
          "varying vec2 t; void main() { t = TexCoordIn1; gl_Position = Projection * Modelview * vec4(Position, 1.0); }")
    fs = ("uniform sampler2D Texture0; uniform float u1; varying vec2 t; void main() { "
          "gl_FragColor = texture2D(Texture0, t) * u1; if (u1 &lt; 0.0) discard; }")
    uniforms = '<glsl_uniforms %s/>' % " ".join('u%d="%d"' % (i, 1 if i < 3 else 0) for i in range(1, 25))
    for name, v, f in [("glsl_custom", vs, fs), ("glsl_broken", vs, "void main() { oops }"),
                       ("glsl_empty", "", "")]:
        shader = '<enable_glsl value="1"/>%s<vertex_shader>%s</vertex_shader><fragment_shader>%s</fragment_shader>'
        out["material_" + name] = textured(['<Bitmap filename="b1" texture_format="0" texture_filter="1"/>'], 1,
                                           [quad, grad], children=shader % (uniforms, v, f))
    # A unit whose generation mode is none of the three, after a quad
    # (drawn without buffers on the texture-combiner path).
    res = [light(), SPIN, '<Bitmap filename="b2" texture_format="0" texture_filter="1"/>',
           '<VTTexture type="1" id="1"/>', '<Model filename="z0"/>', '<Model filename="z1"/>',
           material(texture1=1),
           material('<texture1 value="1" wrapmode="0" cgenmode="3" rotation="0" function="0"/>', name="odd"),
           '<Scene name="s">%s%s</Scene>' % (obj(0, 1, 1), obj(0, 2, 2))]
    out["cgenmode_undefined"] = seed(res, [clip(1)], [quad, torus, grad])

    # Variables of every segment type and loop type, driving a camera.
    segs = [(0, 50, [1]), (1, 50, [0.1, 0]), (2, 50, [0.001, 20, 1]), (3, 50, [1, 0.1, 0, 0]),
            (4, 50, [0, 1, 20, 2, 40, 1, 60, 3]), (5, 50, [0.01, 0.1, 0, 1, 0.5]), (9, 50, [1])]
    for loop in range(3):
        res = [light(), variable(segs, (loop, 10, 200)), '<Model filename="z0"/>', material(),
               '<Scene name="s">%s</Scene>' % obj(0, 1, 1, visibility=1)]
        out["variable_loop_%d" % loop] = seed(res, [clip(1, dyn_camera=True)], [quad])

    # Manipulators of every type, with and without buffers.
    for t in range(5):
        values = "".join(static(v) for v in [3, 2, 2, 1.5, 1, 1, 0.2, 0.1, 0.1, 0.1, 1, 1])
        manip = '<Manipulator type="%d"><manipulator type="0" model="1"/>%s</Manipulator>' % (t, values)
        res = [light(), SPIN, '<Model filename="z0"/>', material(),
               '<Scene name="s">%s</Scene>' % obj(0, 1, 1, extra=manip, billboard=t % 2)]
        out["manipulator_%d" % t] = seed(res, [clip(1)], [torus], roomy=True)
    # Entries of no bytes: an image and a model.
    out["empty_entries"] = textured(['<Bitmap filename="b1" texture_format="0" texture_filter="1"/>',
                                     '<Model filename="b2"/>'], 1, [quad, b"", b""])
    # Vertices cloned from a Genmesh's.
    values = "".join(static(v) for v in [0.2, 0.2, 0.2, 0, 0, 0, 1, 1, 1, 0, 0, 0])
    manip = '<Manipulator type="3"><manipulator type="1" model="1"/>%s</Manipulator>' % values
    res = [light(), SPIN, '<Genmesh name="g" type="0">%s</Genmesh>' % ("<p>2</p>" * 8), '<Model filename="z0"/>',
           material(), '<Scene name="s">%s</Scene>' % obj(0, 1, 1, extra=manip)]
    out["manipulator_3_genmesh"] = seed(res, [clip(1)], [torus], roomy=True)

    # A Font of 87 glyphs and a line of text.
    glyphs = "".join('<Glyph model="1" material="1" bitmap="1" offset="-0.25" width="0.5"/>' for _ in range(87))
    res = [light(), SPIN, '<Model filename="z0"/>', '<Bitmap filename="b1" texture_format="3" texture_filter="1"/>',
           material(texture1=None), '<Font name="f">%s</Font>' % glyphs,
           '<Scene name="s">%s</Scene>' % obj(2, 0, 0, font=1, text="Ab? 09&/ z")]
    out["font_text"] = seed(res, [clip(1)], [quad, grad])
    # Played after font_text (whose program was current when it went): no
    # loading screen and every Material over a budget too small for a
    # program, so the first frame that uses none is the warm-up's.
    res = [light(), SPIN, '<Model filename="z0"/>', material(), '<Scene name="s">%s</Scene>' % obj(0, 1, 1)]
    out["no_program_after_font_text"] = small_budget(lambda title: seed(res, [clip(1)], [quad], "", title))

    # Render targets: every clip type, into loaded and image-less targets.
    for kind in range(6):
        for target in ["b1", "missing"]:
            res = [light(), SPIN, '<Model filename="z0"/>',
                   '<Bitmap filename="%s" texture_format="0" texture_filter="2"/>' % target,
                   '<Cubemap name="c" texture_format="0" texture_filter="1" xp="%s" xn="b1" yp="b1" yn="b1" zp="b1" '
                   'zn="b1"/>' % target, '<VTTexture type="1" id="1"/>', '<VTTexture type="3" id="1"/>',
                   material(texture1=1), '<Scene name="s">%s</Scene>' % obj(0, 1, 1)]
            tracks = [clip(1, kind, 1, length=100000), clip(1, 0, ortho=True), clip(1, 4)]
            out["target_%d_%s" % (kind, target)] = seed(res, tracks, [quad, grad])

    # A spline segment alone (every time reads it), then a growing sine.
    spline = [(4, 100000, [v for k in range(12) for v in (k * 40.0, (k % 4) * 0.5)]),
              (5, 100000, [0.01, 0.1, 0, 1, 0.5])]
    res = [light(), variable(spline), '<Model filename="z0"/>', material(),
           '<Scene name="s">%s</Scene>' % obj(0, 1, 1)]
    out["variable_spline"] = seed(res, [clip(1, dyn_camera=True)], [torus], roomy=True)
    # A wireframe Material of a set width, drawn.
    res = [light(), SPIN, '<Model filename="z0"/>',
           material('<wireframe value="1"/><linewidth type="static" value="2"/>'),
           '<Scene name="s">%s</Scene>' % obj(0, 1, 1)]
    out["material_wireframe"] = seed(res, [clip(1)], [torus], roomy=True)
    # One Variable more than its pool holds.
    res = ['<Variable/>' * 4097, light(), '<Model filename="z0"/>', material(),
           '<Scene name="s">%s</Scene>' % obj(0, 1, 1)]
    out["pool_full"] = seed(res, [clip(1)], [quad], loading="")
    # Text with two-byte UTF-8 characters (the second byte picks the glyph),
    # and a lead byte at the text's end.
    res = [light(), SPIN, '<Model filename="z0"/>', material(), '<Font name="f">%s</Font>' % glyphs,
           '<Scene name="s">%s</Scene>' % obj(2, 0, 0, font=1, text="\u00e9t\u00e9 \u00c5\u00df\u00fc\u00f1")]
    out["font_utf8"] = seed(res, [clip(1)], [quad], roomy=True)

    # The container damaged: a ninth block of damage records (entry, kind,
    # amount) and a tenth of directory copies (see vt_play_input.h).
    def damaged(records, copies=b""):
        res = [light(), SPIN, '<Model filename="z0"/>', '<Model filename="z2"/>',
               '<Bitmap filename="b1" texture_format="0" texture_filter="1"/>', '<VTTexture type="1" id="1"/>',
               material(texture1=1), '<Scene name="s">%s%s</Scene>' % (obj(0, 1, 1), obj(0, 2, 1))]
        blocks = [quad, grad, torus] + [b""] * 5 + [bytes(records), copies]
        return seed(res, [clip(1)], blocks, roomy=True)
    # Entries: 0 demo.xmlz, 1 loading.xmlz, then b0 z0 b1 z1 b2 z2 ...
    out["damaged_past_end"] = damaged([3, 0, 0, 4, 1, 7, 6, 0, 200])
    out["damaged_end_before_start"] = damaged([3, 2, 0, 4, 2, 9, 1, 2, 0])
    out["damaged_inflate_size"] = damaged([3, 3, 0, 7, 3, 1, 1, 3, 4])
    out["damaged_description"] = damaged([0, 0, 0])
    out["damaged_description_size"] = damaged([0, 3, 2])
    out["damaged_no_terminator"] = damaged([0, 4, 3])
    # Directories past their first allocation, and past the index's cap
    # (copies of the first name: the first still wins).
    out["directory_200"] = damaged([], bytes([0, 11]))
    out["directory_66000"] = damaged([], bytes([64, 29]))
    # A package written as it is: its directory names an entry past the end.
    pkg = b"DP\x01" + b"demo.xmlz".ljust(32, b"\0") + struct.pack(">II", 83, 9000) + b"\0" * 40
    out["package_raw"] = pkg

    # Images: PNG colour types and depths, palette, transparency, interlace; JPEG.
    grey_pal = bytes(v for i in range(16) for v in (i * 16, 255 - i * 16, 128))
    images = {
        "png_grey": png(8, 8, 0), "png_grey_alpha": png(8, 8, 4), "png_rgba": png(8, 8, 6),
        "png_grey_trns": png(8, 8, 0, trns=b"\x00\x05"), "png_rgb_trns": png(8, 8, 2, trns=b"\x00\x05\x00\x06\x00\x07"),
        "png_palette": png(8, 8, 3, depth=4, palette=grey_pal),
        "png_palette_trns": png(8, 8, 3, depth=4, palette=grey_pal, trns=bytes(range(0, 160, 10))),
        "png_grey_1bit": png(9, 7, 0, depth=1), "png_16bit": png(8, 8, 2, depth=16),
        "png_16bit_alpha": png(6, 5, 6, depth=16), "png_interlaced": png(13, 11, 2, interlace=True),
        "png_npot": png(20, 12, 2), "jpeg_ramp": ramp_jpeg(), "jpeg_cut": ramp_jpeg()[:300],
    }
    for name, image in images.items():
        out["image_" + name] = textured(['<Bitmap filename="b1" texture_format="%d" texture_filter="2"/>'
                                         % (len(name) % 6)], 1, [quad, image], roomy=True)
    return out


DICTIONARY = [
    "Demo", "Resources", "Timeline", "Track1", "Track24", "Music", "LoadingScreen", "Layer", "ProceduralTexture",
    "Model", "Variable", "Segment", "Light", "Ambient", "Diffuse", "Position", "Effect2D", "Bitmap", "Cubemap",
    "Font", "Glyph", "VTTexture", "Material", "Genmesh", "Scene", "Object", "Visibility", "TimeOffset",
    "Billboard", "Manipulator", "manipulator", "Clip", "V", "p", "in", "input", "output", "title",
    "enable_texture_combiners", "file", "offset", "name", "type", "value", "static", "dynamic", "ortographic",
    "filename", "texture_format", "texture_filter", "xpos", "ypos", "layer_id", "resolution", "64x64", "128x128",
    "256x256", "bpp", "xp", "xn", "yp", "yn", "zp", "zn", "id", "loop_type", "loop_begin", "loop_end", "length",
    "model", "material", "bitmap", "width", "object", "font", "text", "space_before", "rtex", "clearcolor",
    "clearcolorbuffer", "clearzbuffer", "allowfreemove", "backface_culling", "depth_test", "normalization",
    "wireframe", "linewidth", "blend_function", "red", "green", "blue", "alpha", "fogtype", "fogstart", "fogend",
    "fogcolor", "light1", "light2", "texture1", "texture2", "texture3", "wrapmode", "cgenmode", "rotation",
    "function", "enable_glsl", "glsl_uniforms", "vertex_shader", "fragment_shader", "u1", "u24", "&lt;", "&gt;",
    "Position", "Normal", "TexCoordIn1", "TexCoordIn2", "TexCoordIn3", "Projection", "Modelview", "Modelmatrix",
    "Viewmatrix", "NormalMatrix", "TextureMatrix", "Texture0", "Texture1", "Texture2", "LightPosition1",
    "LightPosition2", "b0", "b1", "b2", "z0", "z1", "z2", "IHDR", "PLTE", "tRNS", "IDAT", "IEND",
]


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus", "play")
    os.makedirs(outdir, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
    with open(os.path.join(HERE, "play.dict"), "w") as f:
        f.write("# Element and attribute names of the descriptions, shader names, entry and chunk names.\n")
        for word in DICTIONARY:
            f.write('"%s"\n' % word)


if __name__ == "__main__":
    main()
