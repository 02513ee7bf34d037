#version 110
// Benchmark floor, fragment stage: the real pair's shading and lighting with
// no noise. The sum is replaced by a smooth band (one vein round the equator),
// so that every step after it, derivatives included, runs as in the real pair.

varying vec3 objectPos;
varying vec3 eyePos;
varying vec3 eyeNormal;
varying vec4 lowOctaves;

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

    // Veins glow where the sum crosses zero. A vein is kept at least a pixel
    // and a half wide, and dimmed as it is widened, so that it cannot break
    // into crawling dots where the sum changes fast.
    float v = 0.3 * normalize(objectPos).z + lowOctaves.w;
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
