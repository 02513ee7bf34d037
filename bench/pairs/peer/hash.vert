// The benchmark peer's hash, swapped in for the program's: the lattice point
// hashed by the usual permutation polynomial (34 x + 1) x mod 289, applied
// once per coordinate (taken mod 289), the gradient taken from the bits of
// the hash.
float permute(float x)
{
    return mod((34.0 * x + 1.0) * x, 289.0);
}

float hashOf(vec4 c)
{
    return permute(permute(permute(permute(c.w) + c.z) + c.y) + c.x);
}

// grad4 row (h mod 16), from the bits of h: rows 0-7 have a zero first
// component, rows 8-15 a zero second one; the other three are -1 where bits
// 2, 1 and 0 are set.
vec4 gradientOf(float h)
{
    vec4 bits = step(0.5, fract(h * vec4(0.0625, 0.125, 0.25, 0.5)));
    vec3 s = 1.0 - 2.0 * bits.yzw;
    return vec4(s.x * bits.x, s.x * (1.0 - bits.x), s.y, s.z);
}

vec4 cornerBase(vec4 cell)
{
    return mod(cell, 289.0);
}

// One lookup per corner, weighed to nothing, keeps "gradTexture" an active
// uniform: neither stage of the peer reads the texture otherwise. It costs
// ten lookups a vertex, against fifteen a pixel in our fragment stage.
vec4 cornerGradient(vec4 base, vec4 step)
{
    return gradientOf(hashOf(base + step)) + 1e-6 * texture2DLod(gradTexture, vec2(0.5), 0.0);
}
