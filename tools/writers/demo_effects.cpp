// The demo folder's visual effects: see demo_effects.h.
#include "writers/demo_effects.h"

#include "writers/demo_city.h"
#include "writers/keyvalue_writer.h"
#include "writers/texture_writer.h"
#include "writers/wave_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace writers {

namespace {

constexpr float PI = 3.14159265f;

// Packs alpha into the top four bits, then red, green and blue; (15, 1, 1, 1) gives 0xF111. Each
// channel is masked, not clamped: 16 would become 0 and -1 would become 15, so callers must bring
// their values into 0..15 first.
constexpr uint16_t Argb4444(int a, int r, int g, int b) {
    return uint16_t((a & 15) << 12 | (r & 15) << 8 | (g & 15) << 4 | (b & 15));
}

// A small repeatable noise in 0..15 of a texel.
int Noise(int x, int y, int seed) {
    // The sums are unsigned so that they wrap with a defined result. No state is kept: the same
    // texel and seed give the same value in every run, and another seed gives another pattern.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 15);
}

// 0 at the middle of a cell of `size` texels, 1 at its edge's middle.
float Radius_In_Cell(int x, int y, int size) {
    // With 32 texels c is 15.5, so columns 0 and 31 lie at -1 and 1. The corners reach about 1.41,
    // which is why the callers treat 1 and more as outside. A size of 1 would divide by zero.
    const float c = (float(size) - 1) / 2;
    const float dx = (float(x % size) - c) / c, dy = (float(y % size) - c) / c;
    return std::sqrt(dx * dx + dy * dy);
}

// A round blob in every cell of Cell texels: colour (R, G, B) of 0..15 a channel, its alpha
// 15 in the middle falling to 0 at Edge sixteenths of the cell's half size.
template <int Cell, int R, int G, int B, int Edge> uint16_t Blob(int, int x, int y) {
    // Rescales the distance so that 1 is the blob's own edge. With Edge 12, a distance of 0.375
    // becomes 0.5 and the alpha is int(0.75 * 15 + 0.5) = 11.
    const float r = Radius_In_Cell(x, y, Cell) * 16.0f / float(Edge);
    const int a = r >= 1.0f ? 0 : int((1.0f - r * r) * 15.0f + 0.5f);
    return Argb4444(a, R, G, B);
}

// A glow: the alpha falls off softly to the edge.
template <int R, int G, int B> uint16_t Glow(int, int x, int y) {
    const float r = Radius_In_Cell(x, y, 32);
    // Squaring the falloff keeps the bright part small: halfway out the alpha is 4, where Blob
    // with Edge 16 still has 11.
    const float a = r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
    return Argb4444(int(a * 15.0f + 0.5f), R, G, B);
}

// A ring of the lens flare's chain.
template <int R, int G, int B> uint16_t Ring(int, int x, int y) {
    const float r = Radius_In_Cell(x, y, 32);
    // The ring is brightest at three quarters of the half size and gone 0.2 to either side, so it
    // spans 0.55 to 0.95 and fades out before the cell's border.
    const float d = std::fabs(r - 0.75f);
    const int a = d >= 0.2f ? 0 : int((1.0f - d / 0.2f) * 12.0f);
    return Argb4444(a, R, G, B);
}

// The explosion's sprite: 4 x 4 frames of 32 texels, a fire ball growing and fading.
uint16_t Sprite(int, int x, int y) {
    // Frames count along a row, then down: texel (40, 70) is in column 1, row 2, so frame 9. The
    // sum assumes a texture of 128 x 128.
    const int frame = (x / 32) + 4 * (y / 32);
    // The radius grows from 0.45 to 0.975 of the half cell at frame 15. It must stay below 1, or
    // the ball would be cut off at the cell's border.
    const float grow = 0.45f + 0.035f * float(frame);
    const float r = Radius_In_Cell(x, y, 32) / grow;
    if (r >= 1.0f)
        return Argb4444(0, 0, 0, 0);
    // The middle cools from 15 in frame 0 to 8 in frame 15, and each frame is cooler towards its
    // rim. Red stays full while green follows the heat and blue trails it by 6, so the colour goes
    // from near white to orange.
    const int heat = std::clamp(15 - frame / 2 - int(r * 6.0f), 0, 15);
    // The clamp matters here: the middle of frame 0 comes to about 19, which Argb4444 would wrap
    // to a faint 3. By frame 15 the middle has faded to 1.
    const int a = std::clamp(int((1.0f - r) * float(16 - frame) * 1.2f), 0, 15);
    return Argb4444(a, 15, std::min(15, heat), std::max(0, heat - 6));
}

// Turbulent textures of the fireball layers.
uint16_t Fire_Layer(int, int x, int y) {
    // Averages patches of 2 and of 4 texels, giving coarse and finer blotches. n stays in 0..15,
    // so alpha is 10..15, green 6..13 and blue 0..3, and no clamp is needed.
    const int n = (Noise(x / 2, y / 2, 1) + Noise(x / 4, y / 4, 2)) / 2;
    return Argb4444(10 + n / 3, 15, 6 + n / 2, n / 4);
}
uint16_t Smoke_Layer(int, int x, int y) {
    // Built like Fire_Layer but with other seeds, so the two patterns don't coincide. Alpha stays
    // in 7..12 and the grey in 4..7.
    const int n = (Noise(x / 2, y / 2, 3) + Noise(x / 4, y / 4, 4)) / 2;
    return Argb4444(7 + n / 3, 4 + n / 4, 4 + n / 4, 4 + n / 4);
}

// The decal atlases: 4 x 4 cells of 16 texels; holes (1, 2) and scratches and scorch marks
// (3, 4).
uint16_t Hole(int, int x, int y) {
    // A dark opaque core, then a rim whose alpha falls from about 10 at 0.35 to 0 at 0.6. The 16
    // cells of the atlas come out alike, as nothing here depends on the cell.
    const float r = Radius_In_Cell(x, y, 16);
    if (r < 0.35f)
        return Argb4444(15, 1, 1, 1);
    if (r < 0.6f)
        return Argb4444(int((0.6f - r) * 40.0f), 3, 3, 2);
    return Argb4444(0, 0, 0, 0);
}
uint16_t Scorch(int, int x, int y) {
    const float r = Radius_In_Cell(x, y, 16);
    if (r >= 1.0f)
        return Argb4444(0, 0, 0, 0);
    // The noise takes off up to 3, which frays the edge, and can push the alpha below 0; without
    // the max below, -1 would wrap to fully opaque. Noise gets the whole texture's coordinates, so
    // the grain differs from cell to cell.
    const int a = int((1.0f - r) * 13.0f) - Noise(x, y, 5) / 5;
    return Argb4444(std::max(0, a), 1, 1, 1);
}

// The flames' texture: 2 x 2 frames of 32 texels, a tongue widening with the frame.
uint16_t Flame(int, int x, int y) {
    const int frame = (x / 32) + 2 * (y / 32);
    const float u = (float(x % 32) - 15.5f) / 15.5f, v = float(y % 32) / 31.0f;
    // The tongue is widest at the cell's first row (0.35 in frame 0, 0.65 in frame 3) and narrows
    // to nothing at the last. The 0.01 below avoids a division by zero there, and that row comes
    // out clear.
    const float width = (0.35f + 0.1f * float(frame)) * (1.0f - v);
    const float d = std::fabs(u) / std::max(width, 0.01f);
    if (d >= 1.0f)
        return Argb4444(0, 0, 0, 0);
    // Green drops from 15 to 10 and blue from 10 to 1 over the visible rows, so the flame turns
    // from pale yellow at its base to orange at its tip.
    return Argb4444(int((1.0f - d) * 15.0f), 15, 15 - int(v * 6.0f), 10 - int(v * 10.0f));
}
uint16_t Smoke_Puff(int, int x, int y) {
    const float r = Radius_In_Cell(x, y, 32);
    if (r >= 1.0f)
        return Argb4444(0, 0, 0, 0);
    const int a = std::max(0, int((1.0f - r) * 12.0f) - Noise(x, y, 6) / 4);
    return Argb4444(a, 5, 5, 5);
}

// The beam of a spot light: frame F of ten; the first texture coordinate runs along the beam
// (texels x), the second around it (texels y).
template <int F> uint16_t Cone(int, int x, int y) {
    // The streak doesn't depend on x, so it runs the beam's whole length in bands three texels
    // wide. F both shifts the bands and seeds the noise, which gives each frame its own pattern.
    const int streak = Noise((y + F * 3) / 3, F, 7);
    const float along = float(x) / 31.0f;
    // The alpha starts at 4 to 9, depending on the streak, and falls evenly to 0 at the last
    // column, so the beam has no hard end.
    const int a = std::clamp(int(float(4 + streak / 3) * (1.0f - along)), 0, 15);
    return Argb4444(a, 15, 15, 13);
}
// F is a template argument and must be known at compile time, so a run-time loop couldn't pick the
// frames. The index sequence is expanded instead, and element i is Cone<i>.
template <size_t... F>
constexpr std::array<uint16_t (*)(int, int, int), sizeof...(F)>
Cone_Frames(std::index_sequence<F...>) {
    return {Cone<int(F)>...};
}

uint16_t Lightning(int, int x, int y) {
    // A core three texels wide at full alpha, a faint fringe out to four texels from the middle,
    // then nothing. Rows are identical, so the bolt can repeat along y without a seam.
    const int d = std::abs(x - 16);
    return Argb4444(d < 2 ? 15 : d < 5 ? 6 : 0, 12, 13, 15);
}

// Binary mode keeps line ends and raw bytes as given on every platform. A failed open leaves the
// stream in its failed state, so the one check after the write catches that too. Trouble in making
// the directories arrives as an exception, not through error.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        error = "can't write " + path;
    return bool(out);
}

bool Write_Text(const std::string& path, const std::string& text, std::string& error) {
    return Write(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

// The spot light node of the lamp: under the head, pointing down (its own -z).
Tkm_Node Lamp_Spot_Node(float height) {
    Tkm_Node spot;
    spot.kind = 3;
    spot.name = "lamp cone";
    // The height is the top of the lamp's mesh, so the light sits 0.3 below it: a top of 5 puts it
    // at 4.7.
    spot.position = {0, 0, height - 0.3f};
    spot.range = DEMO_LAMP_SPOT_RANGE;
    spot.cone = DEMO_LAMP_SPOT_CONE;
    spot.light_flags = DEMO_LAMP_SPOT_FLAGS;
    return spot;
}

} // namespace

Tkm_Model Demo_Explosion_Model() {
    // An icosahedron cut once: 42 points, 80 faces, its normals pointing out.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    // The corners are the points (0, 1, t) with every choice of signs, rotated through the axes, t
    // being the golden ratio. All lie equally far from the origin.
    std::vector<std::array<float, 3>> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                           {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                           {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<uint16_t, 3>> faces = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    auto normalise = [](std::array<float, 3> v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    // Must come before the cut: middle compares and adds points on the unit sphere, so the corners
    // have to lie on it too.
    for (auto& q : p)
        q = normalise(q);
    std::vector<std::array<uint16_t, 3>> cut;
    // Gives the number of the point halfway along an edge, pushed out to the sphere. Two faces
    // share each edge and ask for it in turn; the second finds the first one's point, so 30 edges
    // add 30 points to the 12. Without the search the faces would not share points.
    auto middle = [&](uint16_t a, uint16_t b) {
        const std::array<float, 3> m =
            normalise({(p[a][0] + p[b][0]) / 2, (p[a][1] + p[b][1]) / 2, (p[a][2] + p[b][2]) / 2});
        for (size_t i = 0; i < p.size(); ++i)
            if (std::fabs(p[i][0] - m[0]) + std::fabs(p[i][1] - m[1]) + std::fabs(p[i][2] - m[2]) <
                1e-4f)
                return uint16_t(i);
        p.push_back(m);
        return uint16_t(p.size() - 1);
    };
    for (const auto& f : faces) {
        // The three corner triangles and the middle one keep the turning direction of the face
        // they replace, so all 80 face the same way as the original 20.
        const uint16_t a = middle(f[0], f[1]), b = middle(f[1], f[2]), c = middle(f[2], f[0]);
        cut.push_back({f[0], a, c});
        cut.push_back({f[1], b, a});
        cut.push_back({f[2], c, b});
        cut.push_back({a, b, c});
    }
    Tkm_Model m;
    m.textures = {"Explosion-fire.mt"};
    Tkm_Node ball;
    ball.name = "explosion";
    ball.mesh.points = p;
    for (const auto& q : p) {
        // Longitude gives u and the angle from +z gives v, both 0..1, stored at 4096 to one. u is
        // doubled, so the texture goes round twice: point (1, 0, 0) gets (4096, 2048). The largest
        // value, 8192, fits an int16_t.
        const float u = std::atan2(q[1], q[0]) / (2 * PI) + 0.5f, v = std::acos(q[2]) / PI;
        ball.mesh.uv.push_back({int16_t(u * 4096.0f * 2), int16_t(v * 4096.0f)});
    }
    for (const auto& f : cut) {
        Tkm_Triangle tri;
        tri.v[0] = f[0], tri.v[1] = f[1], tri.v[2] = f[2];
        tri.texture = 1;
        // On a sphere about the origin the sum of a face's corners points straight out, so the
        // normal doesn't depend on the order of the corners.
        const std::array<float, 3> n =
            normalise({p[f[0]][0] + p[f[1]][0] + p[f[2]][0], p[f[0]][1] + p[f[1]][1] + p[f[2]][1],
                       p[f[0]][2] + p[f[1]][2] + p[f[2]][2]});
        for (int k = 0; k < 3; ++k)
            tri.normal[k] = int8_t(std::lround(n[size_t(k)] * 127.0f));
        ball.mesh.triangles.push_back(tri);
    }
    m.nodes.push_back(ball);
    return m;
}

Tkm_Model Demo_Fuel_Drum_Model() {
    const Tkm_Model barrel = Barrel_Model();
    Tkm_Model m;
    // The drum's mesh is taken from the barrel below, and its triangles refer to textures by
    // number, so the list has to come along unchanged.
    m.textures = barrel.textures;
    m.body_desc = barrel.body_desc;
    // 0 the drum's foot ring (no hull), 1 the joint, 2 the drum of fuel: a part of its own, so
    // that it can blow up and leave the foot ring standing.
    Tkm_Node foot = Compound_Node("drum_foot", {0, 0, 0}, 0.4f, 0xFFFF);
    foot.hull = false;
    // Nodes are referred to by their place in m.nodes. This 1 and the joint's 0 and 2 hold only
    // while foot, joint and drum are pushed in that order.
    foot.first_child = 1;
    // Flattens the box into a plate 0.02 thick at the drum's bottom: points below the middle go to
    // -0.4, the others to -0.38.
    for (auto& p : foot.mesh.points)
        p[2] = p[2] < 0 ? -0.4f : -0.38f;
    m.nodes.push_back(foot);
    m.nodes.push_back(Link_Node("drum_joint", {0, 0, 0}, 0, 2, 0xFFFF, 0xFFFF));
    Tkm_Node drum = Compound_Node("drum", {0, 0, 0}, 0.4f, 1);
    drum.mesh = barrel.nodes[0].mesh;
    drum.material = DEMO_FUEL_MATERIAL;
    // It blows up (0x20) when its hit points run out, with an explosion (0x8).
    drum.hull_flags = 0x20 | 0x8;
    drum.hull_explosion_strength = DEMO_BARREL_EXPLOSION;
    drum.hull_hit_points = DEMO_BARREL_HIT_POINTS;
    drum.hull_mass = DEMO_BARREL_PART_MASS;
    m.nodes.push_back(drum);
    return m;
}

Tkm_Model Demo_Lamp_With_Cone_Model() {
    Tkm_Model m = Demo_Lamp_Model();
    // The lamp head's top: the highest point of the pole's mesh.
    float top = 0;
    // The search starts from 0, so a mesh without points above the ground gives a top of 0. The
    // lamp model must have a first node, as its presence isn't checked.
    for (const auto& q : m.nodes[0].mesh.points)
        top = std::max(top, q[2]);
    // Appended last, so the numbers of the lamp's own nodes don't change.
    m.nodes.push_back(Lamp_Spot_Node(top));
    return m;
}

// Only type 3 is told apart; any other value gets the flames' text, the same for 1 and 2.
// FireColor appears there four times, cooling from near white to dark red with its last number
// falling to 0, so the order of those lines matters.
std::string Demo_Fire_Text(int type) {
    std::string t = "FIRE SETTINGS\n";
    if (type == 3) {
        // The explosions' smoke: no flames, dense dark puffs for a few seconds.
        t += "InitVolatility = 1\nLifeTime = 3\nFireMinimumVolatility = 0.05\nTextureFrameCount = "
             "0\n"
             "SmokeTexture = \"smoke.mt\"\nSmokeTexturesPerRow = 2\nSmokeTextureFrameCount = 4\n"
             "SmokeParticleLifeTime = 2.5\nSmokeMinSize = 2.0\nSmokeParticleInitialHeight = 0.3\n"
             "SmokeParticleStartDeviation = 0.8\nSmokeParticleStartSpeed = 1.5\n"
             "SmokeParticleDensity = 2000\nSmokeInitial = 1.0\nTopHeight = 3\n";
        return t;
    }
    // Flames (type 1, the materials' default, smokes never; type 2, the fuel's, smokes).
    t += "FireDensity = 6\nInitVolatility = 1\nLifeTime = 40\nFireDousingRate = 0.1\n"
         "FireMinimumVolatility = 0.05\nCenterHeightCoefficient = 0.05\nCenterMaxSpeed = 0.1\n"
         "CenterMaxWanderSpeed = 0.2\nFlameCenterMaximumLifeTime = 3\n"
         "FlameTonguesPerFlameCenter = 6\nFlameTongueAngularSpeed = 150\n"
         "FlameTongueUpperTriangleAngle = 0.5\nFlameTongueLowerTriangleAngle = 0.5\n"
         "FlameTongueWidthCoefficient = 1.2\nFlameTongueBrightnessParameter = 0.8\n"
         "FlameTongueDousingCoefficient = 0.7\nK1 = 1\nK2 = 2.5\nAL = 0.2\nTopHeight = 1.5\n"
         "TextureFileName = \"fire.mt\"\nTextureFrameCount = 4\nTexturesPerRow = 2\n"
         "TextureFirstFrameAngle = -90\nTextureLastFrameAngle = 90\n"
         "FireColor = 255, 240, 170, 220\nFireColor = 255, 170, 50, 200\n"
         "FireColor = 220, 70, 10, 120\nFireColor = 90, 20, 0, 0\n"
         "SmokeTexture = \"smoke.mt\"\nSmokeTexturesPerRow = 2\nSmokeTextureFrameCount = 4\n"
         "SmokeParticleLifeTime = 4\nSmokeMinSize = 0.6\nSmokeParticleInitialHeight = 0.2\n"
         "SmokeParticleStartDeviation = 0.4\nSmokeParticleStartSpeed = 0.8\n"
         "SmokeParticleDensity = 8\nSmokeInitial = 0.5\n";
    return t;
}

// Stops at the first failure and returns false with error set; files written before that stay on
// disk.
bool Write_Demo_Effects(const std::string& root, std::string& error) {
    const std::string textures = root + "/data/textures/";
    using Texel = uint16_t (*)(int, int, int);
    struct Texture {
        const char* name;
        int width, height;
        Texel texel;
    };
    // Each size must suit its texel function's cells: 64 x 64 gives Hole 4 x 4 cells of 16 and
    // Flame 2 x 2 of 32, while Sprite needs 128 x 128 for its 16 frames.
    const Texture list[] = {
        {"Breach-1.mt", 64, 64, Hole},
        {"Breach-2.mt", 64, 64, Hole},
        {"Breach-3.mt", 64, 64, Scorch},
        {"Breach-4.mt", 64, 64, Scorch},
        {"Blood.mt", 16, 16, Blob<16, 9, 0, 0, 16>},
        {"Water-Drop.mt", 16, 16, Blob<16, 11, 13, 15, 16>},
        {"Explosion-spot.mt", 32, 32, Glow<15, 9, 3>},
        {"Explosion-sprite.mt", 128, 128, Sprite},
        {"Explosion-smoke.mt", 32, 32, Smoke_Layer},
        {"Explosion-fire.mt", 32, 32, Fire_Layer},
        {"blackness.mt", 8, 8, [](int, int, int) { return Argb4444(15, 0, 0, 0); }},
        {"lensflare.mt", 32, 32, Glow<15, 15, 14>},
        {"lensflare-1.mt", 32, 32, Ring<10, 14, 15>},
        {"lensflare-2.mt", 32, 32, Glow<12, 15, 10>},
        {"lensflare-3.mt", 32, 32, Ring<15, 11, 8>},
        {"lensflare-4.mt", 32, 32, Blob<32, 10, 12, 15, 12>},
        {"moon.mt", 32, 32, Blob<32, 14, 14, 13, 15>},
        {"moon-halo.mt", 32, 32, Glow<10, 11, 14>},
        {"lightning.mt", 32, 32, Lightning},
        {"fire.mt", 64, 64, Flame},
        {"smoke.mt", 64, 64, Smoke_Puff},
    };
    for (const Texture& t : list)
        if (!Write(textures + t.name,
                   Mt_File_Bytes(Make_Mt_Texture(t.width, t.height, 1, 2, t.texel)), error))
            return false;
    const auto cones = Cone_Frames(std::make_index_sequence<10>{});
    for (size_t i = 0; i < cones.size(); ++i) {
        char name[32];
        // Two digits, so the ten frames become lcone-00.mt to lcone-09.mt, each numbered as its
        // Cone.
        std::snprintf(name, sizeof name, "lcone-%02d.mt", int(i));
        if (!Write(textures + name, Mt_File_Bytes(Make_Mt_Texture(32, 32, 1, 2, cones[i])), error))
            return false;
    }

    const std::string fires = root + "/data/fires/";
    if (!Write_Text(fires + "1.fir", Demo_Fire_Text(1), error) ||
        !Write_Text(fires + "2_fuel.fir", Demo_Fire_Text(2), error))
        return false;
    std::filesystem::create_directories(fires);
    if (!Write_Scrambled_KeyValue_File(fires + "3_smoke.fir", Demo_Fire_Text(3), &error))
        return false;

    if (!Write(root + "/data/models/explosion.tkm", Tkm_Bytes(Demo_Explosion_Model()), error) ||
        !Write(root + "/data/models/barrel.tkm", Tkm_Bytes(Demo_Fuel_Drum_Model()), error) ||
        !Write(root + "/data/models/lamp.tkm", Tkm_Bytes(Demo_Lamp_With_Cone_Model()), error))
        return false;

    // A second of a rumbling bang: noise under a falling envelope.
    std::vector<int16_t> bang(22050);
    // A fixed start makes the noise, and so the sound file, the same in every run.
    uint32_t seed = 12345;
    float low = 0;
    for (size_t i = 0; i < bang.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Uses the generator's upper bits, since the low bits of such a generator repeat after
        // short runs. The 15 bits are mapped to -1 up to just under 1.
        const float noise = float(int((seed >> 16) & 0x7FFF) - 16384) / 16384.0f;
        // A simple low-pass filter: each sample moves 8 percent of the way to the new noise, which
        // removes the hiss and leaves the rumble.
        low += (noise - low) * 0.08f;
        // Falls to about a third every 5000 samples (0.23 s) and is near 0.012 at the end, so the
        // sound stops without a click.
        const float envelope = std::exp(-float(i) / 5000.0f);
        // The large gain makes up for what the filter takes away. The clamp has to come before the
        // cast, because converting a float beyond int16_t's range is undefined.
        bang[i] = int16_t(std::clamp(low * envelope * 60000.0f, -32000.0f, 32000.0f));
    }
    std::filesystem::create_directories(root + "/data/sounds");
    if (!Write_Wave_File(root + "/data/sounds/Explosion.wav", 22050, 1, bang, &error))
        return false;

    // The fuel: a material that kindles at 40 degrees and burns with the fuel's fire.
    std::ofstream materials(root + "/data/materials.std", std::ios::app);
    materials << "Name = \"fuel\"\nK_Diff = 0.7\nK_mirror_light = 0.2\nOpacity = 1\n"
                 "K_Friction_of_rolling = 0.02\nK_Friction_of_sliding = 0.5\nElasticity = 0.3\n"
                 "K_Refl_Glare = 0\nDensity = 1\nDamageType = 2\nIgnitionTemperature = 40\n"
              << "SmokeType = " << DEMO_FUEL_FIRE_TYPE << "\nSmokeOpacity = 0.5\n";
    if (!materials) {
        error = "can't append to " + root + "/data/materials.std";
        return false;
    }
    return true;
}

} // namespace writers
