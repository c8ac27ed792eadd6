#pragma once
// The theme's colours as one table, X(role, red, green, blue): theme.h makes a constant of each
// and themed() finds each by its name, so the two can never disagree.

#define NORVALE_THEME_ROLES(X) \
  /* The brand green and what grows from it. */ \
  X(brand, 0x0D, 0x66, 0x46)            /* the seed colour 0xFF0D6646 */ \
  X(brandHover, 0x13, 0x78, 0x5A)       /* a brand button under the pointer */ \
  X(brandPressed, 0x0A, 0x52, 0x38)     /* a brand button held down */ \
  X(brandBusy, 0x3D, 0x8A, 0x6E)        /* a brand button while its work runs */ \
  X(brandSoft, 0x8D, 0xB5, 0xA6)        /* brand marks of less weight (chart grid, hints) */ \
  X(brandTint, 0xD5, 0xEA, 0xE1)        /* outlines of selected cards, pale brand fills */ \
  X(brandPale, 0xE7, 0xF3, 0xEE)        /* selected cards, tinted headers, hovers */ \
  /* Surfaces, from the window behind the cards to the cards themselves. */ \
  X(surface, 0xFF, 0xFF, 0xFF)          /* cards, dialogs, fields */ \
  X(onColor, 0xFF, 0xFF, 0xFF)          /* words and glyphs on a filled colour */ \
  X(page, 0xF4, 0xF7, 0xF5)             /* behind cards */ \
  X(surfaceAlt, 0xF6, 0xF9, 0xF7)       /* a quiet band inside a card (headers, totals) */ \
  X(fill, 0xF5, 0xF5, 0xF5)             /* grey buttons, chips and wells */ \
  X(fillLight, 0xFA, 0xFA, 0xFA)        /* the lightest wells and alternate rows */ \
  /* Words and icons, from the strongest to the faintest. */ \
  X(text, 0x1C, 0x1B, 0x1F)             /* body text, keypad labels and icons */ \
  X(textStrong, 0x42, 0x42, 0x42)       /* secondary headings and figures */ \
  X(textSecondary, 0x5F, 0x66, 0x61)    /* captions on tinted surfaces */ \
  X(textMuted, 0x75, 0x75, 0x75)        /* hints, captions, muted icons */ \
  X(iconMuted, 0x8A, 0x96, 0x8F)        /* glyphs and labels on disabled controls */ \
  X(textFaint, 0x9E, 0x9E, 0x9E)        /* disabled labels, empty states */ \
  X(inactive, 0xBD, 0xBD, 0xBD)         /* disabled fills and strong grey outlines */ \
  /* Lines. */ \
  X(fieldBorder, 0xC9, 0xD3, 0xCE)      /* fields, drop-downs, scroll bars */ \
  X(controlBorder, 0xD5, 0xD5, 0xD5)    /* outlines of disabled buttons and chips */ \
  X(disabledFill, 0xDC, 0xE3, 0xE0)     /* filled buttons that take no press */ \
  X(border, 0xE0, 0xE6, 0xE3)           /* card outlines */ \
  X(line, 0xE0, 0xE0, 0xE0)             /* grey outlines inside the billing screens */ \
  X(divider, 0xEE, 0xEE, 0xEE)          /* rules between rows */ \
  /* What a state means: the colour itself, a brighter and a deeper shade, a tint and a pale */ \
  /* background for banners and badges. */ \
  X(success, 0x2E, 0x7D, 0x32)          /* paid, received, an open shift */ \
  X(successBright, 0x43, 0xA0, 0x47)    \
  X(successDeep, 0x1B, 0x5E, 0x20)      \
  X(successTint, 0xA5, 0xD6, 0xA7)      \
  X(successPale, 0xE8, 0xF5, 0xE9)      \
  X(danger, 0xD3, 0x2F, 0x2F)           /* failures, refusals, deletions, a closed shift */ \
  X(dangerBright, 0xE5, 0x39, 0x35)     \
  X(dangerDeep, 0xB7, 0x1C, 0x1C)       \
  X(dangerTint, 0xEF, 0x9A, 0x9A)       \
  X(dangerPale, 0xFF, 0xEB, 0xEE)       \
  X(warning, 0xEF, 0x6C, 0x00)          /* pending, credit, warnings */ \
  X(warningBright, 0xFF, 0x98, 0x00)    \
  X(warningDeep, 0xE6, 0x51, 0x00)      \
  X(warningTint, 0xFF, 0xB7, 0x4D)      \
  X(warningPale, 0xFF, 0xF3, 0xE0)      \
  X(attention, 0xFF, 0xC1, 0x07)        /* notices that are not warnings */ \
  X(attentionText, 0x7A, 0x5B, 0x00)    \
  X(attentionTint, 0xFF, 0xE0, 0x82)    \
  X(attentionPale, 0xFF, 0xF8, 0xE1)    \
  X(info, 0x19, 0x76, 0xD2)             /* information, a confirmation that deletes nothing */ \
  X(infoBright, 0x21, 0x96, 0xF3)       \
  X(infoPale, 0xE3, 0xF2, 0xFD)         \
  X(neutral, 0x45, 0x5A, 0x64)          /* states that are neither good nor bad */ \
  /* Accents that tell kinds apart (tables, export kinds, chart series). */ \
  X(accentTeal, 0x00, 0x79, 0x6B)       \
  X(accentCyan, 0x00, 0xAC, 0xC1)       \
  X(accentCyanDeep, 0x00, 0x83, 0x8F)   \
  X(accentIndigo, 0x3F, 0x51, 0xB5)     \
  X(accentIndigoLight, 0x79, 0x86, 0xCB)\
  X(accentIndigoPale, 0xEE, 0xF0, 0xFB) \
  X(accentPurple, 0x6A, 0x1B, 0x9A)     \
  /* Shadows and the dimmed barrier behind dialogs: black at the opacity asked for. */ \
  X(shadow, 0x00, 0x00, 0x00)           \
  X(accentViolet, 0x7E, 0x57, 0xC2)     /* the month's figures beside the week's blue (sales cards) */ \
  /* A printed picture: the printer's paper and ink. Their own roles, so that a change of the */ \
  /* screens' shades never turns a receipt grey. */ \
  X(paper, 0xFF, 0xFF, 0xFF)            \
  X(ink, 0x00, 0x00, 0x00)              \
  X(accentPurpleLight, 0x8E, 0x24, 0xAA) /* a lighter purple: the customers' tile of the data resets */ \
  /* end */
