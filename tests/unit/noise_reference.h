// The sphere shader's noise, evaluated on the CPU in double precision: 4D
// simplex noise hashed through perm and grad4 exactly as the fragment shader
// hashes it through the lookup texture, and the fractal sum of its octaves as
// the two stages place them. Tests compare the GPU against it.
#pragma once

// The hash of skewed lattice point (i, j, k, l): the lookup texture's alpha
// in column i + 30 k and row j + 137 l (mod 256), that is perm applied twice.
int noiseHash(int i, int j, int k, int l);

// The noise at (x, y, z, w), in [-1, 1].
double simplexNoise4(double x, double y, double z, double w);

// How much of octave o a pixel covering `footprint` surface units keeps: all
// of it down to 8 pixels a cell, fading out by 3 pixels a cell.
double octaveKeep(int octave, double footprint);

// Octaves `first` to `last` (0 to 8) of the sphere's fractal sum at the point
// s (not necessarily a unit vector) at `time`, each faded as a pixel covering
// `footprint` surface units fades it.
double octaveSum(const double s[3], float time, double footprint, int first, int last);
