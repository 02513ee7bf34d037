#version 110
// Benchmark floor, vertex stage: the real pair's vertex stage without its
// noise octaves. It still reads "time" and "gradTexture" (one lookup per
// vertex, weighed to nothing), so that both uniforms stay active.

uniform sampler2D gradTexture;
uniform float time;

varying vec3 objectPos;
varying vec3 eyePos;
varying vec3 eyeNormal;
varying vec4 lowOctaves;

void main()
{
    vec3 s = normalize(gl_Vertex.xyz);
    objectPos = s;
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePos = eye.xyz / eye.w;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
    float live = texture2DLod(gradTexture, vec2(fract(time * 0.01), 0.5), 0.0).a;
    lowOctaves = vec4(0.0, 0.0, 0.0, 1e-6 * live);
}
