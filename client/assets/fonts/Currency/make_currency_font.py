#!/usr/bin/python3
"""Builds Currency.ttf, the client's icon font of currency marks, from the Arabic letters of Zain.

Each mark is the customary Arabic abbreviation of its currency, set right to left from Zain Bold's
own outlines (isolated forms; these letters do not join here):

  U+E001  SAR  "ر.س"
  U+E002  AED  "د.إ"
  U+E003  OMR  "ر.ع."

Zain is under the SIL Open Font License 1.1 without a reserved font name, so this derived font is
under the same licence (OFL.txt beside it). Run by hand when the marks change (it needs the Debian
package python3-fonttools); the build only embeds the committed Currency.ttf:

  /usr/bin/python3 make_currency_font.py ../Zain/Zain-Bold.ttf Currency.ttf
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

MARKS = {
    0xE001: "ر.س",
    0xE002: "د.إ",
    0xE003: "ر.ع.",
}
GAP = 20  # font units between the letters of a mark


def build(source_path, target_path):
    source = TTFont(source_path)
    cmap = source.getBestCmap()
    glyphs = source.getGlyphSet()
    metrics = source["hmtx"].metrics
    upem = source["head"].unitsPerEm

    order = [".notdef", "space"]
    outlines = {}
    advances = {}

    empty = TTGlyphPen(None)
    outlines[".notdef"] = empty.glyph()
    outlines["space"] = TTGlyphPen(None).glyph()
    advances[".notdef"] = advances["space"] = upem // 4

    for code, text in MARKS.items():
        name = "uni%04X" % code
        pen = TTGlyphPen(None)
        x = 0
        # Right to left: the last letter of the text is drawn first, at the left.
        for char in reversed(text):
            letter = cmap[ord(char)]
            glyphs[letter].draw(TransformPen(pen, (1, 0, 0, 1, x, 0)))
            x += metrics[letter][0] + GAP
        outlines[name] = pen.glyph()
        advances[name] = x - GAP
        order.append(name)

    builder = FontBuilder(upem, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x20: "space", **{code: "uni%04X" % code for code in MARKS}})
    builder.setupGlyf(outlines)
    glyf = builder.font["glyf"]
    hmtx = {}
    for name in order:
        bounds = BoundsPen(None)
        glyf[name].draw(bounds, glyf)
        lsb = int(bounds.bounds[0]) if bounds.bounds else 0
        hmtx[name] = (advances[name], lsb)
    builder.setupHorizontalMetrics(hmtx)
    hhea = source["hhea"]
    builder.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent)
    builder.setupNameTable({
        "copyright": "Outlines from Zain, Copyright 2024 The Zain Project Authors. Currency marks of Norvale POS.",
        "familyName": "Currency",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Norvale:Currency:1.0",
        "fullName": "Currency Regular",
        "version": "Version 1.000",
        "psName": "Currency-Regular",
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
    })
    os2 = source["OS/2"]
    builder.setupOS2(sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
                     sTypoLineGap=os2.sTypoLineGap, usWinAscent=os2.usWinAscent,
                     usWinDescent=os2.usWinDescent, fsType=0)
    builder.setupPost()
    builder.save(target_path)


if __name__ == "__main__":
    build(sys.argv[1], sys.argv[2])
