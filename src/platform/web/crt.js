// The look of a picture tube on the page, drawn with WebGL from the picture
// at one pixel a dot, with the numbers of the window's look: each row of dots
// a beam whose light falls off softly above and below its centre, the wider
// the brighter, at its exact place at any height; each dot's edges blurred
// over a fraction of a dot across; a faint mask of red, green and blue
// stripes where a dot is at least four pixels wide; a little bloom.
//
//   ormitCrt.create() -> null without WebGL, or { canvas, draw(dots, width, height) }
"use strict";

window.ormitCrt = (function () {
  const look = {
    beamDark: 0.28,
    beamBright: 0.44,
    gain: 1.05,
    blur: 0.4,
    maskDim: 0.15,
    maskLeastDotWidth: 4,
    bloom: 0.1,
  };

  const vertexSource = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;

  const fragmentSource = `
precision highp float;
uniform sampler2D dots;
uniform vec2 dotCount;
uniform vec2 shown;
uniform float masked;
const float beamDark = ${look.beamDark.toFixed(4)};
const float beamBright = ${look.beamBright.toFixed(4)};
const float gain = ${look.gain.toFixed(4)};
const float blur = ${look.blur.toFixed(4)};
const float maskDim = ${look.maskDim.toFixed(4)};
const float bloomShare = ${look.bloom.toFixed(4)};

vec3 dotAt(float x, float y) {
  if (y < 0.0 || y >= dotCount.y) return vec3(0.0);
  x = clamp(x, 0.0, dotCount.x - 1.0);
  return texture2D(dots, vec2((x + 0.5) / dotCount.x, (y + 0.5) / dotCount.y)).rgb;
}

// Row y at position across, its dot's edges blurred into the neighbours.
vec3 across(float at, float y) {
  float x = min(floor(at), dotCount.x - 1.0);
  float inside = at - x;
  vec3 own = dotAt(x, y);
  if (inside < blur / 2.0 && x > 0.0) return mix(own, dotAt(x - 1.0, y), (blur / 2.0 - inside) / blur);
  if (inside > 1.0 - blur / 2.0 && x + 1.0 < dotCount.x)
    return mix(own, dotAt(x + 1.0, y), (inside - (1.0 - blur / 2.0)) / blur);
  return own;
}

// The light of the dots around, weighted 1 2 1 each way.
vec3 bloomAt(float at, float y) {
  float x = min(floor(at), dotCount.x - 1.0);
  float row = clamp(y, 0.0, dotCount.y - 1.0);
  vec3 sum = vec3(0.0);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      float weight = (dy == 0 ? 2.0 : 1.0) * (dx == 0 ? 2.0 : 1.0);
      sum += weight * dotAt(x + float(dx), clamp(row + float(dy), 0.0, dotCount.y - 1.0));
    }
  return sum / 16.0;
}

void main() {
  vec2 pixel = vec2(gl_FragCoord.x, shown.y - gl_FragCoord.y); // from the top
  float at = pixel.x / shown.x * dotCount.x;
  float row = pixel.y / shown.y * dotCount.y - 0.5;
  float nearest = clamp(floor(row + 0.5), 0.0, dotCount.y - 1.0);
  vec3 light = vec3(0.0);
  for (int tap = -1; tap <= 1; ++tap) {
    float y = nearest + float(tap);
    vec3 value = across(at, y);
    vec3 spread = beamDark + (beamBright - beamDark) * value;
    float apart = row - y;
    light += gain * value * exp(-apart * apart / (2.0 * spread * spread));
  }
  float clamped = clamp(row, 0.0, dotCount.y - 1.0);
  float first = min(dotCount.y - 2.0, floor(clamped));
  light += bloomShare * mix(bloomAt(at, first), bloomAt(at, first + 1.0), clamped - first);
  light = min(light, vec3(1.0));
  if (masked > 0.5) {
    float stripe = mod(floor(pixel.x), 3.0);
    light *= vec3(stripe == 0.0 ? 1.0 : 1.0 - maskDim, stripe == 1.0 ? 1.0 : 1.0 - maskDim,
      stripe == 2.0 ? 1.0 : 1.0 - maskDim);
  }
  gl_FragColor = vec4(light, 1.0);
}`;

  function compile(gl, kind, source) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
  }

  function create() {
    const canvas = document.createElement("canvas");
    canvas.className = "crt";
    const gl = canvas.getContext("webgl", { alpha: false, antialias: false, preserveDrawingBuffer: true });
    if (!gl) return null;
    const vertex = compile(gl, gl.VERTEX_SHADER, vertexSource);
    const fragment = compile(gl, gl.FRAGMENT_SHADER, fragmentSource);
    if (!vertex || !fragment) return null;
    const program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    const corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, "corner");
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    const where = (name) => gl.getUniformLocation(program, name);
    const uniforms = { dots: where("dots"), dotCount: where("dotCount"), shown: where("shown"), masked: where("masked") };
    gl.uniform1i(uniforms.dots, 0);

    // Draws the dots (a canvas at one pixel a dot) at width x height device pixels.
    function draw(dots, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      gl.viewport(0, 0, width, height);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, dots);
      gl.uniform2f(uniforms.dotCount, dots.width, dots.height);
      gl.uniform2f(uniforms.shown, width, height);
      gl.uniform1f(uniforms.masked, width >= dots.width * look.maskLeastDotWidth ? 1 : 0);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
    return { canvas, draw };
  }

  return { look, create };
})();
