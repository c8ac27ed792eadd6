#!/usr/bin/env python3
"""Draws the dirham mark (AED, U+E002) of the client's currency font: a capital D crossed by
two horizontal bars that reach past it on both sides, so that it reads as one currency sign at
every size, left to right, beside the amount. The other marks of the font are kept.

Needs Debian's python3-fonttools (a tool of development only: the font is kept in the
repository). Usage: draw_aed_mark.py client/assets/fonts/Currency/Currency.ttf
"""
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

CAP = 700          # height of the D
STEM_LEFT = 150    # the D's upright
STEM = 110         # stroke width
BOWL_RIGHT = 640   # the rightmost point of the bowl
BAR = 62           # height of each bar
BARS = (250, 410)  # lower edges of the two bars
BAR_LEFT, BAR_RIGHT = 30, 720
ADVANCE = 760
K = 0.5523         # cubic handle length of a quarter circle


def d_outline(pen, left, bottom, right, top, reverse=False):
    """A D: straight upright on the left, two quarter ellipses on the right."""
    mid = (bottom + top) / 2
    rx = right - left - (top - bottom) * 0.12
    x0 = right - rx  # where the curve leaves the flat top and bottom
    ry = (top - bottom) / 2
    points = [
        ("move", (left, bottom)),
        ("line", (left, top)),
        ("line", (x0, top)),
        ("curve", ((x0 + rx * K, top), (right, mid + ry * K), (right, mid))),
        ("curve", ((right, mid - ry * K), (x0 + rx * K, bottom), (x0, bottom))),
    ]
    if not reverse:
        # Outer contours run clockwise in TrueType: left edge up, over the top, round, back.
        pen.moveTo(points[0][1])
        pen.lineTo(points[1][1])
        pen.lineTo(points[2][1])
        pen.curveTo(*points[3][1])
        pen.curveTo(*points[4][1])
        pen.closePath()
    else:
        # The counter runs the other way.
        pen.moveTo((left, bottom))
        pen.lineTo((x0, bottom))
        pen.curveTo((x0 + rx * K, bottom), (right, mid - ry * K), (right, mid))
        pen.curveTo((right, mid + ry * K), (x0 + rx * K, top), (x0, top))
        pen.lineTo((left, top))
        pen.closePath()


def bar(pen, bottom):
    top = bottom + BAR
    pen.moveTo((BAR_LEFT, bottom))
    pen.lineTo((BAR_LEFT, top))
    pen.lineTo((BAR_RIGHT, top))
    pen.lineTo((BAR_RIGHT, bottom))
    pen.closePath()


def main(path):
    font = TTFont(path)
    name = font.getBestCmap()[0xE002]
    glyph_pen = TTGlyphPen(font.getGlyphSet())
    pen = Cu2QuPen(glyph_pen, max_err=1.0, reverse_direction=False)
    d_outline(pen, STEM_LEFT, 0, BOWL_RIGHT, CAP)
    d_outline(pen, STEM_LEFT + STEM, STEM, BOWL_RIGHT - STEM, CAP - STEM, reverse=True)
    for bottom in BARS:
        bar(pen, bottom)
    glyph = glyph_pen.glyph()
    font["glyf"][name] = glyph
    glyph.recalcBounds(font["glyf"])
    font["hmtx"][name] = (ADVANCE, glyph.xMin)
    font["maxp"].recalc(font)
    font["head"].recalc(font) if hasattr(font["head"], "recalc") else None
    font.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
