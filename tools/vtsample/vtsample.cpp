// vtsample: makes the sample demo's assets — model blocks, images, the
// glyphs of its font and its music (as WAV, for an Ogg Vorbis encoder).
//
//   vtsample OUTDIR
//
// writes OUTDIR/models/NAME (raw model blocks), OUTDIR/bitmaps/NAME.png and
// OUTDIR/music.wav. Everything is computed; nothing is read.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image_write.h>
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

const float PI = 3.14159265358979f;

// --- model blocks ---------------------------------------------------------

struct Vertex {
    // Kept here as position, normal, coordinates, whereas write_model stores all positions, then
    // all coordinates, then all normals.
    float p[3];
    float n[3];
    float uv[2];
};

// Indices are 16-bit, so a mesh can address at most 65535 vertices; write_model refuses larger
// ones.
struct MeshBuild {
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
};

// Little-endian: 0x1234 becomes the bytes 0x34, 0x12.
void put_u16(std::vector<uint8_t>& out, uint16_t x) {
    out.push_back(static_cast<uint8_t>(x));
    out.push_back(static_cast<uint8_t>(x >> 8));
}

// Stores the float's bit pattern low byte first, the same byte order as put_u16.
void put_f32(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// n, g = 1, positions, one coordinate set, normals, indices.
bool write_model(const std::string& path, const MeshBuild& m) {
    // The count is stored in 16 bits, so a larger mesh could not be described.
    if (m.v.size() > 65535) return false;
    std::vector<uint8_t> out;
    put_u16(out, static_cast<uint16_t>(m.v.size()));
    out.push_back(1);
    out.push_back(0);
    // The file holds each attribute as its own block rather than interleaved, and it stores no
    // index count, so the indices run to the end of the file. For the quad that is 2+2+48+32+48+12
    // = 144 bytes.
    for (const Vertex& v : m.v)
        for (float c : v.p) put_f32(out, c);
    for (const Vertex& v : m.v)
        for (float c : v.uv) put_f32(out, c);
    for (const Vertex& v : m.v)
        for (float c : v.n) put_f32(out, c);
    for (uint16_t idx : m.i) put_u16(out, idx);
    return write_bytes(path, out);
}

void add_vertex(MeshBuild& m, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    m.v.push_back(Vertex{{x, y, z}, {nx, ny, nz}, {u, v}});
}

// A grid of (cols+1) x (rows+1) vertices from a parametric surface.
template <class F>
MeshBuild make_surface(int cols, int rows, F f) {
    // Seam vertices are duplicated, with u=0 and u=1 at the same point, so coordinates run from 0
    // to 1 without wrapping. The sphere's 48x24 grid gives 49*25 = 1225 vertices.
    MeshBuild m;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            float u = static_cast<float>(c) / cols, v = static_cast<float>(r) / rows;
            Vertex vx;
            f(u, v, vx.p, vx.n);
            vx.uv[0] = u;
            vx.uv[1] = v;
            m.v.push_back(vx);
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // a is the vertex at (r,c), b the one to its right, d the one below a and e the one
            // below b. Each cell becomes the triangles a,d,b and b,d,e.
            uint16_t a = static_cast<uint16_t>(r * (cols + 1) + c), b = static_cast<uint16_t>(a + 1);
            uint16_t d = static_cast<uint16_t>(a + cols + 1), e = static_cast<uint16_t>(d + 1);
            m.i.insert(m.i.end(), {a, d, b, b, d, e});
        }
    return m;
}

// A zero-length vector is left as it is rather than divided by zero.
void normalize(float* v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

MeshBuild make_quad() {
    MeshBuild m;
    // A unit square centred on the origin that faces +z, with v=1 on the lower edge, so the
    // image's top row lands at the top.
    add_vertex(m, -0.5f, -0.5f, 0, 0, 0, 1, 0, 1);
    add_vertex(m, 0.5f, -0.5f, 0, 0, 0, 1, 1, 1);
    add_vertex(m, 0.5f, 0.5f, 0, 0, 0, 1, 1, 0);
    add_vertex(m, -0.5f, 0.5f, 0, 0, 0, 1, 0, 0);
    m.i = {0, 1, 2, 0, 2, 3};
    return m;
}

// A quad from (0,0) to (1,1) with y down, for orthographic full-screen clips.
MeshBuild make_screen_quad() {
    MeshBuild m;
    add_vertex(m, 0, 0, 0, 0, 0, 1, 0, 0);
    add_vertex(m, 1, 0, 0, 0, 0, 1, 1, 0);
    add_vertex(m, 1, 1, 0, 0, 0, 1, 1, 1);
    add_vertex(m, 0, 1, 0, 0, 0, 1, 0, 1);
    // The order 0,2,1 instead of 0,1,2 reverses the winding, so the triangles keep their facing
    // once y points down.
    m.i = {0, 2, 1, 0, 3, 2};
    return m;
}

MeshBuild make_cube() {
    MeshBuild m;
    // Each face gets its own four vertices, so normals and coordinates stay flat per face: 24
    // vertices and 36 indices in all.
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        float a[3], b[3];
        const float* nn = n[f];
        // two axes perpendicular to the normal
        float up[3] = {0, 1, 0};
        // A normal along ±y would be parallel to this up vector and give a zero cross product, so
        // z is used as up for those two faces.
        if (std::fabs(nn[1]) > 0.5f) up[1] = 0, up[2] = 1;
        // a = up × n and b = n × a. For n=(1,0,0) this gives a=(0,0,-1) and b=(0,1,0), and corner
        // (-1,-1) lands at (0.5,-0.5,0.5).
        a[0] = up[1] * nn[2] - up[2] * nn[1];
        a[1] = up[2] * nn[0] - up[0] * nn[2];
        a[2] = up[0] * nn[1] - up[1] * nn[0];
        b[0] = nn[1] * a[2] - nn[2] * a[1];
        b[1] = nn[2] * a[0] - nn[0] * a[2];
        b[2] = nn[0] * a[1] - nn[1] * a[0];
        uint16_t base = static_cast<uint16_t>(m.v.size());
        const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k) {
            float x = 0.5f * (nn[0] + corner[k][0] * a[0] + corner[k][1] * b[0]);
            float y = 0.5f * (nn[1] + corner[k][0] * a[1] + corner[k][1] * b[1]);
            float z = 0.5f * (nn[2] + corner[k][0] * a[2] + corner[k][1] * b[2]);
            // u runs from 0 to 1 along a, and v from 0 to 1 as the corner goes from +b to -b.
            add_vertex(m, x, y, z, nn[0], nn[1], nn[2], (corner[k][0] + 1) * 0.5f, (1 - corner[k][1]) * 0.5f);
        }
        m.i.insert(m.i.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                               static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
    }
    return m;
}

MeshBuild make_sphere() {
    return make_surface(48, 24, [](float u, float v, float* p, float* n) {
        // ph runs from 0 at the top (y=+1) to π at the bottom. The radius is 0.5, so the unit
        // normal doubles as the position's direction.
        float th = -u * 2 * PI, ph = v * PI;  // counter-clockwise seen from outside
        n[0] = std::sin(ph) * std::cos(th);
        n[1] = std::cos(ph);
        n[2] = std::sin(ph) * std::sin(th);
        for (int k = 0; k < 3; ++k) p[k] = 0.5f * n[k];
    });
}

MeshBuild make_torus() {
    return make_surface(64, 24, [](float u, float v, float* p, float* n) {
        // R is the distance from the centre to the tube's middle and r the tube's radius; the
        // normal points out from the tube's middle circle.
        float a = u * 2 * PI, b = v * 2 * PI, R = 0.7f, r = 0.28f;
        n[0] = std::cos(a) * std::cos(b);
        n[1] = std::sin(b);
        n[2] = std::sin(a) * std::cos(b);
        p[0] = (R + r * std::cos(b)) * std::cos(a);
        p[1] = r * std::sin(b);
        p[2] = (R + r * std::cos(b)) * std::sin(a);
    });
}

// A (2,3) torus knot as a tube.
MeshBuild make_knot() {
    auto centre = [](float t, float* c) {
        float a = t * 2 * PI;
        // Two turns around y while the radius and the height swing three times give the (2,3)
        // winding.
        float r = 0.55f + 0.22f * std::cos(3 * a);
        c[0] = r * std::cos(2 * a);
        c[1] = 0.22f * std::sin(3 * a) * 1.6f;
        c[2] = r * std::sin(2 * a);
    };
    return make_surface(256, 12, [&](float u, float v, float* p, float* n) {
        float c0[3], c1[3];
        centre(u, c0);
        // The tangent is taken by a finite difference 0.001 further along the curve. The curve is
        // periodic, so u beyond 1 simply continues it.
        centre(u + 0.001f, c1);
        float t[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
        normalize(t);
        float up[3] = {0, 1, 0};
        // b = t × up and nn = b × t form a frame around the tangent, and the tube circle of radius
        // 0.11 is swept in that frame.
        float b[3] = {t[1] * up[2] - t[2] * up[1], t[2] * up[0] - t[0] * up[2], t[0] * up[1] - t[1] * up[0]};
        normalize(b);
        float nn[3] = {b[1] * t[2] - b[2] * t[1], b[2] * t[0] - b[0] * t[2], b[0] * t[1] - b[1] * t[0]};
        float ang = v * 2 * PI, r = 0.11f;
        for (int k = 0; k < 3; ++k) {
            n[k] = std::cos(ang) * nn[k] + std::sin(ang) * b[k];
            p[k] = c0[k] + r * n[k];
        }
    });
}

MeshBuild make_ground() {
    return make_surface(24, 24, [](float u, float v, float* p, float* n) {
        // A 40 by 40 square at y=0 whose coordinates run from 0 to 1 across it once.
        p[0] = (u - 0.5f) * 40;
        p[1] = 0;
        p[2] = (v - 0.5f) * 40;
        n[0] = 0;
        n[1] = 1;
        n[2] = 0;
    });
}

// --- images ---------------------------------------------------------------

struct Image {
    // Pixels are interleaved with c channels each, rows from the top.
    int w, h, c;
    std::vector<uint8_t> px;
};

Image image(int w, int h, int c) { return Image{w, h, c, std::vector<uint8_t>(static_cast<size_t>(w) * h * c)}; }

// Clamps to [0,1] and rounds, so 0.5 becomes 128. Colours that add past 1, such as the sun's glow,
// saturate at 255.
uint8_t to8(float x) {
    if (x < 0) x = 0;
    if (x > 1) x = 1;
    return static_cast<uint8_t>(x * 255.0f + 0.5f);
}

// Writes only the first three channels, so it needs c ≥ 3; the glow image writes its four bytes
// directly instead.
void set_rgb(Image& im, int x, int y, float r, float g, float b) {
    uint8_t* p = &im.px[(static_cast<size_t>(y) * im.w + x) * im.c];
    p[0] = to8(r);
    p[1] = to8(g);
    p[2] = to8(b);
}

bool save_png(const std::string& path, const Image& im) {
    return stbi_write_png(path.c_str(), im.w, im.h, im.c, im.px.data(), im.w * im.c) != 0;
}

// An integer hash of the lattice point and the seed. The low 16 bits are mapped onto [0,1].
float hash2(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float value_noise(float x, float y, int seed) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    // The smoothstep 3f²−2f³ has a zero slope at each lattice line, which hides the grid. The
    // result blends the four corner hashes bilinearly.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed);
    float c = hash2(xi, yi + 1, seed), d = hash2(xi + 1, yi + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Five octaves, each with twice the frequency, half the amplitude and a different seed. Amplitudes
// 0.5 down to 0.03125 sum to 0.96875, so the result stays below 1.
float fbm(float x, float y, int seed) {
    float s = 0, amp = 0.5f;
    for (int o = 0; o < 5; ++o) {
        s += amp * value_noise(x, y, seed + o);
        x *= 2;
        y *= 2;
        amp *= 0.5f;
    }
    return s;
}

// Sky faces: a direction per pixel, coloured by height, with a sun.
Image make_sky_face(int face) {
    const int n = 128;
    Image im = image(n, n, 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // a and b are pixel centres mapped into −1 to 1. Face order 0..5 matches the xp, xn,
            // yp, yn, zp, zn names in main.
            float a = 2 * (x + 0.5f) / n - 1, b = 2 * (y + 0.5f) / n - 1;
            float d[3];
            switch (face) {
                // On the side faces, image row 0 (b = −1) gives d[1] = +1, so up is at the top of
                // each image.
                case 0: d[0] = 1, d[1] = -b, d[2] = -a; break;
                case 1: d[0] = -1, d[1] = -b, d[2] = a; break;
                case 2: d[0] = a, d[1] = 1, d[2] = b; break;
                case 3: d[0] = a, d[1] = -1, d[2] = -b; break;
                case 4: d[0] = a, d[1] = -b, d[2] = 1; break;
                default: d[0] = -a, d[1] = -b, d[2] = -1; break;
            }
            normalize(d);
            float h = d[1];
            float r, g, bl;
            if (h > 0) {
                r = 0.35f + 0.3f * (1 - h);
                g = 0.45f + 0.25f * (1 - h);
                bl = 0.95f;
                // Dividing by h+0.3 projects the clouds onto a flat layer, so they bunch together
                // towards the horizon.
                float cl = fbm(d[0] / (h + 0.3f) * 2, d[2] / (h + 0.3f) * 2, 7);
                float cloud = std::max(0.0f, cl - 0.45f) * 2.2f;
                r += cloud, g += cloud, bl += cloud * 0.5f;
            } else {
                // Below the horizon the ground colour darkens until h = −1/3, where t reaches 1.
                float t = std::min(1.0f, -h * 3);
                r = 0.55f - 0.35f * t;
                g = 0.4f - 0.25f * t;
                bl = 0.3f - 0.1f * t;
            }
            float sun[3] = {0.5f, 0.35f, 0.79f};
            normalize(sun);
            float s = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
            // The sharp power 64 draws the sun's disc and the broad power 6 its halo; both add
            // mostly to red.
            float glow = std::pow(std::max(0.0f, s), 64.0f) * 1.5f + std::pow(std::max(0.0f, s), 6.0f) * 0.3f;
            set_rgb(im, x, y, r + glow, g + glow * 0.9f, bl + glow * 0.6f);
        }
    return im;
}

// A sphere-map environment: a bright horizon band and a warm top light.
Image make_env() {
    const int n = 256;
    Image im = image(n, n, 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Image y points down, so the band centred on v=0.1 sits just below the middle and the
            // warm light (v<0) falls on the upper half.
            float u = 2 * (x + 0.5f) / n - 1, v = 2 * (y + 0.5f) / n - 1;
            float rr = std::sqrt(u * u + v * v);
            float band = std::exp(-std::pow((v - 0.1f) * 6, 2.0f));
            float top = std::max(0.0f, -v) * 0.8f;
            float ring = 0.5f + 0.5f * std::cos(rr * 22);
            float r = 0.1f + band * 0.9f + top * 0.9f + ring * 0.08f;
            float g = 0.12f + band * 0.7f + top * 0.6f + ring * 0.06f;
            float b = 0.25f + band * 0.5f + top * 0.3f + ring * 0.12f;
            // Outside the unit disc the sphere map holds no direction and is filled dark.
            if (rr > 1) r = g = b = 0.05f;
            set_rgb(im, x, y, r, g, b);
        }
    return im;
}

Image make_checker() {
    const int n = 256;
    Image im = image(n, n, 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Squares are 32 pixels, eight across the image, and the top-left one is lit.
            bool on = ((x / 32) + (y / 32)) % 2 == 0;
            // The noise adds at most about 0.24, darkening the lit squares and lightening the
            // others.
            float t = fbm(x / 32.0f, y / 32.0f, 3) * 0.25f;
            if (on)
                set_rgb(im, x, y, 0.95f - t, 0.55f - t, 0.15f);
            else
                set_rgb(im, x, y, 0.12f + t, 0.1f + t, 0.3f + t);
        }
    return im;
}

Image make_marble() {
    const int n = 256;
    Image im = image(n, n, 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // tileable: noise on a torus of period 4
            float fx = x / 64.0f, fy = y / 64.0f;
            float t = fbm(fx, fy, 11);
            // A diagonal sine stripe, shifted by the noise, gives wavy veins; the cube narrows the
            // bright parts.
            float vein = 0.5f + 0.5f * std::sin((fx + fy) * PI + t * 9);
            vein = std::pow(vein, 3.0f);
            set_rgb(im, x, y, 0.2f + 0.7f * vein, 0.25f + 0.55f * vein, 0.45f + 0.5f * vein);
        }
    return im;
}

Image make_nebula() {
    const int w = 512, h = 256;
    Image im = image(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float fx = x / 96.0f, fy = y / 96.0f;
            float a = fbm(fx, fy, 21), b = fbm(fx + 5.2f, fy + 1.3f, 33);
            float r = 0.05f + std::pow(a, 2.2f) * 1.1f;
            float g = 0.02f + std::pow(a * b, 1.6f) * 0.7f;
            float bl = 0.12f + std::pow(b, 1.8f) * 1.0f;
            // A pixel becomes a white star when its hash exceeds 0.997, added on top of the nebula
            // colour.
            float star = hash2(x, y, 5) > 0.997f ? 1.0f : 0.0f;
            set_rgb(im, x, y, r + star, g + star, bl + star);
        }
    return im;
}

// A soft round spot with alpha (RGBA), for additive sprites.
Image make_glow() {
    const int n = 64;
    Image im = image(n, n, 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float u = 2 * (x + 0.5f) / n - 1, v = 2 * (y + 0.5f) / n - 1;
            // Alpha falls from 1 at the centre to 0 at the edge, squared for a softer rim.
            float a = std::max(0.0f, 1 - std::sqrt(u * u + v * v));
            a = a * a;
            uint8_t* p = &im.px[(static_cast<size_t>(y) * n + x) * 4];
            // premultiplied, for additive blending
            p[0] = to8(a);
            p[1] = to8(0.85f * a);
            p[2] = to8(0.6f * a);
            p[3] = to8(a);
        }
    return im;
}

// A flat dark fill; main uses it for both target.png and views.png at different sizes.
Image make_target(int w, int h) {
    Image im = image(w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) set_rgb(im, x, y, 0.1f, 0.1f, 0.15f);
    return im;
}

// --- font -----------------------------------------------------------------

// Glyph order of a Font: 36 letters (lower case at 2n, capital at 2n+1),
// then ? ! 0-9 & / and the space.
const uint32_t kLetters[36][2] = {
    {'a', 'A'},     {0xE1, 0xC1}, {'b', 'B'},   {'c', 'C'},   {'d', 'D'},     {'e', 'E'},   {0xE9, 0xC9},   {'f', 'F'},
    {'g', 'G'},     {'h', 'H'},   {'i', 'I'},   {0xED, 0xCD}, {'j', 'J'},     {'k', 'K'},   {'l', 'L'},     {'m', 'M'},
    {'n', 'N'},     {'o', 'O'},   {0xF3, 0xD3}, {0xF6, 0xD6}, {0x151, 0x150}, {'p', 'P'},   {'q', 'Q'},     {'r', 'R'},
    {0x159, 0x158}, {'s', 'S'},   {'t', 'T'},   {'u', 'U'},   {0xFA, 0xDA},   {0xFC, 0xDC}, {0x171, 0x170}, {'v', 'V'},
    {'w', 'W'},     {'x', 'X'},   {'y', 'Y'},   {'z', 'Z'},
};

uint32_t glyph_codepoint(int g) {
    // Indices 0–71 alternate lower and upper case from kLetters, so 5 gives 'B'. Indices 74–83
    // give the digits, so 80 gives '6', and 86 falls through to the space, which makes 87 glyphs.
    if (g < 72) return kLetters[g / 2][g % 2];
    if (g == 72) return '?';
    if (g == 73) return '!';
    if (g < 84) return static_cast<uint32_t>('0' + (g - 74));
    if (g == 84) return '&';
    if (g == 85) return '/';
    return ' ';
}

bool make_font(const std::string& dir, const char* ttf_path, std::string& metrics) {
    std::vector<uint8_t> ttf;
    FILE* f = std::fopen(ttf_path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) ttf.insert(ttf.end(), buf, buf + n);
    std::fclose(f);
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) return false;
    const int cell = 64;
    // Cells are 64 pixels square and glyphs are scaled to a 56-pixel height.
    float scale = stbtt_ScaleForPixelHeight(&font, 56);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    // descent is negative, so this centres the ascent-to-descent span in the cell vertically.
    int baseline = static_cast<int>(cell * 0.5f + (ascent + descent) * 0.5f * scale);
    for (int g = 0; g < 87; ++g) {
        uint32_t cp = glyph_codepoint(g);
        int advance, lsb;
        stbtt_GetCodepointHMetrics(&font, static_cast<int>(cp), &advance, &lsb);
        // The advance is stored as a fraction of the cell; an advance of 32 pixels is written as
        // 0.5000.
        float adv = advance * scale / cell;  // in cell units
        Image im = image(cell, cell, 2);
        // Two channels, grey and alpha. The grey is set to 255 everywhere, so the glyph's shape
        // lies only in alpha.
        for (size_t k = 0; k < im.px.size(); k += 2) im.px[k] = 255;
        if (cp != ' ') {
            int x0, y0, x1, y1;
            stbtt_GetCodepointBitmapBox(&font, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
            std::vector<uint8_t> cov(cell * cell);
            // Centres the glyph's advance horizontally in the cell, then offsets by the bitmap's
            // left edge.
            int ox = cell / 2 - static_cast<int>(advance * scale * 0.5f) + x0;
            int oy = baseline + y0;
            int bw = x1 - x0, bh = y1 - y0;
            // The box is clipped to the cell, so an oversized glyph is cut off rather than written
            // outside cov.
            if (ox < 0) ox = 0;
            if (oy < 0) oy = 0;
            if (ox + bw > cell) bw = cell - ox;
            if (oy + bh > cell) bh = cell - oy;
            if (bw > 0 && bh > 0)
                stbtt_MakeCodepointBitmap(&font, &cov[static_cast<size_t>(oy) * cell + ox], bw, bh, cell, scale, scale,
                                          static_cast<int>(cp));
            for (int k = 0; k < cell * cell; ++k) im.px[static_cast<size_t>(k) * 2 + 1] = cov[k];
        }
        char name[32];
        // Names run from glyph00.png to glyph86.png. Each glyph also adds a line "index advance"
        // to metrics.
        std::snprintf(name, sizeof name, "/glyph%02d.png", g);
        if (!save_png(dir + name, im)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "%d %.4f\n", g, adv);
        metrics += line;
    }
    return true;
}

// --- music ----------------------------------------------------------------

struct Wav {
    // One sample buffer per channel. They are mixed as floats and only limited when written out.
    std::vector<float> l, r;
};

// MIDI note 69 is 440 Hz and each semitone multiplies by 2^(1/12), so note 57 gives 220 Hz.
float note_hz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

// 64 seconds at 120 beats a minute: Am F C G, two bars each.
Wav make_music(int rate) {
    const float seconds = 64.0f, beat = 0.5f;
    // At 44100 Hz this is 2822400 frames per channel.
    const int total = static_cast<int>(seconds * rate);
    Wav w;
    w.l.assign(total, 0.0f);
    w.r.assign(total, 0.0f);
    const int roots[4] = {57, 53, 48, 55};  // A F C G
    // A minor third on A and major thirds on F, C and G.
    const int third[4] = {3, 4, 4, 4};
    // Each chord lasts 4 s, which is two bars of four 0.5 s beats; the progression repeats every
    // 16 s.
    auto chord_at = [&](float t) { return static_cast<int>(t / 4.0f) % 4; };
    // Drops samples outside the buffer, so notes that start near the end are cut off.
    auto add = [&](int i, float l, float r) {
        if (i >= 0 && i < total) {
            w.l[i] += l;
            w.r[i] += r;
        }
    };
    auto section = [&](float t, float a, float b) { return t >= a && t < b; };
    // pad: detuned saws through a one-pole filter
    float lp_l = 0, lp_r = 0;
    // The phases persist across chord changes, so the saws stay continuous instead of restarting.
    // Each note has one copy 0.4% flat, sent to the left, and one 0.4% sharp, sent to the right.
    double ph[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < total; ++i) {
        float t = static_cast<float>(i) / rate;
        int c = chord_at(t);
        int notes[3] = {roots[c], roots[c] + third[c], roots[c] + 7};
        float sl = 0, sr = 0;
        for (int k = 0; k < 3; ++k) {
            for (int d = 0; d < 2; ++d) {
                double hz = note_hz(notes[k]) * (d ? 1.004 : 0.996);
                double& p = ph[k * 2 + d];
                p += hz / rate;
                p -= std::floor(p);
                float s = static_cast<float>(2 * p - 1);
                if (d)
                    sr += s;
                else
                    sl += s;
            }
        }
        // Fades in over the first 6 s and out from 58 s to 64 s.
        float env = std::min(1.0f, t / 6.0f) * (t > 58 ? std::max(0.0f, (64 - t) / 6) : 1.0f);
        // The filter coefficient sways between 0.01 and 0.07, slowly opening and closing the pad.
        float cutoff = 0.04f + 0.03f * std::sin(t * 0.4f);
        lp_l += cutoff * (sl - lp_l);
        lp_r += cutoff * (sr - lp_r);
        w.l[i] += lp_l * 0.09f * env;
        w.r[i] += lp_r * 0.09f * env;
    }
    // bass: eighth notes from 8 s
    for (float t0 = 8.0f; t0 < 60.0f; t0 += beat / 2) {
        int c = chord_at(t0);
        // Two octaves below the root. Every fourth eighth note (t0*4 ≡ 3 mod 4), that is once a
        // second, goes up an octave.
        float hz = note_hz(roots[c] - 24 + ((static_cast<int>(t0 * 4) % 4 == 3) ? 12 : 0));
        // Each note lasts 90% of the step, leaving a short gap before the next one.
        int start = static_cast<int>(t0 * rate), len = static_cast<int>(beat / 2 * rate * 0.9f);
        double p = 0;
        float lp = 0;
        for (int k = 0; k < len; ++k) {
            p += hz / rate;
            p -= std::floor(p);
            // A square wave smoothed by a one-pole filter and given a 0.12 s decay.
            float s = p < 0.5 ? 1.0f : -1.0f;
            lp += 0.08f * (s - lp);
            float e = std::exp(-k / (rate * 0.12f));
            add(start + k, lp * 0.16f * e, lp * 0.16f * e);
        }
    }
    // drums from 16 s, with a breakdown 48..56
    for (float t0 = 16.0f; t0 < 62.0f; t0 += beat) {
        if (section(t0, 48, 56)) continue;
        int start = static_cast<int>(t0 * rate);
        double p = 0;
        for (int k = 0; k < rate / 4; ++k) {  // kick
            float tt = static_cast<float>(k) / rate;
            // The kick's pitch drops from 165 Hz towards 45 Hz, and it lasts a quarter of a
            // second.
            float hz = 45 + 120 * std::exp(-tt * 30);
            p += hz / rate;
            float s = static_cast<float>(std::sin(2 * PI * p)) * std::exp(-tt * 9) * 0.45f;
            add(start + k, s, s);
        }
        // The beat is counted from 16 s and rounded, so that accumulated float steps do not shift
        // the count.
        int beat_no = static_cast<int>((t0 - 16.0f) / beat + 0.5f);
        // Odd beats take the snare, which is hash noise seeded per beat so each hit differs.
        if (beat_no % 2 == 1)  // snare
            for (int k = 0; k < rate / 6; ++k) {
                float tt = static_cast<float>(k) / rate;
                float s = (hash2(k, beat_no, 9) * 2 - 1) * std::exp(-tt * 18) * 0.18f;
                add(start + k, s * 0.9f, s);
            }
        int hat = start + static_cast<int>(beat / 2 * rate);  // off-beat hat
        for (int k = 0; k < rate / 20; ++k) {
            float tt = static_cast<float>(k) / rate;
            float s = (hash2(k, beat_no, 4) * 2 - 1) * std::exp(-tt * 90) * 0.08f;
            add(hat + k, s, s * 0.7f);
        }
    }
    // arpeggio 32..58: triangle plucks in sixteenths, panned
    for (float t0 = 32.0f; t0 < 58.0f; t0 += beat / 4) {
        int c = chord_at(t0);
        int step = static_cast<int>((t0 - 32.0f) / (beat / 4) + 0.5f);
        const int pattern[8] = {0, 7, 12, 3, 7, 12, 15, 7};
        // Offsets from the root an octave up: 3 becomes the chord's own third and 15 that third an
        // octave higher. At 36 s the F chord begins with step 32, so step 35 gives 53+12+4 = 69,
        // which is 440 Hz.
        int midi = roots[c] + 12 + (pattern[step % 8] == 3 ? third[c] : pattern[step % 8]);
        if (pattern[step % 8] == 15) midi = roots[c] + 12 + third[c] + 12;
        float hz = note_hz(midi);
        // Notes last 1.6 steps, so successive plucks overlap.
        int start = static_cast<int>(t0 * rate), len = static_cast<int>(beat / 4 * rate * 1.6f);
        // The pan swings between 0.15 and 0.85 from step to step.
        float pan = 0.5f + 0.35f * std::sin(step * 0.7f);
        double p = 0;
        for (int k = 0; k < len; ++k) {
            p += hz / rate;
            p -= std::floor(p);
            // A triangle wave that rises from −1 to 1 over the first half of the period and falls
            // back over the second.
            float s = static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
            float e = std::exp(-k / (rate * 0.07f)) * 0.1f;
            add(start + k, s * e * (1 - pan), s * e * pan);
        }
    }
    return w;
}

bool save_wav(const std::string& path, const Wav& w, int rate) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    uint32_t frames = static_cast<uint32_t>(w.l.size());
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Stereo 16-bit PCM: the data is frames*4 bytes, and 36 more cover the WAVE and fmt chunk
    // fields. 2822400 frames give 11289600 data bytes.
    u32(36 + frames * 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    // Format 1 (PCM), 2 channels, the rate, byte rate rate*4, block size 4 and 16 bits per sample.
    put_u16(out, 1);
    put_u16(out, 2);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 4);
    put_u16(out, 4);
    put_u16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // tanh limits the mix smoothly, and the scale of 30000 keeps even the largest sample below
        // 32767.
        float s[2] = {std::tanh(w.l[i] * 1.2f), std::tanh(w.r[i] * 1.2f)};
        for (float x : s) put_u16(out, static_cast<uint16_t>(static_cast<int16_t>(x * 30000.0f)));
    }
    return write_bytes(path, out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vtsample OUTDIR [FONT.ttf]\n");
        return 2;
    }
    std::string dir = argv[1];
    // The second argument chooses the TrueType font; without it this fixed system path is used.
    const char* ttf = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // Failures here are not checked; a missing folder shows up as failed writes below.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/models").c_str(), 0755);
    mkdir((dir + "/bitmaps").c_str(), 0755);
    bool ok = true;
    // The &= keeps going after a failure, so every asset is still attempted and one final message
    // reports any loss.
    ok &= write_model(dir + "/models/quad", make_quad());
    ok &= write_model(dir + "/models/screen", make_screen_quad());
    ok &= write_model(dir + "/models/cube", make_cube());
    ok &= write_model(dir + "/models/sphere", make_sphere());
    ok &= write_model(dir + "/models/torus", make_torus());
    ok &= write_model(dir + "/models/knot", make_knot());
    ok &= write_model(dir + "/models/ground", make_ground());
    const char* faces[6] = {"xp", "xn", "yp", "yn", "zp", "zn"};
    for (int f = 0; f < 6; ++f) ok &= save_png(dir + "/bitmaps/sky_" + faces[f] + ".png", make_sky_face(f));
    ok &= save_png(dir + "/bitmaps/env.png", make_env());
    ok &= save_png(dir + "/bitmaps/checker.png", make_checker());
    ok &= save_png(dir + "/bitmaps/marble.png", make_marble());
    ok &= save_png(dir + "/bitmaps/nebula.png", make_nebula());
    ok &= save_png(dir + "/bitmaps/glow.png", make_glow());
    ok &= save_png(dir + "/bitmaps/target.png", make_target(256, 256));
    ok &= save_png(dir + "/bitmaps/views.png", make_target(512, 256));
    std::string metrics;
    ok &= make_font(dir + "/bitmaps", ttf, metrics);
    // The metrics are written even when make_font stopped early, so glyphs.txt then lists only the
    // glyphs made before the failure.
    FILE* m = std::fopen((dir + "/glyphs.txt").c_str(), "w");
    if (m) {
        std::fputs(metrics.c_str(), m);
        std::fclose(m);
    } else {
        ok = false;
    }
    // The same rate goes to the synthesis and to the WAV header, so the file plays at its intended
    // pitch.
    ok &= save_wav(dir + "/music.wav", make_music(44100), 44100);
    if (!ok) {
        std::fprintf(stderr, "vtsample: could not write the assets into %s\n", dir.c_str());
        return 1;
    }
    std::printf("vtsample: assets written to %s\n", dir.c_str());
    return 0;
}
