#version 110
// Tessaglow, fragment stage: animated 4D simplex noise of the sphere's surface
// point and "time", summed over octaves into glowing veins on a dark crust,
// lit by light 0. The two lowest octaves come from the vertex stage.
//
// The noise section (texelCentre to snoise) stands on its own: it needs only the
// sampler "gradTexture".
//
// The build makes the benchmark's pairs from this file: it swaps the hash
// block (between the "@begin hash" and "@end hash" lines) for another hash,
// the noise block for a stand-in without noise, and the output block for
// what the picture report looks at (the octaves' weights, the glow alone).

uniform sampler2D gradTexture;
uniform float time;

varying vec3 objectPos;
varying vec3 eyePos;
varying vec3 eyeNormal;
varying vec4 lowOctaves;   // the vertex stage's octaves, as blended tangent planes

// ---- noise ----------------------------------------------------------------
//@begin noise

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
// x + 30 z and row y + 137 w (mod 256): one lookup per corner, hash and
// gradient at once. 30 and 137 keep every lattice vector that the folding
// maps onto a whole turn of the texture at least 16 cells long.
const vec2 FOLD = vec2(30.0, 137.0);

// The lookup texture: the texel in row r, column c holds
// h = perm[(c + perm[r]) mod 256] in alpha and the gradient grad4[h mod 16]
// packed in RGB. Integer (c, r) are read at the texel's centre; the texture
// repeats, so c and r may run past 255.
vec2 texelCentre(vec2 colRow)
{
    return (colRow + 0.5) * (1.0 / 256.0);
}

// g . d for the gradient g packed in a texel's RGB: R = (g0 + 2) * 64,
// G = (g1 + 2) * 64 and B = (4 * g2 + g3 + 8) * 16.
float gradientDot(vec3 rgb, vec4 d)
{
    vec2 g01 = rgb.xy * (255.0 / 64.0) - 2.0;
    float zw = rgb.z * (255.0 / 16.0) - 8.0;   // 4 * g2 + g3: -5, -3, 3 or 5
    float g2 = zw > 0.0 ? 1.0 : -1.0;
    return dot(g01, d.xy) + g2 * (d.z - 4.0 * d.w) + zw * d.w;
}

// Where the corners of a simplex find their gradients: the key of the corner
// at lattice point `cell`, and g . d for the corner `step` (0 or 1 along each
// axis) away from it. The other corners' texels are whole texels away from
// the first one's.
vec4 cornerBase(vec4 cell)
{
    return vec4(texelCentre(cell.xy + FOLD * mod(cell.zw, 256.0)), 0.0, 0.0);
}

const vec2 STEP_XY = vec2(1.0 / 256.0);
const vec2 STEP_ZW = FOLD * (1.0 / 256.0);

float cornerDot(vec4 base, vec4 step, vec4 d)
{
    return gradientDot(texture2D(gradTexture, base.xy + step.xy * STEP_XY + step.zw * STEP_ZW).rgb, d);
}
//@end hash

float snoise(vec4 P)
{
    // Lattice and remainder first: P = unskew(origin) + p exactly, with p
    // small. Skewing P as it comes would lose the cell offsets to rounding
    // once a coordinate (the time above all) grows large.
    vec4 Pi = floor(P);
    vec4 Pf = P - Pi;
    float q = Pi.x + Pi.y + Pi.z + Pi.w;
    float c1 = q * F4_HIGH;
    float c2 = q * F4_MID;
    float f = fract(c1) + fract(c2) + q * F4_LOW;   // F4 * q, less an integer
    float fi = floor(f);
    vec4 origin = Pi + (floor(c1) + floor(c2) + fi);
    vec4 p = Pf + (f - fi) * UNSKEW4;

    // The skewed cell of p and the offset from its first corner.
    vec4 cell = floor(p + dot(p, vec4(F4)));
    vec4 d0 = p - cell + dot(cell, vec4(G4));
    vec4 base = cornerBase(cell + origin);

    // The simplex: from the cell's first corner to its far corner, one axis
    // at a time, the axis of the largest offset first. rank counts the axes
    // each offset beats; corner k has taken the steps of rank 4 - k and up.
    vec3 xWins = step(d0.yzw, d0.xxx);
    vec2 yWins = step(d0.zw, d0.yy);
    float zWins = step(d0.w, d0.z);
    vec4 rank = vec4(xWins.x + xWins.y + xWins.z,
                     1.0 - xWins.x + yWins.x + yWins.y,
                     2.0 - xWins.y - yWins.x + zWins,
                     3.0 - xWins.z - yWins.y - zWins);
    vec4 i1 = step(2.5, rank);
    vec4 i2 = step(1.5, rank);
    vec4 i3 = step(0.5, rank);

    // One corner at a time, each finished before the next begins: fewer
    // values live at once.
    float t0 = max(RADIUS2 - dot(d0, d0), 0.0);
    t0 *= t0;
    float n0 = cornerDot(base, vec4(0.0), d0);
    vec4 d1 = d0 - i1 + G4;
    float t1 = max(RADIUS2 - dot(d1, d1), 0.0);
    t1 *= t1;
    float n1 = cornerDot(base, i1, d1);
    vec4 d2 = d0 - i2 + 2.0 * G4;
    float t2 = max(RADIUS2 - dot(d2, d2), 0.0);
    t2 *= t2;
    float n2 = cornerDot(base, i2, d2);
    vec4 d3 = d0 - i3 + 3.0 * G4;
    float t3 = max(RADIUS2 - dot(d3, d3), 0.0);
    t3 *= t3;
    float n3 = cornerDot(base, i3, d3);
    vec4 d4 = d0 + (4.0 * G4 - 1.0);
    float t4 = max(RADIUS2 - dot(d4, d4), 0.0);
    t4 *= t4;
    float n4 = cornerDot(base, vec4(1.0), d4);
    vec4 t = vec4(t1, t2, t3, t4);
    vec4 n = vec4(n1, n2, n3, n4);
    return NOISE_SCALE * (t0 * t0 * n0 + dot(t * t, n));
}

// ---- octaves --------------------------------------------------------------

// Octaves 0 and 1 are the vertex stage's; this stage adds octaves 2 and up,
// as many as the pixel's footprint allows. Octave o has the frequency
// 1.7 * 2^o, the amplitude 0.5^(o + 1), moves at the rate 0.11 * 1.45^o and
// starts at o * 31.7 in time.
const float BASE_FREQUENCY = 1.7;
const float RATE2 = 0.11 * 1.45 * 1.45;
const float PHASE = 31.7;
// The finest octave: octave 9 would be kept only in a window more than 7,200
// pixels high.
const float LAST_OCTAVE = 8.0;
// Each octave's pattern turns against the last, so the lattices never line
// up: octave o + 1's point is OCTAVE_STEP * p + OCTAVE_SHIFT for octave o's p
// (OCTAVE_STEP is the turn and the doubling of the frequency).
const mat3 OCTAVE_TURN = mat3(0.00, 0.80, 0.60,
                              -0.80, 0.36, -0.48,
                              -0.60, -0.48, 0.64);
const mat3 OCTAVE_STEP = OCTAVE_TURN * 2.0;
const vec3 OCTAVE_SHIFT = vec3(7.3, -3.1, 5.9);
// Octave 2's point is TURN2 * s + SHIFT2 (octave 0's is 1.7 * s).
const mat3 TURN2 = OCTAVE_TURN * OCTAVE_TURN * (4.0 * BASE_FREQUENCY);
const vec3 SHIFT2 = OCTAVE_TURN * OCTAVE_SHIFT * 2.0 + OCTAVE_SHIFT;

// How much of an octave is kept where a pixel spans `cellsPerPixel` of its
// cells: it fades out as its cells shrink from 8 to 3 pixels, before it can
// shimmer.
float keepOf(float cellsPerPixel)
{
    return 1.0 - smoothstep(0.12, 0.3, cellsPerPixel);
}

// The fractal sum at the sphere point s, a pixel covering `footprint` surface
// units. A faded octave adds exactly nothing. Octave 2 is written out: it
// fades only at the very limb, where it costs less to add that nothing than
// to test for it. Octaves 3 and up are the passes of a loop that goes on to
// the next octave only where it is kept: a group of pixels shaded together
// runs a loop's next pass only while one of them still needs it, so each
// finer octave costs only where some pixel of a group draws it (the finer the
// pixel, the more passes).
float fbm(vec3 s, float footprint)
{
    // The vertex stage's octaves: its blended tangent planes, taken at s
    // rather than on the flat triangle (the first-order step from one to the
    // other).
    float sum = lowOctaves.w + dot(lowOctaves.xyz, 2.0 * s - objectPos);
    vec3 p = TURN2 * s + SHIFT2;
    const float FREQUENCY2 = 4.0 * BASE_FREQUENCY;
    sum += 0.125 * keepOf(FREQUENCY2 * footprint) * snoise(vec4(p, time * RATE2 + 2.0 * PHASE));
    // Each pass steps from the octave before to its own: octave 3 first.
    float octave = 2.0;
    float rate = RATE2;
    float amplitude = 0.0625;
    float cells = 2.0 * FREQUENCY2 * footprint;   // its cells per pixel
    float weight = amplitude * keepOf(cells);
    do {
        p = OCTAVE_STEP * p + OCTAVE_SHIFT;
        rate *= 1.45;
        octave += 1.0;
        sum += weight * snoise(vec4(p, time * rate + octave * PHASE));
        amplitude *= 0.5;
        cells *= 2.0;
        weight = amplitude * keepOf(cells);
    } while (weight > 0.0 && octave < LAST_OCTAVE);
    return sum;
}
//@end noise

// ---- shading --------------------------------------------------------------

// Small powers as products, where pow would be an exp2 of a log2.
float pow64(float x)
{
    x *= x;
    x *= x;
    x *= x;
    x *= x;
    x *= x;
    return x * x;
}

// Dull red to white heat.
vec3 glowRamp(float heat)
{
    vec3 c = mix(vec3(0.35, 0.02, 0.02), vec3(1.00, 0.36, 0.04), smoothstep(0.0, 0.45, heat));
    c = mix(c, vec3(1.00, 0.80, 0.30), smoothstep(0.40, 0.80, heat));
    return mix(c, vec3(1.00, 0.98, 0.85), smoothstep(0.75, 1.00, heat));
}

void main()
{
    vec3 N = normalize(eyeNormal);
    vec3 V = normalize(-eyePos);
    float facing = max(dot(N, V), 0.05);
    // The pixel's size per unit of eye distance, face on, in this window at
    // whatever size: the projection makes eyePos.y / eyePos.z a linear
    // function of the window's rows, and its step from one row to the next
    // is that size. Across the sphere it is stretched by 1 / facing.
    float footprint = length(eyePos) * abs(dFdy(eyePos.y / eyePos.z)) / facing;

    // Veins glow where the sum crosses zero. A vein is kept at least a pixel
    // and a half wide, and dimmed as it is widened, so that it cannot break
    // into crawling dots where the sum changes fast. Its heat falls off with
    // |v| taken as its mean over the pixel (v changes by 2 * halfPixel
    // across it): that rounds off the heat's sharp peak, which would
    // otherwise light one pixel white and then its neighbour as a narrow
    // vein moves.
    float v = fbm(normalize(objectPos), footprint);
    float dvx = dFdx(v);
    float dvy = dFdy(v);
    float width = max(0.075, 1.5 * (abs(dvx) + abs(dvy)));
    float halfPixel = max(0.5 * length(vec2(dvx, dvy)), 1e-4);
    float inside = max(halfPixel - abs(v), 0.0);
    float meanAbs = abs(v) + inside * inside * (0.5 / halfPixel);
    float core = clamp(1.0 - meanAbs / width, 0.0, 1.0);
    core *= core * (0.075 / width);
    float halo = clamp(1.0 - abs(v) * 5.0, 0.0, 1.0);
    halo *= halo * halo;
    vec3 glow = glowRamp(core) * core + vec3(0.50, 0.08, 0.02) * halo * 0.5;

    // The crust: dark basalt, warmer on one side of the veins than the other.
    vec3 crust = mix(vec3(0.30, 0.32, 0.42), vec3(0.70, 0.52, 0.40), smoothstep(-0.4, 0.4, v));

    // Light 0, a point light in eye space.
    vec4 lp = gl_LightSource[0].position;
    vec3 toLight = lp.xyz - eyePos * lp.w;
    float dist = length(toLight);
    vec3 L = toLight / dist;
    float attenuation = 1.0 / (gl_LightSource[0].constantAttenuation
                               + gl_LightSource[0].linearAttenuation * dist
                               + gl_LightSource[0].quadraticAttenuation * dist * dist);
    float diffuse = max(dot(N, L), 0.0);
    vec3 H = normalize(L + V);
    float specular = diffuse > 0.0 ? pow64(max(dot(N, H), 0.0)) : 0.0;
    // Behind the sphere, the light still shows as a bright limb.
    float edge = 1.0 - facing;
    float behind = max(dot(L, -V), 0.0);
    float rim = edge * edge * sqrt(edge) * (behind * behind);   // edge^2.5 behind^2
    vec3 lit = crust * (0.04 + 1.25 * diffuse * gl_LightSource[0].diffuse.rgb * attenuation)
             + (0.5 * specular + 0.9 * rim) * gl_LightSource[0].specular.rgb * attenuation;
//@begin output
    gl_FragColor = vec4(lit * (1.0 - core) + glow, 1.0);
//@end output
}
