"""Compares a WebM video, decoded by ffmpeg, with a GIF of the same run,
decoded by Pillow: the same number of frames, each frame's pixels equal,
each frame starting when the GIF's delays so far add up to, and the video
lasting as long as the GIF.

    compare_video.py FILE.gif FILE.webm

Prints the number of frames; exits 1, saying where they differ, when they do.
"""

import json
import subprocess
import sys

from PIL import Image


def video_times(path):
    """The start of each frame and the whole length, in milliseconds."""
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "frame=pts:stream=time_base:format=duration", "-of", "json", path],
        check=True, capture_output=True, text=True)
    if probe.stderr:
        sys.exit(f"ffprobe: {probe.stderr.strip()}")
    found = json.loads(probe.stdout)
    numerator, denominator = map(int, found["streams"][0]["time_base"].split("/"))
    starts = [frame["pts"] * 1000 * numerator // denominator for frame in found["frames"]]
    return starts, round(float(found["format"]["duration"]) * 1000)


def main():
    gif_path, video_path = sys.argv[1:3]
    starts, length = video_times(video_path)
    with Image.open(gif_path) as gif:
        width, height = gif.size
        frame_bytes = width * height * 3
        decoder = subprocess.Popen(
            ["ffmpeg", "-v", "error", "-i", video_path, "-f", "rawvideo", "-pix_fmt", "rgb24",
             "-fps_mode", "passthrough", "-"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        at = 0
        count = 0
        failures = []
        for index in range(gif.n_frames):
            gif.seek(index)
            expected = gif.convert("RGB").tobytes()
            decoded = decoder.stdout.read(frame_bytes)
            if len(decoded) < frame_bytes:
                failures.append(f"the video ends after {index} frames of the GIF's {gif.n_frames}")
                break
            count += 1
            if decoded != expected:
                wrong = sum(1 for i in range(0, frame_bytes, 3) if decoded[i:i + 3] != expected[i:i + 3])
                failures.append(f"frame {index}: {wrong} pixels differ")
            if index < len(starts) and starts[index] != at:
                failures.append(f"frame {index} starts at {starts[index]} ms, not at {at} ms")
            at += gif.info["duration"]
        rest = decoder.stdout.read()
        decoder.stdout.close()
        said = decoder.stderr.read().decode()
        decoder.wait()
    if rest:
        failures.append(f"the video has {len(rest) // frame_bytes} frames more than the GIF")
    if said or decoder.returncode != 0:
        failures.append(f"ffmpeg: {said.strip()} (status {decoder.returncode})")
    if len(starts) != count:
        failures.append(f"ffprobe finds {len(starts)} frames, ffmpeg decodes {count}")
    if length != at:
        failures.append(f"the video lasts {length} ms, the GIF {at} ms")
    if failures:
        sys.exit("\n".join(failures[:10]))
    print(count)


main()
