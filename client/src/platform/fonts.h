#pragma once
// The client's embedded fonts and pictures, registered once at start-up.

#include <QString>

namespace norvale {

// The font families the screens name.
inline constexpr char kBrandFont[] = "FunnelDisplay";  // the application's font
inline constexpr char kSecondLanguageFont[] = "Zain";  // second-language (Arabic) labels
inline constexpr char kCurrencyFont[] = "Currency";    // currency marks
inline constexpr char kIconFont[] = "Material Icons";  // the screens' icons

// The marks of the "Currency" font.
inline constexpr char16_t kSarMark = u'\uE001';
inline constexpr char16_t kAedMark = u'\uE002';
inline constexpr char16_t kOmrMark = u'\uE003';

// The splash logo.
inline constexpr char kTopLogo[] = ":/assets/images/top-logo.png";

// Adds every embedded font to the application's font database and makes the name
// "FunnelDisplay" stand for its family; text in the brand family takes the currency marks from
// the "Currency" font. Needs the application object; the first call does the
// work, later ones answer its result. False, with a log line per file, when a font did not load.
bool registerFonts();

}  // namespace norvale
