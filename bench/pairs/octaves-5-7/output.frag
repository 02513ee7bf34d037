    // The picture report's stand-in for the program's colour: octaves
    // 5, 6 and 7 in red, green and blue, each 0 where the octave is not
    // drawn and (1 + 254 w) / 255 where it is drawn at the weight w. Alpha
    // carries the sum, weighed to nothing, so that the noise and both
    // uniforms stay in use.
    vec3 keep = vec3(keepOf(32.0 * BASE_FREQUENCY * footprint),
                     keepOf(64.0 * BASE_FREQUENCY * footprint),
                     keepOf(128.0 * BASE_FREQUENCY * footprint));
    gl_FragColor = vec4(vec3(greaterThan(keep, vec3(0.0))) * (1.0 + 254.0 * keep) / 255.0, 1.0 + 1e-6 * v);
