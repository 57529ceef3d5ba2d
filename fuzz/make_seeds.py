#!/usr/bin/env python3
"""Writes the hand-made seed files of the fuzz corpora (fuzz/corpus/<target>/).

Run from the repository root: python3 fuzz/make_seeds.py. Texts are GBK with
CR LF line ends, as the program stores them. The .xls workbooks and Paradox
tables were written once with the BIFF8 writer of the dialog tests and with
pxlib; the JPEG seeds with ImageMagick (see jpeg_seeds below).
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def g(text):
    return text.encode("gbk")


def lines(*pairs):
    out = b""
    for p in pairs:
        out += (p if isinstance(p, bytes) else g(p)) + b"\r\n"
    return out


def copy(target, source):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(ROOT, source), folder)


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- pictures

def bmp(width, height, bits, pixels, palette=b"", compression=0, top_down=False, masks=b""):
    """A BMP file: 40-byte info header (plus bit masks), palette, pixel bytes."""
    header_size = 40
    offset = 14 + header_size + len(masks) + len(palette)
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1, bits,
                       compression, len(pixels), 2835, 2835, len(palette) // 4, 0)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return file_header + info + masks + palette + pixels


def rows(width, height, bytes_per_row_fn):
    out = b""
    for y in range(height):
        row = bytes_per_row_fn(y)
        out += row + b"\0" * ((4 - len(row) % 4) % 4)
    return out


def bmp_seeds():
    gray4 = b"".join(struct.pack("<BBBB", v, v, v, 0) for v in (0, 85, 170, 255))
    pal256 = b"".join(struct.pack("<BBBB", i, 255 - i, i // 2, 0) for i in range(256))
    pal2 = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    pal16 = b"".join(struct.pack("<BBBB", i * 16, i * 8, 255 - i * 16, 0) for i in range(16))
    seeds = {
        "rgb24_3x2.bmp": bmp(3, 2, 24, rows(3, 2, lambda y: bytes([10 * y, 20, 30] * 3))),
        "rgb24_topdown.bmp": bmp(2, 2, 24, rows(2, 2, lambda y: bytes([255, 0, 0, 0, 255, 0])), top_down=True),
        "pal8_4x3.bmp": bmp(4, 3, 8, rows(4, 3, lambda y: bytes([y, y + 1, 200, 255])), pal256),
        "pal4_5x2.bmp": bmp(5, 2, 4, rows(5, 2, lambda y: bytes([0x12, 0x34, 0x50])), pal16),
        "mono_9x2.bmp": bmp(9, 2, 1, rows(9, 2, lambda y: bytes([0xA5, 0x80])), pal2),
        "gray2bit_4x1.bmp": bmp(4, 1, 8, rows(4, 1, lambda y: bytes([0, 1, 2, 3])), gray4),
        "rgb16_2x2.bmp": bmp(2, 2, 16, rows(2, 2, lambda y: struct.pack("<HH", 0x7C00, 0x03E0))),
        "rgb32_2x2.bmp": bmp(2, 2, 32, rows(2, 2, lambda y: bytes([1, 2, 3, 0, 4, 5, 6, 0]))),
        "bitfields32.bmp": bmp(1, 1, 32, bytes([1, 2, 3, 0]), compression=3,
                               masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
        # Run-length encoded: two runs, an absolute run, end of line, end of picture.
        "rle8_6x2.bmp": bmp(6, 2, 8, bytes([3, 1, 3, 2, 0, 0, 0, 3, 5, 6, 7, 0, 0, 1]), pal256, compression=1),
        "rle4_6x1.bmp": bmp(6, 1, 4, bytes([6, 0x12, 0, 1]), pal16, compression=2),
    }
    for name, data in seeds.items():
        put("fuzz_bmp", name, data)
    return seeds


def jpeg_seeds():
    """Small JPEGs made by ImageMagick: grey, colour, progressive, CMYK."""
    if shutil.which("convert") is None:
        print("ImageMagick's convert is missing: JPEG seeds not made", file=sys.stderr)
        return
    folder = os.path.join(CORPUS, "fuzz_jpeg")
    os.makedirs(folder, exist_ok=True)
    jobs = {
        "gray_8x8.jpg": ["-size", "8x8", "gradient:black-white", "-colorspace", "Gray"],
        "rgb_16x8.jpg": ["-size", "16x8", "gradient:red-blue"],
        "progressive_8x8.jpg": ["-size", "8x8", "plasma:fractal", "-seed", "1", "-interlace", "JPEG"],
        "cmyk_8x8.jpg": ["-size", "8x8", "xc:orange", "-colorspace", "CMYK"],
        "subsampled_17x9.jpg": ["-size", "17x9", "gradient:yellow-green", "-sampling-factor", "2x2"],
    }
    for name, args in jobs.items():
        subprocess.run(["convert", *args, "-quality", "50", "-strip", os.path.join(folder, name)], check=True)


# ---------------------------------------------------------------- label files and clipboard

PAGE = lines("TagWidth=60", "TagHeight=40", "TagLeft=10", "TagTop=10", "TagRowHeight=2", "TagColWidth=3",
             "TagRows=2", "TagCols=2", "PrintOrient=0")


def unit(kind, left, top, right, bottom, *more):
    return lines("UnitName=" + kind, "Left=%d" % left, "Top=%d" % top, "Right=%d" % right,
                 "Bottom=%d" % bottom, "Align=0", *more, "UnitEnd=End")


CODE_TYPES = ["三九码", "九三码", "EAN-13码", "EAN-8码", "UPC-A码", "UPC-C码", "交叉二五码", "工业二五码", "库德巴码",
              "EAN-128码", "EAN-128码(纯数字)"]
CODE_TEXTS = ["ABC-123", "CODE93", "690123456789", "1234567", "01234567890", "0123456", "123456", "1234", "A123B",
              "EAN128", "0123456789"]


def barcode(code_type, text, top=60):
    return unit("条码", 20, top, 200, top + 40, "Caption=条码", "CodeType=" + code_type, "CodeString=" + text,
                "CodeXi=2", "CodeColor=0", "CodeFontName=宋体", "CodeFontSize=10", "CodeHeight=30")


def picture(bmp_bytes, left=10, top=10):
    return (lines("UnitName=位图", "Left=%d" % left, "Top=%d" % top, "Right=%d" % (left + 40),
                  "Bottom=%d" % (top + 30), "Align=0", "Caption=", "Stretch=True", "DATA=%d" % len(bmp_bytes))
            + bmp_bytes + lines("UnitEnd=End"))


def label_seeds(bmps):
    for name in ("membercard.tag", "businesscard.tag", "workcard.tag"):
        copy("fuzz_labelfile", "samples/" + name)
    text = unit("标签", 4, 4, 120, 30, "Caption=茶叶 No.1", "FontName=宋体", "FontSize=12", "FontColor=255",
                "FontStyles=fsBold,fsUnderline", "Field=品名", "Format=千分位[1,234.56]")
    vertical = unit("标签", 130, 4, 160, 100, "Caption=竖排文字", "OrientDown=True", "IndentW=2")
    shapes = b"".join(unit("形状", 10 * s, 100, 10 * s + 40, 140, "Caption=", "Shape=%d" % s, "LineColor=128",
                           "LineWidth=2", "LineStyle=psDot") for s in range(8))
    line = unit("直线", 0, 150, 200, 152, "Caption=", "LineWidth=1", "LineStyle=psDash")
    seeds = {
        "page_only.tag": PAGE,
        "text.tag": PAGE + text,
        "vertical_text.tag": PAGE + vertical,
        "shapes.tag": PAGE + shapes,
        "line.tag": PAGE + line,
        "picture.tag": PAGE + picture(bmps["rgb24_3x2.bmp"]),
        "picture_rle.tag": PAGE + picture(bmps["rle8_6x2.bmp"]),
        "negative_corner.tag": PAGE + unit("标签", -6, -3, 40, 20, "Caption=off the edge"),
        "series.tag": PAGE + unit("标签", 4, 4, 120, 30, "Caption=No.0001", "blSeries=True"),
        "end_early.tag": PAGE + lines("End=") + text,
        "landscape.tag": lines("TagWidth=80", "TagHeight=50", "PrintOrient=1") + text,
    }
    for i, (code_type, code) in enumerate(zip(CODE_TYPES, CODE_TEXTS)):
        seeds["barcode_%02d.tag" % i] = PAGE + barcode(code_type, code)
    for name, data in seeds.items():
        put("fuzz_labelfile", name, data)

    # The clipboard holds objects after "Clip=JovDesign", pictures as hexadecimal lines.
    clip = lines("Clip=JovDesign")
    hexbmp = bmps["pal8_4x3.bmp"].hex().upper().encode()
    put("fuzz_clipboard", "text.clip", clip + text)
    put("fuzz_clipboard", "mixed.clip", clip + text + shapes[:200] + line + barcode("三九码", "CLIP-1"))
    put("fuzz_clipboard", "barcode.clip", clip + barcode("EAN-13码", "690123456789"))
    put("fuzz_clipboard", "picture.clip",
        clip + lines("UnitName=位图", "Left=0", "Top=0", "Right=40", "Bottom=30", "Caption=", "DATA=%d" %
                     len(bmps["pal8_4x3.bmp"])) + b"\r\n".join(hexbmp[i:i + 64] for i in range(0, len(hexbmp), 64))
        + b"\r\n" + lines("UnitEnd=End"))
    put("fuzz_clipboard", "bitmap.bmp", bmps["rgb24_3x2.bmp"])
    put("fuzz_clipboard", "not_ours.txt", lines("Some other program's text"))


# ---------------------------------------------------------------- line formats

def text_seeds():
    put("fuzz_namevalue", "pairs.txt", lines("Name=Value", "Empty=", "GBK=茶叶", "Eq=a=b=c"))
    put("fuzz_namevalue", "odd_ends.txt", b"A=1\rB=2\nC=3\r\n=\r\n==x\r\nNUL=a\0b\r\nlast")
    put("fuzz_namevalue", "raw_after.txt", lines("DATA=4") + b"\x00\xff\r\n" + lines("After=1"))

    put("fuzz_uninstall", "Remova.ini",
        lines("Title=Quillo 条码标签", "File=/opt/quillo/Quillo", "File=/opt/quillo/Quillo.ini",
              "AllDir=/opt/quillo/data", "Dir=/opt/quillo", "Group=Quillo", "DeskTop=Quillo",
              "Reg=JovCODE", "END=", "File=/after/end"))
    put("fuzz_uninstall", "no_title.ini", lines("File=a", "Unknown=b", "title=lower case"))
    put("fuzz_uninstall", "empty_name.ini", lines("File=a", "=b", "File=c"))

    put("fuzz_settings", "Quillo.ini", lines("CurPath=/tmp", "CurMask=*.tag", "PrintDpi=300", "blListBox=False",
                                             "blNoPreviewBox=False"))
    put("fuzz_settings", "defaults.ini", lines("CurMask=*.*", "END=", "PrintDpi=600"))
    put("fuzz_settings", "bad_values.ini", lines("CurPath=/no/such/folder", "PrintDpi=-5", "PrintDpi=abc",
                                                 "CurMask=*.tag;*.txt"))

    put("fuzz_registry", "store.txt",
        b"QuilloRegistry 1\n" + b"S RootValue=1\n" + b"K Software\n" + b"K Software\\JovCODE\n" +
        b"S Path=/opt/quillo\n" + b"I Count=-25\n" + b"S =default value\n" + b"K Software\\JovCODE\\Alias\n" +
        g("S 数据=/data\n") + b"S Esc%3Dname=a%25b%0D%0Ac\n")
    put("fuzz_registry", "crlf.txt", b"QuilloRegistry 1\r\nK A\\B\\C\r\nI n=2147483647\r\nI m=-2147483648\r\n")
    put("fuzz_registry", "no_header.txt", b"K A\nS x=y\n")

    copy("fuzz_help", "samples/help.hlp")
    put("fuzz_help", "small.hlp",
        lines("TITLE=帮助", "ROOT=", "BOOK=第一章", "PAPER=打开", "SUBBOOK=细节", "SUBPAPER=打印", "ENDSUB=",
              "ENDBOOK=", "@@CONTENT@@=打开", "#[T1]标题#[/T]", "正文 #[CLRED]红色#[/CL] 与 ## 号", "@@ENDCONTENT@@",
              "@@CONTENT@@=打印", "一行" * 40, "@@ENDCONTENT@@", "@@ENDALL@@"))


# ---------------------------------------------------------------- archives

def pak_entry(name, data, size=None):
    raw = name.encode("gbk") + b"\0"
    return raw.ljust(120, b"\0") + struct.pack("<i", len(data) if size is None else size) + data


def pak_seeds():
    put("fuzz_pak", "two_files.pak", pak_entry("Quillo.ini", lines("CurMask=*.tag")) +
        pak_entry("帮助.hlp", lines("TITLE=x")) + pak_entry("", b"", 0))
    put("fuzz_pak", "backslash.pak", pak_entry("data\\members.dbf", b"x" * 10))
    put("fuzz_pak", "escape.pak", pak_entry("../outside", b"no") + pak_entry("/abs", b"no") +
        pak_entry("ok.txt", b"yes"))
    put("fuzz_pak", "truncated.pak", pak_entry("cut.bin", b"abc", 100))


# ---------------------------------------------------------------- cells and view templates

CELL_KINDS = ["标签", "竖标签", "形状", "位图", "栅格框", "栅格帽", "栅格", "大写金额", "备注"]


def cell_block(kind, *more):
    return lines("Left=10", "Top=10", "Right=180", "Bottom=60", "Caption=金额", "FontName=宋体", "FontSize=小四",
                 "FontStyles=fsBold", "LineWidth=1", "LineStyle=psSolid", "BackgroundColor=16777215",
                 "BackgroundStyle=bsSolid", "Att=1", "Dot=2", "Format=,", *more, "UnitEnd=End")


GRID_LINES = ("RowHeight=20", "ItemCol=0", "Caption=品名", "Width=60", "Field=NAME", "ItemCol=1", "Caption=数量",
              "Width=40", "Att=1", "Field=QTY", "Formula=SUM")


def cell_seeds():
    for i, kind in enumerate(CELL_KINDS):
        more = GRID_LINES if kind == "栅格" else ("InputText=1234.5",)
        put("fuzz_cells", "kind_%d.cell" % i, bytes([i]) + cell_block(kind, *more) + g("壹佰贰拾叁"))
    put("fuzz_cells", "number_text.cell", bytes([7]) + cell_block("大写金额", "Number=1234567.89") + b"-0.01")
    put("fuzz_cells", "date.cell", bytes([0]) + cell_block("标签", "Att=2") + b"2003-05-07")
    put("fuzz_cells", "lines.cell", bytes([0]) + cell_block("标签", "Incline1=True", "Incline2=True",
                                                           "LeftLineStyle=psDash", "TopLineColor=255"))

    page = lines("PageSize=9", "PageOrientation=1", "PageLength=2970", "PageWidth=2100", "PaperWidth=700",
                 "PaperHeight=500", "GridAutoEnd=True", "BottomAutoUp=True", "LayoutCols=2", "LayoutRows=2",
                 "LayoutLeft=10", "LayoutTop=10")
    cells = b""
    for i, kind in enumerate(CELL_KINDS):
        more = GRID_LINES if kind == "栅格" else ()
        cells += lines("UnitName=" + kind) + lines("Left=%d" % (10 + 70 * (i % 3)), "Top=%d" % (10 + 60 * (i // 3)),
                                                   "Right=%d" % (70 + 70 * (i % 3)), "Bottom=%d" % (60 + 60 * (i // 3)),
                                                   "Caption=格%d" % i, *more, "UnitEnd=End")
    put("fuzz_viewtemplate", "every_kind.tpl", page + cells + lines("End="))
    put("fuzz_viewtemplate", "grid_only.tpl", lines("UnitName=栅格", "Left=0", "Top=0", "Right=300", "Bottom=200",
                                                    *GRID_LINES, "UnitEnd=End"))
    put("fuzz_viewtemplate", "keys_only.tpl", page)
    put("fuzz_viewtemplate", "unknown_kind.tpl", lines("UnitName=没有", "Left=1", "UnitEnd=End", "Foo=bar"))


# ---------------------------------------------------------------- dBASE tables

def dbf(fields, records, claimed=None):
    """A dBASE III table: header, field descriptors, records, end mark."""
    record_size = 1 + sum(length for _, _, length, _ in fields)
    header_size = 32 + 32 * len(fields) + 1
    n = len(records) if claimed is None else claimed
    out = struct.pack("<BBBBIHH20x", 3, 103, 5, 7, n, header_size, record_size)
    for name, kind, length, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), length, decimals)
    out += b"\r"
    for deleted, values in records:
        out += b"*" if deleted else b" "
        for (_, kind, length, _), v in zip(fields, values):
            raw = v if isinstance(v, bytes) else g(v)
            out += raw.rjust(length) if kind in "NF" else raw.ljust(length)
    return out + b"\x1a"


def dbase_seeds():
    copy("fuzz_dbase", "samples/data/members.dbf")
    fields = [("NAME", "C", 12, 0), ("QTY", "N", 5, 0), ("PRICE", "N", 8, 2), ("BORN", "D", 8, 0),
              ("OK", "L", 1, 0), ("RATE", "F", 10, 4)]
    put("fuzz_dbase", "types.dbf", dbf(fields, [(False, ["茶叶", "3", "12.50", "20030507", "T", "0.1250"]),
                                                (True, ["deleted", "1", "1.00", "20000101", "F", "1"]),
                                                (False, ["", "", "", "", "?", ""])]))
    put("fuzz_dbase", "empty.dbf", dbf(fields[:1], []))
    put("fuzz_dbase", "memo_field.dbf", dbf([("NOTE", "M", 10, 0), ("ID", "N", 3, 0)], [(False, ["0000000001", "1"])]))


def main():
    bmps = bmp_seeds()
    jpeg_seeds()
    label_seeds(bmps)
    text_seeds()
    pak_seeds()
    cell_seeds()
    dbase_seeds()


if __name__ == "__main__":
    main()
