#include "platform/fonts.h"

#include <QDebug>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

// The resources of a static library are only linked in when something names them.
static void initAssetResources() { Q_INIT_RESOURCE(norvale_assets); }

namespace norvale {
namespace {

// The family name inside the Funnel Display files.
constexpr char kBrandFamily[] = "Funnel Display";

bool registerOnce() {
  initAssetResources();
  bool ok = true;
  int count = 0;
  QDirIterator files(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    ++count;
    if (QFontDatabase::addApplicationFont(file) < 0) {
      qWarning().noquote() << "Could not load the font" << file;
      ok = false;
    }
  }
  if (count == 0) {
    qWarning() << "No embedded fonts found";
    return false;
  }
  QFont::insertSubstitution(QString::fromLatin1(kBrandFont), QString::fromLatin1(kBrandFamily));
  // The currency marks live in private-use code points of the "Currency" font: text in the
  // brand family (or the second language's) that holds a mark takes it from there, so that an
  // amount written as text shows the same mark as the amount element.
  for (const char* family : {kBrandFamily, kBrandFont, kSecondLanguageFont}) {
    QFont::insertSubstitution(QString::fromLatin1(family), QString::fromLatin1(kCurrencyFont));
  }
  return ok;
}

}  // namespace

bool registerFonts() {
  static const bool registered = registerOnce();
  return registered;
}

}  // namespace norvale
