#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/NAME/.

Each seed is a call the demonstration makes or an edge case of the rules,
laid out in the input format that the target's opening comment describes.
Run from the project's folder; existing seeds of the same names are replaced.
Inputs kept from fuzzing runs (ones that once tripped a check of a target
that was too strict) sit beside them and are left alone.
"""

import math
import os
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# The table of harness/fuzz_input.hpp, in its order.
SPECIAL_REALS = [
    "nan", "inf", "-inf", 0.0, "-0", 0.5, -0.5, 1.5, 2.5, -1.5,
    32767.0, 32767.4, 32767.5, 32768.0, -32768.0, -32768.49, -32768.5, -32769.0, 65535.0,
    1.0e30, -1.0e30, "denorm", 319.0, 320.0, 199.0, 200.0, -1.0,
    0.8333333, 1.2, 6553.0, 6554.0, 3.14159265,
]


def u8(value):
    return bytes([value & 0xFF])


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def i16(value):
    return struct.pack("<h", value)


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def flag(value):
    return u8(1 if value else 0)


def real(value):
    """The shortest form that gives the value."""
    if isinstance(value, str):
        return u8(2) + u8(SPECIAL_REALS.index(value))
    if float(value).is_integer() and -32768 <= value <= 32767:
        return u8(0) + i16(int(value))
    if float(value - 0.5).is_integer() and -32768 <= value - 0.5 <= 32767:
        return u8(1) + i16(int(value - 0.5))
    if value in SPECIAL_REALS:
        return u8(2) + u8(SPECIAL_REALS.index(value))
    return u8(3) + struct.pack("<f", value)


def optional_real(value):
    return flag(False) if value is None else flag(True) + real(value)


def optional_integer(value):
    return flag(False) if value is None else flag(True) + struct.pack("<i", value)


def point(x, y, relative=False):
    return flag(relative) + real(x) + real(y)


# Pictures of harness/pictures.hpp.
BLANK = u8(0)
STILL = u8(3)


def noise(seed):
    return u8(1) + u32(seed)


def boxes(*rectangles):
    out = u8(2) + u8(len(rectangles))
    for x0, y0, x1, y1, colour in rectangles:
        out += u16(x0) + u8(y0) + u16(x1) + u8(y1) + u8(colour)
    return out


GRAPHICS = u8(0)
TEXT = u8(1)


# drawing_fuzz: calls of lines, ellipses and fills.
def line(start, end, colour=None, style=None, kind=0):
    out = u8(0)
    out += flag(False) if start is None else flag(True) + point(*start)
    out += point(*end) + optional_integer(colour)
    out += flag(False) if style is None else flag(True) + u16(style)
    return out + u8(kind)


def circle(centre, radius, colour=None, start=None, end=None, aspect=None):
    return u8(1) + point(*centre) + real(radius) + optional_integer(colour) + optional_real(start) \
        + optional_real(end) + optional_real(aspect)


def fill(start, fill_colour=None, border=None):
    return u8(2) + point(*start) + optional_integer(fill_colour) + optional_integer(border)


LINE, BOX, FILLED_BOX = 0, 1, 2

DRAWING = {
    "demo_disc": GRAPHICS + BLANK + circle((130, 83), 80, 2, aspect=0.5) + fill((130, 80), 1, 2)
    + circle((130, 83), 80, 2, aspect=0.4) + fill((130, 80), 3, 2),
    "demo_ground": GRAPHICS + BLANK + line((0, 190), (320, 190), 1) + fill((22, 192), 1, 1)
    + line((0, 190), (27, 158), 1) + line((56, 191), (35, 151), 1) + fill((15, 182), 1, 1),
    "demo_stand": GRAPHICS + STILL + line((124, 120), (138, 126), 2, kind=FILLED_BOX) + fill((192, 54), 3, 2),
    "demo_arcs": GRAPHICS + BLANK + circle((100, 17), 4, 3, 2.7, 4.7) + circle((114, 13), 8, 3, 4.6, 0.0)
    + circle((94, 13), 4, None, 3.0, 3.7, 2.7) + fill((100, 10), 3, 3),
    "clipped_lines": GRAPHICS + BLANK + line((-50, -50), (400, 300)) + line((-5, 250), (50, 150), 2)
    + line((100, 300), (100, 100), -1) + line((330, 10), (400, 20)) + line(None, (10, -5, True), 6),
    "styles_and_boxes": GRAPHICS + noise(7) + line((0, 0), (15, 0), 1, 0xFF00) + line((10, 15), (10, 0), 2, 0xFF00)
    + line((10, 10), (20, 15), 3, kind=BOX) + line((300, 190), (330, 210), 1, kind=FILLED_BOX)
    + line((-10, 50), (5, 60), 2, 0x8001, FILLED_BOX),
    "coordinate_edges": GRAPHICS + BLANK + line((32767.4, -32768.5), (2.5, -1.5)) + line((32767.5, 0), (0, 0))
    + line(("nan", 0), (0, 0)) + line((0, 0), ("inf", 0)) + fill((-32768.49, 100), 1, 2),
    "ellipse_edges": GRAPHICS + BLANK + circle((160, 100), 6553, 1, aspect=0.001) + circle((160, 100), -5)
    + circle((400, 100), 100, 2, aspect=1.0) + circle((100, 100), 10, 1, 0.0, 6.2832, 1.0)
    + circle((100, 100), 10, 3, -math.pi / 2, -math.pi, 1.0) + circle((100, 100), 0, 2, aspect=1.0)
    + circle((160, 100), 100, 1, aspect="nan") + circle((160, 100), 32767, 1, -1.0, 2.0, 1.0),
    "angle_edges": GRAPHICS + BLANK + circle((160, 100), 20, 1, "nan", 1.0) + circle((160, 100), 20, 2, "-inf", "inf")
    + circle((160, 100), 20, 3, 1.0e30, -1.0e30),
    "fill_edges": GRAPHICS + boxes((0, 0, 319, 0, 2), (0, 2, 319, 2, 2), (1, 0, 1, 199, 2)) + fill((0, 100), 1, 2)
    + fill((400, 100), 1, 2) + fill((0, 0), 3, 2) + fill((100, 1), 1) + fill((160, 100), 0, 0),
    "text_mode": TEXT + line((0, 0), (10, 10)) + circle((10, 10), 5) + fill((1, 1), 1, 2),
}


# draw_string_fuzz: pen, DrawState, then the string.
def draw_string(text, picture=BLANK, pen=(160, 100), colour=3, scale=4, angle=0, mode=GRAPHICS):
    body = mode + (picture if mode == GRAPHICS else b"")
    return body + i16(pen[0]) + i16(pen[1]) + u8(colour) + u8(scale - 1) + i16(angle) + text


TYPE_OF_VARIABLE = [1, 1, 1, 2, 4, 4, 8, 3, 3, 3]


def ref(index):
    return u8(TYPE_OF_VARIABLE[index]) + u32(index)


DRAW_STRING = {
    "demo_frame": draw_string(b"c2br74bu10nu66br1nu66nl34u66l34run", pen=(138, 126), colour=3),
    "demo_frame_painted": draw_string(b"c2br74bu10nu66br1nu66nl34u66l34run bm192,54 p3,2", pen=(138, 126)),
    "blanks_and_separators": draw_string(b" ,;\t\n, ;"),
    "prefixes": draw_string(b"BC2U10 NR5 BNU3 B, ;N L4 N"),
    "scale_and_steps": draw_string(b"U0 S1R3 S8R3 S2L5 S255U32767 S4 E3F3G3H3 U-5 R+7 u"),
    "angles": draw_string(b"A1R10U10 TA45R20 TA-359D9 TA360R1 TA-360L1 A0", angle=90),
    "angle_errors": draw_string(b"R1TA361"),
    "colours": draw_string(b"C7R5C4D5C65535L5"),
    "moves": draw_string(b"M100,100 M+10,-5 BM-3,+4 M 32767 , -32768 M0,0"),
    "move_errors": draw_string(b"M10 20"),
    "paint": draw_string(b"BM50,50 P1,2 P3,3", picture=boxes((40, 40, 60, 40, 2), (40, 60, 60, 60, 2),
                                                               (40, 40, 40, 60, 2), (60, 40, 60, 60, 2))),
    "paint_off_screen": draw_string(b"BM400,400 P1,2"),
    "references": draw_string(b"BR=" + ref(0) + b"BU=" + ref(3) + b"BR=" + ref(4) + b"X" + ref(7) + b"C=" + ref(3)),
    "reference_errors": draw_string(b"R=" + ref(2)),
    "reference_nan": draw_string(b"R=" + ref(5)),
    "self_reference": draw_string(b"U1X" + ref(9)),
    "nesting_limit": draw_string(b"X" + ref(8)),
    "truncated_reference": draw_string(b"X\x03\x09\x00"),
    "bad_letter": draw_string(b"R5Z"),
    "pen_at_edges": draw_string(b"R10D10", pen=(32767, -32768), scale=255, angle=-359),
    "text_mode": draw_string(b"U10", mode=TEXT),
}


# image_block_fuzz: the store, then gets and puts.
ZEROS = u8(0)


def store_noise(seed, width=None, height=None):
    if width is None:
        return u8(1) + u32(seed)
    return u8(2) + u32(seed) + u16(width) + u16(height)


def get(x1, y1, x2, y2):
    return u8(0) + real(x1) + real(y1) + real(x2) + real(y2)


def put(x, y, action):
    return u8(1) + real(x) + real(y) + u8(action)


XOR, OR, AND, REPLACE, REPLACE_INVERTED = range(5)

IMAGE_BLOCK = {
    "demo_blocks": GRAPHICS + STILL + ZEROS + get(1, 1, 45, 30) + put(80, 1, REPLACE) + get(0, 191, 56, 150)
    + put(7, 150, REPLACE) + get(80, 1, 130, 22) + put(101, 21, REPLACE),
    "demo_blank_or": GRAPHICS + STILL + ZEROS + get(1, 1, 45, 30) + put(5, 1, OR) + put(275, 1, OR) + put(276, 1, OR),
    "hill_at_the_edge": GRAPHICS + STILL + ZEROS + get(0, 191, 56, 150) + put(263, 150, REPLACE) + put(264, 150, REPLACE),
    "store_limits": GRAPHICS + noise(3) + ZEROS + get(0, 0, 319, 99) + put(0, 100, XOR) + get(0, 0, 319, 100)
    + get(5, 5, 5, 5) + put(319, 199, REPLACE_INVERTED),
    "unaligned_actions": GRAPHICS + noise(11) + ZEROS + get(3, 7, 13, 9) + put(1, 50, XOR) + put(2, 60, OR)
    + put(3, 70, AND) + put(5, 80, REPLACE) + put(6, 90, REPLACE_INVERTED) + put(7, 100, 5) + put(9, 110, 255),
    "corners_off_the_screen": GRAPHICS + BLANK + ZEROS + get(320, 0, 0, 0) + get(0, 200, 0, 0) + get(-1, 0, 0, 0)
    + put(-1, 0, OR) + put(0, 200, OR),
    "coordinate_edges": GRAPHICS + BLANK + ZEROS + get("nan", 0, 0, 0) + get(0, 0, 32767.5, 0) + put(0, "-inf", OR)
    + get(0.5, 1.5, 2.5, -0.5),
    "stored_headers": GRAPHICS + noise(5) + store_noise(9, 57, 42) + put(10, 10, REPLACE) + put(0, 0, OR),
    "empty_and_huge_headers": GRAPHICS + BLANK + store_noise(1, 0, 5) + put(0, 0, OR),
    "claimed_rows_past_the_store": GRAPHICS + BLANK + store_noise(2, 320, 200) + put(0, 0, REPLACE),
    "text_mode": TEXT + ZEROS + get(0, 0, 10, 10) + put(0, 0, OR),
}


# line_editor_fuzz: the screen, the cursor, the prompt, then the keys.
def editor(keys, screen=0, question_mark=True, stay=True, colour=0, row=9, column=3, prompt=26):
    choice = screen | (4 if question_mark else 0) | (8 if stay else 0) | (colour << 4)
    return u8(choice) + u8(row) + u8(column) + u8(prompt) + keys


LEFT = b"\xff\x01"
F1 = b"\xff\x0b"
HOME = b"\xff\x05"
TEXT80, TEXT40, GRAPHICS_SCREEN = 0, 1, 2

LINE_EDITOR = {
    "demo_answers": editor(b"Hello\rN\r"),
    "empty_answer": editor(b"\r"),
    "graphics_prompt": editor(b"\rn\r", screen=GRAPHICS_SCREEN),
    "too_long": editor(b"x" * 300 + b"\r"),
    "erasing": editor(b"abc\x08\x08d" + LEFT + b"e\x1bfg\x1b\x1b\r"),
    "wrap_and_back": editor(b"y" * 20 + b"\x08" * 21 + b"z\r", screen=TEXT40, column=30, prompt=0),
    "scroll_at_the_bottom": editor(b"w" * 255 + b"\x08" * 100 + b"\r", screen=GRAPHICS_SCREEN, row=24, column=39, colour=1),
    "ignored_keys": editor(b"\x00\x01\x09\x0a\x7f\x80\xa0\xfe" + F1 + HOME + b"q\r"),
    "items": editor(b"  abc  ,x\r,x\r\"a,b\" , c\r\"open\r  \t\r"),
    "keyboard_closes": editor(b"unfinished", stay=False, question_mark=False),
    "bottom_right": editor(b"ab\r", screen=GRAPHICS_SCREEN, row=24, column=39, prompt=0, stay=False),
}


# key_decoder_fuzz: the size of the pieces, when the wait runs out, then the bytes.
def stream(data, piece=1, expire_after=0):
    return u8(piece - 1) + u8(expire_after) + data


KEY_DECODER = {
    "typed_line": stream(b"Hello, N\r\n", piece=3),
    "cursor_keys": stream(b"\x1b[D\x1b[1D\x1b[1;5D\x1bOD\x1b[A\x1bOB", piece=2),
    "function_keys": stream(b"\x1b[11~\x1b[24~\x1b[3~\x1b[[A\x1b[[E\x1bOP\x1b[99~", piece=5),
    "keypad": stream(b"\x1bOM\x1bOj\x1bOy\x1bOX", piece=1),
    "cyrillic": stream("Привет, МИР ░▒▓".encode("utf-8"), piece=4),
    "broken_utf8": stream(b"\xd0a\xe2\x96\xf4\x80\x80\x80\xff\xc0\x80", piece=2, expire_after=3),
    "lone_escapes": stream(b"\x1b", expire_after=1),
    "escape_before_controls": stream(b"\x1b\x1b\x1b\r\x1b\x03", piece=1, expire_after=2),
    "alt_keys": stream("\x1bx\x1bЖ\x1b[".encode("utf-8"), piece=1, expire_after=4),
    "deletes_and_returns": stream(b"ab\x7f\x7f\r\n\n\r\r\n", piece=16),
    "long_sequence": stream(b"\x1b[" + b"1;" * 40 + b"D", piece=7),
    "cut_sequence": stream(b"\x1b[12", piece=2, expire_after=1),
    "terminal_replies": stream(b"a\x1b_Gi=31;OK\x1b\\\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[4;480;640t"
                               b"\x1b[?63;1;2;4;6c\x1b_Gi=31;ENOENT:x\x07b", piece=3),
    "cut_reply": stream(b"\x1b_Gi=31;O", piece=2, expire_after=2),
}


# terminal_renderer_fuzz: the renderer (0 half blocks, 1 kitty, 2 sixel), the
# colour depth (0 24-bit, 1 256, 2 the 16), text colours, columns - 1, rows -
# 1, a cell's pixels (width - 1, height - 1), then steps: below 64 a frame
# (drawn unless a multiple of 4), 64..71 a new size (columns - 1, rows - 1),
# else a change of the screen: its byte mod 8 says which (0 the mode, 1 a line,
# 2 a box, 3 a glyph or a text cell, 4 the colours, 5 the text colour, 6 the
# cursor).
def renderer_run(kind, depth, colours, columns, rows, cell, steps):
    return bytes([kind, depth, colours, columns - 1, rows - 1, cell[0] - 1, cell[1] - 1]) + b"".join(steps)


GRAPHICS = bytes([72, 0])  # the graphics screen
TEXT = bytes([72, 1])  # the text screen in colour
FRAME = bytes([1])
SKIPPED = bytes([4])


def line(x, y, length, colour):
    return bytes([73]) + x.to_bytes(2, "little") + bytes([y, length, colour])


def box(x, y, width, height, colour):
    return bytes([74]) + x.to_bytes(2, "little") + bytes([y, width, height, colour])


def glyphs(row, column, text):
    return b"".join(bytes([75, row - 1, column - 1, ord(c)]) for c in text)


def resize(columns, rows):
    return bytes([64, columns - 1, rows - 1])


PICTURE = [GRAPHICS, FRAME, box(10, 20, 200, 40, 1), FRAME, line(0, 150, 255, 2), SKIPPED, glyphs(10, 4, "No?"),
           FRAME, bytes([76, 3, 1]), FRAME]

TERMINAL_RENDERER = {
    "half_blocks_80x24": renderer_run(0, 0, 1, 80, 24, (8, 16), PICTURE + [line(30, 30, 40, 3), FRAME]),
    "half_blocks_full_size": renderer_run(0, 1, 1, 80, 40, (1, 1), PICTURE + [resize(79, 39), FRAME]),
    "sixteen_colours_text": renderer_run(0, 2, 1, 80, 25, (8, 16), [TEXT, bytes([75, 2, 0, ord("H"), 4, 0x1E]),
                                                                      bytes([75, 2, 0, ord("i"), 5, 0x4F]), FRAME,
                                                                      bytes([78, 5, 9, 1]), FRAME]),
    "no_colour_text": renderer_run(0, 0, 0, 40, 25, (8, 16), [TEXT, bytes([75, 2, 3, 65, 4, 0x1E]), FRAME]),
    "too_small": renderer_run(0, 0, 1, 30, 8, (8, 16), PICTURE + [resize(50, 20), FRAME]),
    "kitty": renderer_run(1, 0, 1, 80, 30, (4, 8), PICTURE + [resize(80, 40), line(5, 5, 100, 1), FRAME]),
    "kitty_blocks_when_small": renderer_run(1, 0, 1, 80, 30, (1, 2), PICTURE),
    "sixel": renderer_run(2, 0, 1, 80, 40, (4, 8), PICTURE + [line(100, 100, 60, 3), FRAME]),
    "sixel_odd_cells": renderer_run(2, 0, 1, 64, 36, (5, 7), PICTURE + [resize(70, 40), FRAME]),
}


def arguments(*words):
    return b"".join(word.encode("utf-8") + b"\0" for word in words)


OPTIONS = {
    "documented_still": arguments("--display=headless", "--keys=\\r", "--shot=1:still.png"),
    "documented_cycle": arguments("--display", "headless", "--keys", "\\r", "--record", "cycle.gif"),
    "everything": arguments("--speed=0.5", "--keys=a\\x41\\{f12}\\e", "--shot=end:a.TXT", "--shot=3:b.png",
                            "--record-scale=8", "--aspect=square", "--scale=12", "--display=auto"),
    "edges_of_the_speed": arguments("--speed=0.01") + arguments("--speed=1000"),
    "repeated": arguments("--speed=2", "--speed=3"),
    "missing_value": arguments("--keys"),
    "bad_escape": arguments("--keys=\\x4"),
    "help": arguments("-h"),
    "bytes_in_keys": b"--keys=\xd0\x9a\x7f\x01\0",
}


def picture(width, height, palette, indices):
    return u8(width - 1) + u8(height - 1) + u8(len(palette) - 1) + b"".join(bytes(c) for c in palette) + bytes(indices)


PNG_FILE = {
    "four_colours": picture(8, 2, [(0, 0, 0), (0, 0xAA, 0), (0xAA, 0, 0), (0xAA, 0x55, 0)], [i % 4 for i in range(16)]),
    "sixteen_colours": picture(16, 3, [(i * 16, 255 - i * 16, i) for i in range(16)], [i % 16 for i in range(48)]),
    "one_colour": picture(1, 1, [(1, 2, 3)], [0]),
    "many_colours": picture(64, 4, [(i, i, 255 - i) for i in range(256)], [i % 256 for i in range(256)]),
    "odd_width": picture(3, 5, [(9, 9, 9), (200, 100, 50), (0, 0, 255)], [0, 1, 2, 2, 1] * 3),
}


def moment(what, x0, y0, x1, y1, colour, after_ms):
    return bytes([what, x0, y0, x1, y1, colour]) + u8(after_ms)


GIF_RECORD = {
    "boxes": b"".join(moment(0, 10 * i, 5 * i, 10 * i + 30, 5 * i + 20, i % 4, 17) for i in range(8)) + u8(40),
    "prompt_held": moment(4, 0, 0, 255, 199, 3, 0) + moment(0, 5, 5, 9, 9, 1, 3) + u8(0),
    "colours": moment(1, 0, 0, 0, 0, 1, 100) + moment(0, 0, 0, 255, 199, 2, 1) + moment(1, 0, 0, 0, 0, 2, 250) + u8(255),
    "quick_screens": b"".join(moment(0, i, i, i, i, (i % 3) + 1, 5) for i in range(8)) + u8(1),
    "nothing_changes": b"".join(moment(2, 0, 0, 0, 0, 0, 50) for i in range(8)) + u8(9),
}


# terminal_answers_fuzz: the setting (0 auto, 1 kitty, 2 sixel, 3 blocks),
# flags (1 a multiplexer, then the colour depth times 2), columns - 1, rows
# - 1 and the pixels as the size says them (0: none), the size of the pieces
# - 1, the number of replies; each reply its kind, its flags (1 cut, 2 late,
# 4 ended by BEL) and what it reads; then the frames' changes.
def answers_run(setting, flags, columns, rows, width, height, piece, replies, frames=b""):
    return (u8(setting) + u8(flags) + u16(columns - 1) + u16(rows - 1) + u16(width) + u16(height) + u8(piece - 1)
            + u8(len(replies)) + b"".join(replies) + frames)


def small_number(value):
    return u8(0) + u8(value)


def u16_number(value):
    return u8(1) + u16(value)


def u32_number(value):
    return u8(2) + u32(value)


def attributes(numbers, reply_flags=0):
    return u8(0) + u8(reply_flags) + u8(len(numbers)) + b"".join(small_number(n) for n in numbers)


def graphics_attributes(numbers, reply_flags=0):
    return u8(1) + u8(reply_flags) + u8(len(numbers) - 2) + b"".join(numbers)


def pixel_answer(height, width, number=u16_number):
    return u8(2) + u8(0) + number(height) + number(width)


def kitty_ok(reply_flags=0):
    return u8(3) + u8(reply_flags) + u8(1)


def text_string(kind, text, reply_flags=0):
    """OSC (4), DCS (5), SOS (6), PM (7)."""
    number = small_number(11) if kind == 4 else b""
    return u8(kind) + u8(reply_flags) + number + u8(len(text)) + text


def long_string(length_quarter, introducer, filler, reply_flags=0, cut_at=0):
    cut = u16(cut_at) if reply_flags & 1 else b""
    return u8(10) + u8(reply_flags) + u16(length_quarter) + u8(introducer) + u8(filler) + cut


def long_attributes(length_quarter, digit, attributes_final, reply_flags=0):
    return u8(11) + u8(reply_flags) + u16(length_quarter) + u8(digit) + flag(attributes_final)


ANSWER_FRAMES = u16(10) + u8(40) + u8(100) + u8(30) + u16(200) + u8(90) + u8(20) + u16(100) + u8(150) + u8(60) + u8(20)

TERMINAL_ANSWERS = {
    "kitty_answers_with_pixels": answers_run(0, 0, 80, 25, 0, 0, 64,
        [kitty_ok(), pixel_answer(500, 800), attributes([62, 4])], ANSWER_FRAMES),
    "sixel_attributes_of_39_bytes": answers_run(0, 2, 80, 25, 65535, 65535, 7,
        [graphics_attributes([small_number(1), small_number(0), small_number(16)]),
         graphics_attributes([small_number(2), small_number(0), u16_number(1000), u16_number(1000)]),
         attributes([61, 4, 6, 7, 14, 21, 22, 23, 24, 28, 32, 42, 52])], ANSWER_FRAMES),
    "a_million_pixels_in_pieces_of_one": answers_run(2, 4, 100, 40, 0, 0, 1,
        [pixel_answer(1000000, 1000000, u32_number), attributes([62, 4])], ANSWER_FRAMES),
    "long_osc_cut_then_late_attributes": answers_run(0, 0, 120, 50, 1200, 1000, 64,
        [long_string(2500, 0, ord("z"), reply_flags=1, cut_at=1234),
         text_string(4, b"rgb:1e1e/1e1e/1e1e", reply_flags=4), attributes([62, 4], reply_flags=2)], ANSWER_FRAMES),
    "huge_attributes_then_kitty_late": answers_run(1, 0, 80, 24, 0, 0, 33,
        [long_attributes(3000, 1, True), kitty_ok(reply_flags=6), attributes([62])], ANSWER_FRAMES),
    "strings_in_a_multiplexer": answers_run(0, 1, 200, 60, 1600, 960, 5,
        [text_string(5, b"1$r0m"), text_string(6, b"hello", reply_flags=4), text_string(7, b"abc", reply_flags=1),
         attributes([1, 2])], ANSWER_FRAMES),
}


def write(target, seeds):
    folder = os.path.join(ROOT, "fuzz", "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    write("drawing_fuzz", DRAWING)
    write("draw_string_fuzz", DRAW_STRING)
    write("image_block_fuzz", IMAGE_BLOCK)
    write("line_editor_fuzz", LINE_EDITOR)
    write("key_decoder_fuzz", KEY_DECODER)
    write("options_fuzz", OPTIONS)
    write("png_file_fuzz", PNG_FILE)
    write("gif_record_fuzz", GIF_RECORD)
    write("terminal_renderer_fuzz", TERMINAL_RENDERER)
    write("terminal_answers_fuzz", TERMINAL_ANSWERS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
