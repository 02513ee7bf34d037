#version 110
// Tessaglow, vertex stage: hands the fragment stage the point on the unit
// sphere (object space, so the pattern turns with the sphere), the eye-space
// position and normal for lighting, and the two lowest octaves of the noise.
//
// The lowest octaves vary slowly across a triangle of the sphere, so they are
// evaluated here, once per vertex, with their gradient; the fragment stage
// blends the vertices' tangent planes (see lowOctaves) and evaluates only the
// finer octaves itself.
//
// The build makes the benchmark's pairs from this file: it swaps the hash
// block (between the "@begin hash" and "@end hash" lines) for another hash,
// and the noise block for a stand-in without noise.

uniform sampler2D gradTexture;
uniform float time;

varying vec3 objectPos;
varying vec3 eyePos;
varying vec3 eyeNormal;
// Per vertex v: xyz = g / 2 and w = f - g.v / 2, for the octaves' sum f and
// its gradient g on the sphere at v. Interpolated over a triangle, w + xyz.x
// is the mean of the linear interpolation of f and of the vertices' tangent
// planes at x, which reproduces any quadratic exactly.
varying vec4 lowOctaves;

// ---- noise ----------------------------------------------------------------
//@begin noise
// The same noise as the fragment stage's, with its gradient.

// Skew and unskew factors of the 4D simplex grid: (sqrt(5) - 1) / 4 and
// (5 - sqrt(5)) / 20.
const float F4 = 0.309016994374947;
const float G4 = 0.138196601125011;
// 1 - 4 * G4: what unskews a shift of all four skewed coordinates by one.
const float UNSKEW4 = 0.447213595499958;
// F4 in three parts, the first two short enough that q * part is exact for
// any integer |q| < 2^17.
const float F4_HIGH = 79.0 / 256.0;
const float F4_MID = 27.0 / 65536.0;
const float F4_LOW = 0.0000112570702599513;
// Kernel radius squared: the height of a simplex of the grid, so that every
// corner's contribution dies out before the simplices around it end.
const float RADIUS2 = 0.5;
// Brings the sum to [-1, 1].
const float NOISE_SCALE = 62.0;
//@begin hash
// Lattice point (x, y, z, w) takes its gradient from the texel in column
// x + 30 z and row y + 137 w (mod 256): one lookup per corner.
const vec2 FOLD = vec2(30.0, 137.0);

// The gradient packed in a texel: R = (g0 + 2) * 64, G = (g1 + 2) * 64 and
// B = (4 * g2 + g3 + 8) * 16.
vec4 gradientAt(vec2 uv)
{
    vec3 rgb = texture2DLod(gradTexture, uv, 0.0).rgb;
    float zw = rgb.z * (255.0 / 16.0) - 8.0;   // 4 * g2 + g3: -5, -3, 3 or 5
    float g2 = sign(zw);
    return vec4(rgb.xy * (255.0 / 64.0) - 2.0, g2, zw - 4.0 * g2);
}

// Where the corners of a simplex find their gradients: the key of the corner
// at lattice point `cell`, and the gradient of the corner `step` (0 or 1
// along each axis) away from it.
vec4 cornerBase(vec4 cell)
{
    return vec4((cell.xy + FOLD * mod(cell.zw, 256.0) + 0.5) * (1.0 / 256.0), 0.0, 0.0);
}

vec4 cornerGradient(vec4 base, vec4 step)
{
    return gradientAt(base.xy + (step.xy + FOLD * step.zw) * (1.0 / 256.0));
}
//@end hash

// The noise at P, and its gradient along x, y and z.
float snoiseGradient(vec4 P, out vec3 gradient)
{
    // Lattice and remainder first, so that a large coordinate (the time)
    // loses no precision in the skew.
    vec4 Pi = floor(P);
    vec4 Pf = P - Pi;
    float q = Pi.x + Pi.y + Pi.z + Pi.w;
    float c1 = q * F4_HIGH;
    float c2 = q * F4_MID;
    float f = fract(c1) + fract(c2) + q * F4_LOW;
    float fi = floor(f);
    vec4 origin = Pi + (floor(c1) + floor(c2) + fi);
    vec4 p = Pf + (f - fi) * UNSKEW4;

    vec4 cell = floor(p + dot(p, vec4(F4)));
    vec4 d0 = p - cell + dot(cell, vec4(G4));
    vec4 base = cornerBase(cell + origin);

    vec3 xWins = step(d0.yzw, d0.xxx);
    vec2 yWins = step(d0.zw, d0.yy);
    float zWins = step(d0.w, d0.z);
    vec4 rank = vec4(xWins.x + xWins.y + xWins.z,
                     1.0 - xWins.x + yWins.x + yWins.y,
                     2.0 - xWins.y - yWins.x + zWins,
                     3.0 - xWins.z - yWins.y - zWins);
    vec4 corner[5];
    corner[0] = vec4(0.0);
    corner[1] = step(2.5, rank);
    corner[2] = step(1.5, rank);
    corner[3] = step(0.5, rank);
    corner[4] = vec4(1.0);

    float n = 0.0;
    vec4 dn = vec4(0.0);
    for (int k = 0; k < 5; k++) {
        vec4 d = d0 - corner[k] + float(k) * G4;
        vec4 g = cornerGradient(base, corner[k]);
        float t = max(RADIUS2 - dot(d, d), 0.0);
        float t2 = t * t;
        float gd = dot(g, d);
        n += t2 * t2 * gd;
        dn += t2 * t2 * g - 8.0 * t2 * t * gd * d;
    }
    gradient = NOISE_SCALE * dn.xyz;
    return NOISE_SCALE * n;
}

// ---- low octaves ----------------------------------------------------------

// The fragment stage's octave constants; these are its octaves 0 and 1.
const int VERTEX_OCTAVES = 2;
const float BASE_FREQUENCY = 1.7;
const float RATE0 = 0.11;
const float PHASE = 31.7;
// Surface size of one pixel per unit of eye distance, face on, in a window
// 480 pixels high with its 45 degree field of view: 2 * tan(22.5) / 480.
// This stage cannot see the window's size (the fragment stage takes it from
// screen-space derivatives). Its octaves, the coarsest, fade only at the
// limb (outside 0.98 of the sphere's radius in this window): a larger window
// fades them there a little too soon, a smaller one too late (at 320x240
// octave 1 is kept in part at the edge where its cells are 1.7 pixels wide).
const float PIXEL_ANGLE = 0.00173;
const mat3 OCTAVE_TURN = mat3(0.00, 0.80, 0.60,
                              -0.80, 0.36, -0.48,
                              -0.60, -0.48, 0.64);
const vec3 OCTAVE_SHIFT = vec3(7.3, -3.1, 5.9);

// Octaves 0 and 1 at the sphere point s, as the tangent plane of lowOctaves.
vec4 lowOctavesAt(vec3 s)
{
    // The octaves fade as the fragment stage fades them, by the vertex's
    // footprint in a 480-pixel-high window; only the outermost pixels of the
    // limb are affected.
    float facing = max(dot(normalize(eyeNormal), normalize(-eyePos)), 0.05);
    float footprint = length(eyePos) * PIXEL_ANGLE / facing;
    float sum = 0.0;
    vec3 slope = vec3(0.0);
    float amplitude = 0.5;
    float frequency = BASE_FREQUENCY;
    float rate = RATE0;
    vec3 p = s * BASE_FREQUENCY;
    mat3 toOctave = mat3(BASE_FREQUENCY);   // d p / d s
    for (int o = 0; o < VERTEX_OCTAVES; o++) {
        float keep = amplitude * (1.0 - smoothstep(0.12, 0.3, frequency * footprint));
        vec3 dndp;
        float n = snoiseGradient(vec4(p, time * rate + float(o) * PHASE), dndp);
        sum += keep * n;
        slope += keep * (dndp * toOctave);
        p = OCTAVE_TURN * p * 2.0 + OCTAVE_SHIFT;
        toOctave = OCTAVE_TURN * toOctave * 2.0;
        frequency *= 2.0;
        amplitude *= 0.5;
        rate *= 1.45;
    }
    return vec4(0.5 * slope, sum - 0.5 * dot(slope, s));
}
//@end noise

void main()
{
    vec3 s = normalize(gl_Vertex.xyz);
    objectPos = s;
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePos = eye.xyz / eye.w;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
    lowOctaves = lowOctavesAt(s);
}
