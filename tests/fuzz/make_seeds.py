#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/).

Each seed is a small program in the target's input format (see the comment at
the top of each fuzz_*.cpp): the game's own calls, the edges the rules talk
about, and one call per kind of error. Run it again after changing a format:

    python3 tests/fuzz/make_seeds.py
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def sjis(text):
    return text.encode("cp932")


# --- argument encodings shared by the targets (fuzz_support.h) -------------

def u8(v):
    return bytes([v & 0xFF])


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def i16(v):
    return struct.pack("<h", v)


def i32(v):
    return struct.pack("<i", v)


def int_arg(v):
    """Reader::Int: -16..15 in the tag byte, else 16 or 32 bits after it."""
    if -16 <= v <= 15:
        return u8((v << 3) & 0xF8)
    if -32768 <= v <= 32767:
        return u8(6) + i16(v)
    return u8(7) + i32(v)


EDGES = [0.0, -0.0, 0.5, -0.5, 1.0, 0.25, 0.75, 1.5, 2.5, 639.5, 431.5, 840.0,
         2147483520.0, 2147483648.0, -2147483648.0, -2147483904.0, 1e10, -1e10, 1e30,
         "max", "lowest", "min", "denorm", "eps", "inf", "-inf", "nan", "-nan",
         1.0000001, 0.99999994, 3.9999998, 4.0]


def edge(name):
    """Reader::F32 with tag 3: one of the edge values, by value or name."""
    return u8(3 | (EDGES.index(name) << 2))


def f32(v):
    """Reader::F32: whole pixels, quarter pixels, or the raw bits."""
    if float(v).is_integer() and -32768 <= v <= 32767:
        return u8(0) + i16(int(v))
    if float(v * 4).is_integer() and -32768 <= v * 4 <= 32767:
        return u8(1) + i16(int(v * 4))
    return u8(2) + struct.pack("<f", v)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- fuzz_print ---------------------------------------------------------------

def begin(window=0):
    return u8(0) + u8(0 if window == 0 else 0xEF + window)


def item(text, separator):
    assert len(text) < 255
    return u8(1) + u8(len(text)) + text + u8(separator)


def long_item(text, separator):
    return u8(1) + u8(0xFF) + u16(len(text)) + text + u8(separator)


def biased(v, count):
    """Biased in fuzz_print.cpp: a good value in the byte, any other after 0xE0."""
    return u8(v) if 0 <= v < count else u8(0xE0) + int_arg(v)


def spacing(n, printed=True, separator=2):
    return u8(2) + biased(n, 40) + u8((1 if printed else 0) | (separator << 1))


def end():
    return u8(3)


def locate(column, row, switch=0, which=3):
    return u8(4) + u8(0) + biased(column, 80) + biased(row, 24) + biased(switch, 2) + u8(which)


def colour(fg, which=1):
    return u8(5) + u8(0) + biased(fg, 16) + biased(0, 16) + biased(0, 16) + u8(0) + u8(which)


def clear(mode=0):
    return u8(6) + u8(0) + biased(mode, 6)


def repaint(minimise=False):
    return u8(7) + u8(1 if minimise else 0)


def print_seeds():
    t = "fuzz_print"
    # The title screen's kind of statement: colour, cursor, full-width text, a line end.
    write(t, "title_lines", begin() + colour(6) + locate(10, 5) + item(sjis("ＵＦＯ"), 2)
          + item(sjis("　３"), 0) + end() + colour(2) + locate(24, 12)
          + item(sjis("ブラインドタッチ練習ソフト"), 0) + repaint())
    # A double-byte character that would start at column 79, and a lead byte
    # left pending at column 79 whose trail byte comes with the next item.
    write(t, "column79", locate(79, 0) + item(sjis("あいう"), 0) + locate(78, 2) + item(b"A\x82", 2)
          + item(b"\xa0B", 0) + locate(40, 3) + item(b"\x88", 2) + locate(40, 3) + item(b"\x9f", 0))
    # Long output with CR and LF inside, down past row 23 so the rows scroll.
    mixed = (sjis("タイプセイバー") + b"\r" + b"x" * 30 + b"\n" + sjis("ゲームオーバー") * 5
             + b"\x81" + b"\r\n" + bytes(range(0x20, 0x7F)) + sjis("漢字") * 20)
    write(t, "scroll_crlf", locate(0, 21) + long_item(mixed, 0) + item(b"\x82", 0) + item(b"\x60", 1))
    # Spacing items, the 14-column zones, and the placement rule's line end.
    write(t, "spacing_zones", begin() + spacing(30) + item(b"abc", 1) + item(b"de", 1) + spacing(16)
          + item(b"x" * 70, 2) + item(b"y" * 20, 2) + spacing(8, printed=False) + item(b"z" * 79, 0) + end()
          + repaint(True) + item(sjis("最小化"), 0) + repaint(False) + clear())
    # Every byte value in one item.
    write(t, "all_bytes", long_item(bytes(range(256)), 0))
    # Out of range: a row past the grid ends the program with error 5.
    write(t, "error_row24", item(b"before", 0) + locate(0, 24))


# --- fuzz_graphics --------------------------------------------------------------

def draw_line(x1, y1, x2, y2, colour_number, mode=0):
    return (u8(0) + f32(x1) + f32(y1) + f32(x2) + f32(y2) + u8(0 if mode == 0 else 0xC0)
            + u8(colour_number) + u8(0))


def draw_circle(cx, cy, radius, colour_number, aspect=1.0, start=0, end=0, filled=True):
    turns = [0.0, 0.25, 0.5, 0.75, 1.0]
    cx = f32(cx) if not isinstance(cx, bytes) else cx
    radius = f32(radius) if not isinstance(radius, bytes) else radius
    a = u8(0) if aspect == 1.0 else u8(0x80) + f32(aspect)
    return (u8(1) + cx + f32(cy) + radius + u8(colour_number) + a + u8(turns.index(start))
            + u8(turns.index(end)) + u8(1 if filled else 0))


def coord(v):
    return u8(0) + u16(v + 40)


def opposite(height):
    return u8(1 if height == 32 else 0)


def get_block(x, y, height, array):
    return u8(2) + coord(x) + coord(y) + opposite(32) + opposite(height) + u8(array)


def put_block(x, y, height, array):
    return u8(3) + coord(x) + coord(y) + opposite(32) + opposite(height) + u8(array) + u8(0)


def symbol_text(x, y, text, mag, colour_number):
    magnification = u8(mag - 1) if 1 <= mag <= 4 else u8(0xC0) + i16(mag)
    return u8(4) + f32(x) + f32(y) + u8(len(text)) + text + magnification + u8(0) + u8(colour_number) + u8(0)


def dimension(array):
    return u8(5) + u8(array) + u8(0)


def graphics_seeds():
    t = "fuzz_graphics"
    # The picture set's way: draw a UFO, capture it, draw it back elsewhere.
    write(t, "pictures", dimension(0) + dimension(1) + draw_circle(66, 20, 16, 11, aspect=0.6)
          + draw_line(50, 20, 82, 36, 5) + draw_circle(66, 24, 8, 13, aspect=1.4, start=0.5, end=0)
          + get_block(50, 4, 32, 0) + put_block(200, 200, 32, 0) + draw_line(0, 0, 640, 480, 0, mode=-1)
          + put_block(620, 420, 32, 0) + get_block(100, 100, 48, 1) + put_block(100, 100, 48, 1))
    # The ground, explosion rings and the quarter pies.
    write(t, "ground_rings", draw_circle(320, 1240, 840, 8, start=0.5, end=1.0)
          + draw_circle(100, 100, 30, 15, filled=False) + draw_circle(200, 200, 16, 5, aspect=1.5, start=0, end=0.25)
          + draw_circle(300, 200, 1, 13) + draw_circle(400.5, 200.5, 10.5, 9, start=0.25, end=0.5))
    # The large texts of the title and game-over screens.
    write(t, "symbol_text", symbol_text(124, 40, sjis("★　　　　　　　　   　　★"), 2, 5)
          + symbol_text(180, 40, sjis("タ イ プ セ イ バ ー"), 2, 13) + symbol_text(140, 160, sjis("ゲームオーバー"), 3, 13)
          + symbol_text(600, 400, b"AB\x82", 3, 5))
    # A circle far larger than the window must stay cheap.
    write(t, "huge_circle", draw_circle(u8(2) + struct.pack("<f", 320.0), 200, u8(2) + struct.pack("<f", 1e9), 14,
                                        start=0.25, end=0.75) + draw_circle(320, 200, 1000000, 3, filled=False))
    # Text magnified far beyond the window: it must cost what is visible, not
    # what the whole glyph would be.
    write(t, "huge_magnification", symbol_text(8, 8, sjis("ア"), 512, 13))
    # Refused: a radius too large for a pixel number (error 6).
    write(t, "error_overflow", draw_line(10, 10, 20, 20, 7) + u8(1) + f32(0) + f32(0) + edge("max") + u8(4)
          + u8(0) + u8(0) + u8(0) + u8(1))
    # Refused: a block whose left edge is -1 (error 5).
    write(t, "error_left", dimension(2) + get_block(-1, 0, 32, 2))


# --- fuzz_text ------------------------------------------------------------------

def text_seeds():
    t = "fuzz_text"
    write(t, "all_bytes", u8(0) + bytes(range(256)))
    write(t, "kana_marks", u8(0) + b"\xb6\xde\xb7\xde\xca\xdf\xce\xdf\xde\xdf\xc2\xde\xde"
          + b"AZaz09 -.+!\\~\"'" + sjis("全角") + b"\x81")
    floats = [0.0, -0.0, 1.0, -3.0, 12.0, 100.0, 99999.0, 100000.0, 123456.0, 1234567.0, 0.5, 1e-5,
              3.1415927, -2.5e-38, 3.4028235e38, 1.4e-45]
    raw = b"".join(struct.pack("<f", v) for v in floats)
    raw += struct.pack("<I", 0x7FC00000) + struct.pack("<I", 0xFFC00000)  # NaN, -NaN
    raw += struct.pack("<I", 0x7F800000) + struct.pack("<I", 0xFF800000)  # inf, -inf
    write(t, "numbers", u8(1) + raw)
    write(t, "number_edges", u8(2) + edge("max") + edge("denorm") + edge(2147483520.0) + edge("nan")
          + f32(99999) + f32(1) + f32(0.25) + edge("inf"))
    write(t, "conversions", u8(3) + b"\x10" + "タイプセイバーＶｅｒ2002.1.5　by ミナモ舎".encode("utf-8")
          + b"\xff\xfe\xc3\x28\xe2\x82" + sjis("任意のキーを押してください"))


def main():
    corpus = os.path.join(HERE, "corpus")
    if os.path.isdir(corpus):
        shutil.rmtree(corpus)
    print_seeds()
    graphics_seeds()
    text_seeds()


if __name__ == "__main__":
    main()
