// The benchmark floor's stand-in for the program's noise: a smooth band (one
// vein round the equator) in place of the octaves, so that every step after
// the sum, derivatives included, runs as in the program.
float fbm(vec3 s, float footprint)
{
    return 0.3 * s.z + lowOctaves.w;
}
