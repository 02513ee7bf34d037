// The benchmark floor's stand-in for the program's noise: no octaves. It
// still reads "time" and "gradTexture" (one lookup per vertex, weighed to
// nothing), so that both uniforms stay active.
vec4 lowOctavesAt(vec3 s)
{
    float live = texture2DLod(gradTexture, vec2(fract(time * 0.01), 0.5), 0.0).a;
    return vec4(0.0, 0.0, 0.0, 1e-6 * live);
}
