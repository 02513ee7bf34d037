uniform sampler2D gradTexture;
uniform float time;
void main() { gl_FragColor = texture2D(gradTexture, vec2(0.5)) * 0.5 + vec4(sin(time) * 0.5 + 0.5); }
