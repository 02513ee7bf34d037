    // The picture report's stand-in for the program's colour: the veins'
    // glow alone.
    gl_FragColor = vec4(glow, 1.0);
