#version 110
// Tessaglow, fragment stage: animated 4D simplex noise of the sphere's surface
// point and "time", summed over octaves into glowing veins on a dark crust,
// lit by light 0.
//
// The noise section (lookup to snoise) stands on its own: it needs only the
// sampler "gradTexture".

uniform sampler2D gradTexture;
uniform float time;

varying vec3 objectPos;
varying vec3 eyePos;
varying vec3 eyeNormal;

// ---- noise ----------------------------------------------------------------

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

// The lookup texture: the texel in row r, column c holds
// h = perm[(c + perm[r]) mod 256] in alpha and the gradient grad4[h mod 16]
// packed in RGB. Integer (c, r) are read at the texel's centre; the texture
// repeats, so c and r may run past 255.
vec4 lookup(vec2 colRow)
{
    return texture2D(gradTexture, (colRow + 0.5) * (1.0 / 256.0));
}

// The hash byte, exact, so that the next lookup lands on a texel's centre.
float hashOf(vec4 texel)
{
    return floor(texel.a * 255.0 + 0.5);
}

// The bytes hold R = (g0 + 2) * 64, G = (g1 + 2) * 64 and
// B = (4 * g2 + g3 + 8) * 16.
vec4 unpackGradient(vec3 rgb)
{
    vec3 b = floor(rgb * 255.0 + 0.5);
    float zw = b.z * (1.0 / 16.0) - 8.0;   // 4 * g2 + g3: -5, -3, 3 or 5
    float g2 = sign(zw);
    return vec4(b.xy * (1.0 / 64.0) - 2.0, g2, zw - 4.0 * g2);
}

// One corner's share: its gradient, hashed from the corner's skewed lattice
// point c (mod 256) and the first-level hash h of (c.x, c.y), against the
// offset d from the corner.
float cornerShare(vec4 d, vec2 cellZW, float h)
{
    float t = max(RADIUS2 - dot(d, d), 0.0);
    t *= t;
    vec4 g = unpackGradient(lookup(vec2(cellZW.y, h + cellZW.x)).rgb);
    return t * t * dot(g, d);
}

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
    vec4 origin = mod(Pi + (floor(c1) + floor(c2) + fi), 256.0);
    vec4 p = Pf + (f - fi) * UNSKEW4;

    // The skewed cell of p and the offset from its first corner.
    vec4 cell = floor(p + dot(p, vec4(F4)));
    vec4 d0 = p - cell + dot(cell, vec4(G4));
    cell += origin;

    // The simplex: from the cell's first corner to its far corner, one axis
    // at a time, the axis of the largest offset first. rank counts the axes
    // each offset beats.
    vec3 xWins = step(d0.yzw, d0.xxx);
    vec2 yWins = step(d0.zw, d0.yy);
    float zWins = step(d0.w, d0.z);
    vec4 rank = vec4(xWins.x + xWins.y + xWins.z,
                     1.0 - xWins.x + yWins.x + yWins.y,
                     2.0 - xWins.y - yWins.x + zWins,
                     3.0 - xWins.z - yWins.y - zWins);
    vec4 i1 = clamp(rank - 2.0, 0.0, 1.0);
    vec4 i2 = clamp(rank - 1.0, 0.0, 1.0);
    vec4 i3 = clamp(rank, 0.0, 1.0);

    // First-level hashes, from (x, y): the path takes its x and y steps one
    // at a time, so the five corners share three of them.
    float xFirst = step(rank.y, rank.x);
    float hFirst = hashOf(lookup(cell.yx));
    float hMiddle = hashOf(lookup(cell.yx + vec2(1.0 - xFirst, xFirst)));
    float hLast = hashOf(lookup(cell.yx + 1.0));
    vec3 xySteps = vec3(i1.x + i1.y, i2.x + i2.y, i3.x + i3.y);
    vec3 h = mix(vec3(hFirst), vec3(hMiddle), min(xySteps, 1.0));
    h = mix(h, vec3(hLast), max(xySteps - 1.0, 0.0));

    float n = cornerShare(d0, cell.zw, hFirst)
            + cornerShare(d0 - i1 + G4, cell.zw + i1.zw, h.x)
            + cornerShare(d0 - i2 + 2.0 * G4, cell.zw + i2.zw, h.y)
            + cornerShare(d0 - i3 + 3.0 * G4, cell.zw + i3.zw, h.z)
            + cornerShare(d0 - 1.0 + 4.0 * G4, cell.zw + 1.0, hLast);
    return NOISE_SCALE * n;
}

// ---- shading --------------------------------------------------------------

const int OCTAVES = 5;
const float BASE_FREQUENCY = 1.7;
// Surface size of one pixel per unit of eye distance, face on, in the 480
// pixel high window with its 45 degree field of view: 2 * tan(22.5) / 480.
const float PIXEL_ANGLE = 0.00173;
// Each octave's pattern turns against the last, so the lattices never line up.
const mat3 OCTAVE_TURN = mat3(0.00, 0.80, 0.60,
                              -0.80, 0.36, -0.48,
                              -0.60, -0.48, 0.64);

// The fractal sum at the sphere point s. Octaves whose cells shrink below a
// few pixels (at footprint surface units per pixel) fade out before they can
// shimmer.
float fbm(vec3 s, float footprint)
{
    float sum = 0.0;
    float amplitude = 0.5;
    float frequency = BASE_FREQUENCY;
    float rate = 0.11;
    vec3 p = s * BASE_FREQUENCY;
    for (int o = 0; o < OCTAVES; o++) {
        float keep = 1.0 - smoothstep(0.12, 0.3, frequency * footprint);
        if (keep > 0.0)
            sum += amplitude * keep * snoise(vec4(p, time * rate + float(o) * 31.7));
        p = OCTAVE_TURN * p * 2.0 + vec3(7.3, -3.1, 5.9);
        frequency *= 2.0;
        amplitude *= 0.5;
        rate *= 1.45;
    }
    return sum;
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
    float footprint = length(eyePos) * PIXEL_ANGLE / facing;

    // Veins glow where the sum crosses zero. A vein is kept at least a pixel
    // and a half wide, and dimmed as it is widened, so that it cannot break
    // into crawling dots where the sum changes fast.
    float v = fbm(normalize(objectPos), footprint);
    float width = max(0.075, 1.5 * fwidth(v));
    float core = clamp(1.0 - abs(v) / width, 0.0, 1.0);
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
    float specular = diffuse > 0.0 ? pow(max(dot(N, H), 0.0), 64.0) : 0.0;
    // Behind the sphere, the light still shows as a bright limb.
    float rim = pow(1.0 - facing, 2.5) * pow(max(dot(L, -V), 0.0), 2.0);
    vec3 lit = crust * (0.04 + 1.25 * diffuse * gl_LightSource[0].diffuse.rgb * attenuation)
             + (0.5 * specular + 0.9 * rim) * gl_LightSource[0].specular.rgb * attenuation;
    gl_FragColor = vec4(lit * (1.0 - core) + glow, 1.0);
}
