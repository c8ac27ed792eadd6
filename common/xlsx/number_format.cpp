// Excel number formats: the text a numeric cell displays.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/xlsx_reader.h"

namespace norvale::xlsx {
namespace {

// The absolute value as decimal digits rounded to 15 significant digits (as Excel
// keeps them), then to `decimals` places, halves up. Gives the integer digits (no
// leading zeros, "" for 0) and exactly `decimals` fraction digits.
void fixedDigits(double absValue, int decimals, std::string& intPart, std::string& fracPart) {
  // The decimal text from fmt is worked on digit by digit, so the rounding sees decimal digits and
  // not the binary value: 1.005, stored slightly below that, still rounds up to 1.01 at two
  // places.
  intPart.clear();
  fracPart.clear();
  std::string digits;  // value = 0.digits * 10^pointPos
  int pointPos = 0;
  if (absValue != 0) {
    // One digit before the point and 14 after make the 15 significant digits; this is the first of
    // two roundings, and it turns 0.1 + 0.2 into exactly 0.3.
    const std::string e = fmt::format("{:.14e}", absValue);  // d.dddddddddddddde±XX
    const auto ePos = e.find('e');
    digits = e.substr(0, 1) + e.substr(2, ePos - 2);
    // The exponent counts from d.ddd, while pointPos counts from 0.ddd, hence the + 1: 1234.5
    // prints as 1.2345...e+03 and gives pointPos 4.
    pointPos = std::stoi(e.substr(ePos + 1)) + 1;
  }
  // Lay the digits out around the point: pad on the left with zeros so the point falls
  // inside, and on the right so there are enough fraction digits to round.
  std::string s;
  int intLen;
  if (pointPos <= 0) {
    // 0.05 has pointPos -1, so one zero goes in front and s reads as the places after the point.
    // Zero itself leaves s empty, and the padding below supplies its fraction digits.
    s = std::string(static_cast<std::size_t>(-pointPos), '0') + digits;
    intLen = 0;
  } else {
    s = digits;
    if (static_cast<int>(s.size()) < pointPos) s.append(static_cast<std::size_t>(pointPos) - s.size(), '0');
    intLen = pointPos;
  }
  const std::size_t keep = static_cast<std::size_t>(intLen + decimals);
  // The first dropped digit alone decides, and it must be read before s is cut to `keep`.
  bool roundUp = s.size() > keep && s[keep] >= '5';
  if (s.size() < keep) s.append(keep - s.size(), '0');
  s.resize(keep);
  if (roundUp) {
    int i = static_cast<int>(s.size()) - 1;
    // The carry runs leftwards through the nines and stops at the first digit that can take it.
    for (; i >= 0; --i) {
      if (s[static_cast<std::size_t>(i)] == '9') {
        s[static_cast<std::size_t>(i)] = '0';
      } else {
        ++s[static_cast<std::size_t>(i)];
        break;
      }
    }
    // The carry ran off the front, so the number gains an integer digit: 9.99 at one place goes
    // 99, 00, 100 and splits into 10 and 0. The same step turns 0.7 at no places, where s is
    // empty, into 1.
    if (i < 0) {
      s.insert(s.begin(), '1');
      ++intLen;
    }
  }
  intPart = s.substr(0, static_cast<std::size_t>(intLen));
  fracPart = s.substr(static_cast<std::size_t>(intLen));
  const auto nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

// Takes bare digits without a sign. A comma goes before each position that has a multiple of three
// digits left: 1234567 gets one with 6 and one with 3 digits to go, giving 1,234,567.
std::string group(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// "General": up to 15 significant digits, trailing zeros dropped; very large or very
// small magnitudes in scientific form.
std::string general(double v) {
  if (v == 0) return "0";
  const double a = std::fabs(v);
  std::string out = v < 0 ? "-" : "";
  // From 1e15 on, the integer part would need more than the 15 digits kept, so 1.5e15 shows as
  // 1.5E+15; below 1e-9 the form is the same, as in 1E-10.
  if (a >= 1e15 || a < 1e-9) {
    std::string s = fmt::format("{:.14e}", a);
    const auto ePos = s.find('e');
    std::string mant = s.substr(0, ePos);
    while (mant.back() == '0') mant.pop_back();
    // The mantissa has lost its trailing zeros by now, which can leave a bare point:
    // 1.00000000000000 becomes "1." and then "1".
    if (mant.back() == '.') mant.pop_back();
    const int exp = std::stoi(s.substr(ePos + 1));
    return out + mant + fmt::format("E{}{:02}", exp < 0 ? '-' : '+', std::abs(exp));
  }
  std::string i, f;
  // Fifteen places are asked for whatever the size, because fixedDigits already limits the
  // significant digits. 1234.5 comes back as 1234 and a 5 with fourteen zeros, which are dropped
  // next.
  fixedDigits(a, 15, i, f);
  // Keep 15 significant digits in all.
  while (!f.empty() && f.back() == '0') f.pop_back();
  out += i.empty() ? "0" : i;
  if (!f.empty()) out += "." + f;
  return out;
}

// Digit stands for any of the placeholders 0, # and ?, whose character stays in the token's text.
// Date also covers the am/pm markers and the elapsed units such as [h].
enum class Kind { Literal, Digit, Point, Comma, Percent, Exponent, Date, At, General };

struct Token {
  Kind kind;
  std::string text;  // literal text, the placeholder char, the exponent sign, or the date code
};

// `at` must not lie beyond the end of `s`, or the unsigned subtraction wraps round and the length
// check passes wrongly.
bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

// Cuts the code at the semicolons that stand outside quotes, brackets and escapes: 0.00;"a;b"0 has
// two sections. The views point into `code`, so its text must outlive them.
std::vector<std::string_view> splitSections(std::string_view code) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false, bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (bracket) {
      if (c == ']') bracket = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after one of these belongs to it, so an escaped semicolon does not end a
      // section.
      ++i;
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last section is added even when empty, so the result has at least one entry and
  // formatNumber can read the first without a check.
  out.push_back(code.substr(start));
  return out;
}

// Turns one section into tokens, from left to right. Each branch must move `i` forward, or the
// loop does not end; the multi-character words are tried before the single date letters and the
// literal fallback.
std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> t;
  // Neighbouring literal text is joined into one token, which also puts the bytes of a UTF-8
  // character back together when they arrive one at a time.
  auto literal = [&](std::string text) {
    if (!t.empty() && t.back().kind == Kind::Literal) {
      t.back().text += text;
    } else {
      t.push_back({Kind::Literal, std::move(text)});
    }
  };
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"') {
      // A quote that is never closed takes the rest of the section as its text; the bracket branch
      // below ends the same way.
      const auto end = s.find('"', i + 1);
      literal(std::string(s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1)));
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else if (c == '\\') {
      if (i + 1 < s.size()) literal(std::string(1, s[i + 1]));
      i += 2;
    } else if (c == '_') {
      // An underscore asks for a gap as wide as the next character; in plain text one space stands
      // for it, and that character is skipped.
      literal(" ");
      i += 2;
    } else if (c == '*') {
      // The star and the character it would repeat to fill the cell show nothing.
      i += 2;
    } else if (c == '[') {
      const auto end = s.find(']', i);
      const std::string_view inner = s.substr(i + 1, (end == std::string_view::npos ? s.size() : end) - i - 1);
      i = end == std::string_view::npos ? s.size() : end + 1;
      if (!inner.empty() && inner[0] == '$') {  // currency: [$AED-409] shows AED
        literal(std::string(
            inner.substr(1, inner.find('-') == std::string_view::npos ? std::string_view::npos : inner.find('-') - 1)));
      } else if (!inner.empty() && (std::tolower(static_cast<unsigned char>(inner[0])) == 'h' ||
                                    std::tolower(static_cast<unsigned char>(inner[0])) == 'm' ||
                                    std::tolower(static_cast<unsigned char>(inner[0])) == 's')) {
        // Only the first letter is kept, in lower case, so [HH] and [h] give the same token for
        // formatDate to compare with.
        std::string unit = "[";
        unit += static_cast<char>(std::tolower(static_cast<unsigned char>(inner[0])));
        unit += ']';
        t.push_back({Kind::Date, std::move(unit)});
      }  // colours and conditions show nothing
    } else if (startsWithNoCase(s, i, "general")) {
      t.push_back({Kind::General, {}});
      i += 7;
    } else if (c == '0' || c == '#' || c == '?') {
      t.push_back({Kind::Digit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      t.push_back({Kind::Point, "."});
      ++i;
    } else if (c == ',') {
      t.push_back({Kind::Comma, ","});
      ++i;
    } else if (c == '%') {
      t.push_back({Kind::Percent, "%"});
      ++i;
    } else if (c == '@') {
      t.push_back({Kind::At, {}});
      ++i;
    } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      // The sign is kept because E+ shows a plus on positive exponents and E- does not. An e
      // without a sign after it falls through to the literals.
      t.push_back({Kind::Exponent, std::string(1, s[i + 1])});
      i += 2;
    } else if (startsWithNoCase(s, i, "am/pm")) {
      t.push_back({Kind::Date, "am/pm"});
      i += 5;
    } else if (startsWithNoCase(s, i, "a/p")) {
      t.push_back({Kind::Date, "a/p"});
      i += 3;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      std::size_t j = i;
      while (j < s.size() && std::tolower(static_cast<unsigned char>(s[j])) == lc) ++j;
      // A run of one letter is a single token in lower case, and formatDate picks the form by its
      // length: MMM becomes mmm, the short month name.
      t.push_back({Kind::Date, std::string(j - i, lc)});
      i = j;
    } else {
      literal(std::string(1, c));
      ++i;
    }
  }
  return t;
}

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first to match the weekday number that formatDate works out, where 0 is Sunday.
constexpr std::array<const char*, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

// Civil date of a day count from 1970-01-01.
void civil(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 1 March of year 0, so that counted years start in March and a leap day is the
  // last day of its year. The eras below are the 400-year cycles of 146097 days.
  z += 719468;
  // Division truncates towards zero, so negative days are shifted first to get the floor.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. For 1970-01-01, doy is 306 and mp is 10, which gives day 1 and
  // month 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year:
  // 1969 becomes 1970 in the example.
  if (m <= 2) ++y;
}

std::string formatDate(double serial, const std::vector<Token>& tokens, bool date1904) {
  if (serial < 0 || serial > 2958466) return general(serial);  // beyond 9999-12-31
  int64_t days = static_cast<int64_t>(std::floor(serial));
  int64_t secs = std::llround((serial - static_cast<double>(days)) * 86400.0);
  // Rounding to whole seconds can reach a full day: serial 1.999999 gives 86400 seconds and must
  // become midnight of day 2, not hour 24 of day 1.
  if (secs >= 86400) {
    ++days;
    secs -= 86400;
  }
  int64_t y = 1900;
  unsigned mo = 1, d = 0;
  int weekday = 0;
  if (!date1904 && days == 60) {  // the 29th of February 1900 that Excel counts
    y = 1900, mo = 2, d = 29;
    // civil() knows no such day, so date and weekday are set by hand; Wednesday comes before
    // serial 61, Thursday the 1st of March.
    weekday = 3;
  } else {
    // Days from 1970-01-01: serial 25569 in the 1900 system, 24107 in the 1904 one.
    int64_t unixDays = date1904 ? days - 24107 : days - 25569;
    // Serial 1 gives -25567 with this step, which is 1900-01-01; without it the dates before
    // serial 60 would be a day early.
    if (!date1904 && days < 60) ++unixDays;  // before the fictitious leap day
    if (!date1904 && days == 0) {
      // Serial 0 is shown as day 0 of January 1900; a bare time such as 0.5 lands here too.
      y = 1900, mo = 1, d = 0;
    } else {
      civil(unixDays, y, mo, d);
    }
    // 1970-01-01 was a Thursday, index 4. The + 7 keeps the remainder positive for days before it.
    weekday = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
  }
  const int64_t hour = secs / 3600, minute = secs / 60 % 60, second = secs % 60;
  // The marker usually stands after the hour, so it has to be found before the first hour is
  // written.
  bool ampm = false;
  for (const auto& t : tokens) {
    if (t.kind == Kind::Date && (t.text == "am/pm" || t.text == "a/p")) ampm = true;
  }
  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind != Kind::Date) {
      if (t.kind == Kind::Literal) out += t.text;
      if (t.kind == Kind::Point || t.kind == Kind::Comma || t.kind == Kind::Percent) out += t.text;
      continue;
    }
    const std::string& c = t.text;
    if (c[0] == 'y') {
      out += c.size() <= 2 ? fmt::format("{:02}", y % 100) : fmt::format("{:04}", y);
    } else if (c[0] == 'm') {
      // Minutes after an hour or before a second, else the month.
      bool minute_ = false;
      // Only the nearest date token on each side counts, literals being skipped. In m/d/yy h:mm
      // the first m has a d after it and is the month, while mm has an h before it and is the
      // minutes.
      for (std::size_t k = i; k-- > 0;) {
        if (tokens[k].kind != Kind::Date) continue;
        minute_ = tokens[k].text[0] == 'h' || tokens[k].text == "[h]";
        break;
      }
      for (std::size_t k = i + 1; !minute_ && k < tokens.size(); ++k) {
        if (tokens[k].kind != Kind::Date) continue;
        minute_ = tokens[k].text[0] == 's';
        break;
      }
      if (minute_) {
        out += c.size() >= 2 ? fmt::format("{:02}", minute) : fmt::format("{}", minute);
      } else if (c.size() == 1) {
        out += fmt::format("{}", mo);
      } else if (c.size() == 2) {
        out += fmt::format("{:02}", mo);
      } else if (c.size() == 3) {
        out += std::string(kMonths[mo - 1]).substr(0, 3);
      } else if (c.size() == 5) {
        // Five letters give the month's initial only.
        out += kMonths[mo - 1][0];
      } else {
        out += kMonths[mo - 1];
      }
    } else if (c[0] == 'd') {
      if (c.size() == 1) {
        out += fmt::format("{}", d);
      } else if (c.size() == 2) {
        out += fmt::format("{:02}", d);
      } else if (c.size() == 3) {
        out += std::string(kDays[static_cast<std::size_t>(weekday)]).substr(0, 3);
      } else {
        out += kDays[static_cast<std::size_t>(weekday)];
      }
    } else if (c == "[h]") {
      // The bracketed units count the whole serial and not the time of day: 1.5 shows 36 for [h],
      // 2160 for [m] and 129600 for [s].
      out += fmt::format("{}", days * 24 + hour);
    } else if (c == "[m]") {
      out += fmt::format("{}", (days * 24 + hour) * 60 + minute);
    } else if (c == "[s]") {
      out += fmt::format("{}", days * 86400 + secs);
    } else if (c[0] == 'h') {
      int64_t h = hour;
      // Hours 0 and 12 both show as 12, and 15 shows as 3.
      if (ampm) h = h % 12 == 0 ? 12 : h % 12;
      out += c.size() >= 2 ? fmt::format("{:02}", h) : fmt::format("{}", h);
    } else if (c[0] == 's') {
      out += c.size() >= 2 ? fmt::format("{:02}", second) : fmt::format("{}", second);
    } else if (c == "am/pm") {
      out += hour < 12 ? "AM" : "PM";
    } else if (c == "a/p") {
      out += hour < 12 ? "A" : "P";
    }
  }
  return out;
}

// Works in three steps: find where the placeholders lie, scale the value and get its digits from
// fixedDigits, then write the whole number at the first placeholder with the literals around it.
std::string formatNumeric(double v, const std::vector<Token>& tokens) {
  // Where the integer, fraction and exponent placeholders lie.
  std::size_t firstDigit = tokens.size(), lastDigit = tokens.size(), point = tokens.size(), exponent = tokens.size();
  int percents = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Kind k = tokens[i].kind;
    if (k == Kind::Digit) {
      if (firstDigit == tokens.size()) firstDigit = i;
      lastDigit = i;
    } else if (k == Kind::Point && point == tokens.size() && exponent == tokens.size()) {
      point = i;
    } else if (k == Kind::Percent) {
      ++percents;
    } else if (k == Kind::Exponent && exponent == tokens.size()) {
      exponent = i;
    }
  }
  if (firstDigit == tokens.size()) {  // no placeholder: literals only (and percent signs)
    std::string out;
    for (const auto& t : tokens) {
      if (t.kind == Kind::Literal || t.kind == Kind::Percent) out += t.text;
    }
    return out;
  }
  // Each percent sign multiplies by 100, so 0.125 under 0.0% shows 12.5%. This comes before the
  // digits are made, so the rounding applies to the scaled value.
  for (int p = 0; p < percents; ++p) v *= 100;

  // The integer places end at the point or the exponent, whichever comes first, or at the end of
  // the tokens when there is neither.
  const std::size_t intEnd = std::min(point, exponent);
  bool grouping = false;
  int intZeros = 0, intPlaces = 0;
  std::vector<char> fracPlaces, expPlaces;
  int scale = 0;  // commas right after the last integer or fraction placeholder divide by 1000
  for (std::size_t i = firstDigit; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Kind::Comma) {
      // A comma followed (later) by another placeholder before the point groups thousands.
      bool digitAfter = false;
      for (std::size_t k = i + 1; k < intEnd && k < tokens.size(); ++k) {
        if (tokens[k].kind == Kind::Digit) digitAfter = true;
      }
      if (i < intEnd && digitAfter) {
        grouping = true;
      } else if (i > lastDigit || (i + 1 < tokens.size() && tokens[i + 1].kind != Kind::Digit)) {
        // Under #,##0, the first comma groups and the last one scales: 1234567 becomes 1234.567
        // and shows 1,235.
        ++scale;
      }
    } else if (t.kind == Kind::Digit) {
      if (i < intEnd) {
        ++intPlaces;
        if (t.text[0] == '0') ++intZeros;
      } else if (i < exponent) {
        // The placeholder characters are kept in order, since each one later decides what happens
        // to a trailing zero in its place.
        fracPlaces.push_back(t.text[0]);
      } else {
        expPlaces.push_back(t.text[0]);
      }
    }
  }
  for (int s = 0; s < scale; ++s) v /= 1000;
  const bool negative = v < 0;
  double a = std::fabs(v);
  const int decimals = static_cast<int>(fracPlaces.size());

  std::string mantInt, mantFrac, expText;
  if (exponent < tokens.size()) {
    int e = a == 0 ? 0 : static_cast<int>(std::floor(std::log10(a)));
    const int step = intPlaces > 1 ? intPlaces : 1;  // engineering form for ##0.0E+0
    // The exponent is brought down to a multiple of the number of integer places: 12345 under
    // ##0.0E+0 goes from 4 to 3 and shows 12.3E+3. The floor also holds for negative exponents:
    // 0.012 goes from -2 to -3 and shows 12.0E-3.
    if (step > 1) e = static_cast<int>(std::floor(static_cast<double>(e) / step)) * step;
    double m = a == 0 ? 0 : a / std::pow(10.0, e);
    fixedDigits(m, decimals, mantInt, mantFrac);
    if (step == 1 && mantInt.size() > 1) {  // 9.99 rounded to 10.0
      ++e;
      // The digits are made again from the value and not shifted: 9999 under 0.00E+00 first gives
      // 10.00, then 0.9999 at exponent 4 rounds to 1.00 and shows 1.00E+04.
      fixedDigits(a / std::pow(10.0, e), decimals, mantInt, mantFrac);
    }
    int expZeros = 0;
    for (char c : expPlaces) {
      if (c == '0') ++expZeros;
    }
    const std::string sign = e < 0 ? "-" : (tokens[exponent].text == "+" ? "+" : "");
    // The zeros after the E set the least width, and one digit is shown even when there are none.
    expText = "E" + sign + fmt::format("{:0{}}", std::abs(e), std::max(expZeros, 1));
  } else {
    fixedDigits(a, decimals, mantInt, mantFrac);
  }
  // A value that shows only zeros shows no minus sign.
  const bool showsNonZero =
      mantInt.find_first_not_of('0') != std::string::npos || mantFrac.find_first_not_of('0') != std::string::npos;

  std::string intText = mantInt;
  if (static_cast<int>(intText.size()) < intZeros)
    intText.insert(0, static_cast<std::size_t>(intZeros) - intText.size(), '0');
  // Grouping comes after the zero padding, so the added zeros are grouped as well: 7 under 0,000
  // shows 0,007.
  if (grouping) intText = group(intText);
  std::string fracText;
  for (std::size_t k = 0; k < fracPlaces.size(); ++k) fracText += mantFrac[k];
  for (std::size_t k = fracPlaces.size(); k-- > 0;) {  // optional trailing places drop their zeros
    if (fracText[k] != '0' || fracPlaces[k] == '0') break;
    // A ? leaves a space to keep the width, a # leaves nothing. The NUL only marks the place, so
    // the indexes still match fracPlaces until the erase below.
    fracText[k] = fracPlaces[k] == '?' ? ' ' : '\0';
  }
  fracText.erase(std::remove(fracText.begin(), fracText.end(), '\0'), fracText.end());

  // -0.001 under 0.00 shows 0.00, not -0.00.
  std::string out = negative && showsNonZero ? "-" : "";
  bool numberWritten = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Kind::Literal || t.kind == Kind::Percent) {
      out += t.text;
    } else if (t.kind == Kind::Digit && !numberWritten) {
      out += intText;
      // The point is written even when no fraction digit is left, so 2 under 0.## shows "2." with
      // its point.
      if (point < tokens.size()) out += "." + fracText;
      out += expText;
      // The later placeholders, the point, the commas and the exponent are already part of the
      // number and write nothing more.
      numberWritten = true;
    }
  }
  return out;
}

}  // namespace

// The ids are the number formats a workbook may use without defining them. An id not listed gives
// an empty view, which formatNumber shows in the General form.
std::string_view builtinFormat(int id) {
  switch (id) {
    case 0:
      return "General";
    case 1:
      return "0";
    case 2:
      return "0.00";
    case 3:
      return "#,##0";
    case 4:
      return "#,##0.00";
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 11:
      return "0.00E+00";
    case 12:
      return "# ?/?";
    case 13:
      return "# ?\?/?\?";
    case 14:
      return "mm-dd-yy";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "m/d/yy h:mm";
    case 37:
      return "#,##0 ;(#,##0)";
    case 38:
      return "#,##0 ;[Red](#,##0)";
    case 39:
      return "#,##0.00;(#,##0.00)";
    case 40:
      return "#,##0.00;[Red](#,##0.00)";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mm:ss.0";
    case 48:
      return "##0.0E+0";
    case 49:
      return "@";
    default:
      return {};
  }
}

std::string formatNumber(double value, std::string_view formatCode, bool date1904) {
  // Infinity and NaN show as 0.
  if (!std::isfinite(value)) return general(0);
  if (formatCode.empty()) return general(value);
  const auto sections = splitSections(formatCode);
  std::string_view section = sections[0];
  bool dropSign = false;
  // An empty second section is passed over, so a negative value keeps the first section and its
  // minus sign.
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    // The second section brings its own sign or brackets: -5 under 0.00;(0.00) shows (5.00), so
    // the value goes on without its minus.
    dropSign = true;
  } else if (value == 0 && sections.size() >= 3) {
    // An empty third section is used as it is, and a zero then shows nothing.
    section = sections[2];
  }
  const auto tokens = tokenize(section);
  const double v = dropSign ? -value : value;
  bool isDate = false, hasDigit = false, hasGeneral = false, hasAt = false;
  for (const auto& t : tokens) {
    if (t.kind == Kind::Date) isDate = true;
    if (t.kind == Kind::Digit) hasDigit = true;
    if (t.kind == Kind::General) hasGeneral = true;
    if (t.kind == Kind::At) hasAt = true;
  }
  // General and @ both show the value in the General form, with the section's literals around it.
  if (hasGeneral || (!isDate && !hasDigit && hasAt)) {
    std::string out;
    for (const auto& t : tokens) {
      if (t.kind == Kind::Literal) out += t.text;
      if (t.kind == Kind::General || t.kind == Kind::At) out += general(v);
    }
    return out;
  }
  if (isDate && !hasDigit) return formatDate(v, tokens, date1904);
  // Fractions are not drawn; they show in the General form.
  if (section.find('/') != std::string_view::npos && hasDigit) return general(value);
  return formatNumeric(v, tokens);
}

}  // namespace norvale::xlsx
