// Reads the PNG files the tests compare: the program's indexed shots (1, 2,
// 4 or 8 bits a pixel) and the browser's screenshots (8-bit RGB or RGBA),
// not interlaced.
import { inflateSync } from "node:zlib";

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

const channelsOf = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

// { width, height, channels, samples, palette }: samples holds a value per
// channel and pixel (an index for a palette picture), row by row; palette
// holds [r, g, b] per index.
export function readPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG file");
  let offset = 8;
  let header = null;
  let palette = [];
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR")
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colourType: body[9],
        interlace: body[12] };
    else if (type === "PLTE")
      for (let i = 0; i + 2 < body.length; i += 3) palette.push([body[i], body[i + 1], body[i + 2]]);
    else if (type === "IDAT") data.push(body);
    else if (type === "IEND") break;
    offset += 12 + length;
  }
  if (header === null || header.interlace !== 0) throw new Error("no header, or interlaced");
  const { width, height, depth, colourType } = header;
  const channels = channelsOf[colourType];
  const bitsPerPixel = channels * depth;
  const stride = Math.ceil((width * bitsPerPixel) / 8);
  const step = Math.max(1, bitsPerPixel / 8);
  const raw = inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const left = i >= step ? out[i - step] : 0;
      const corner = i >= step ? up[i - step] : 0;
      const predictors = [0, left, up[i], (left + up[i]) >> 1, paeth(left, up[i], corner)];
      out[i] = (line[i] + predictors[filter]) & 0xff;
    }
  }
  const samples = new Uint8Array(width * height * channels);
  if (depth === 8) {
    for (let y = 0; y < height; ++y)
      samples.set(rows.subarray(y * stride, y * stride + width * channels), y * width * channels);
  } else {
    const perByte = 8 / depth;
    const mask = (1 << depth) - 1;
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        const byte = rows[y * stride + Math.floor(x / perByte)];
        samples[y * width + x] = (byte >> (8 - depth * ((x % perByte) + 1))) & mask;
      }
  }
  return { width, height, channels, samples, palette };
}
