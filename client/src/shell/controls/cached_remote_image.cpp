/*
 * Shows a picture from a web address by way of a disk cache. The constructor picks the path: a
 * blank address goes to the fallback, a cached file that decodes is shown without a request, and
 * otherwise fetch() asks the network, stores the bytes and shows them. These paths meet in
 * setState(), which keeps fallback, spinner and painting in step. The cache folder and network
 * manager are shared by all instances, so set the folder before making images.
 */
#include "shell/controls/cached_remote_image.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "shell/controls/progress.h"

namespace norvale {

namespace {

Q_LOGGING_CATEGORY(lcImage, "norvale.image")

QString& cacheFolderSetting() {
  static QString folder;
  return folder;
}

// Made on first use and owned by the application object, which must exist by then. A transfer that
// stands still for 30 seconds is aborted and arrives as an error.
QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = [] {
    auto* m = new QNetworkAccessManager(QCoreApplication::instance());
    m->setTransferTimeout(30000);
    return m;
  }();
  return *manager;
}

}  // namespace

// The default is filled in while the setting is empty, so setting an empty folder brings the
// default back.
QString CachedRemoteImage::cacheFolder() {
  if (cacheFolderSetting().isEmpty()) {
    cacheFolderSetting() =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("images"));
  }
  return cacheFolderSetting();
}

void CachedRemoteImage::setCacheFolder(const QString& folder) { cacheFolderSetting() = folder; }

// The hash in hex gives a 64-character name free of slashes and query signs; the address is
// trimmed first, so stray spaces don't make a second copy.
QString CachedRemoteImage::cacheFileFor(const QString& url) {
  const QByteArray key = QCryptographicHash::hash(url.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
  return QDir(cacheFolder()).filePath(QString::fromLatin1(key));
}

// Cached bytes have no age check: a picture changed on the server under the same address keeps its
// old copy. stateChanged is first emitted in here, before a caller can connect, so read state()
// afterwards.
CachedRemoteImage::CachedRemoteImage(const QString& url, QWidget* fallback, Options options, QWidget* parent)
    : QWidget(parent), options_(options), fallback_(fallback) {
  setObjectName(QStringLiteral("cachedRemoteImage"));
  if (options_.width) setFixedWidth(*options_.width);
  if (options_.height) setFixedHeight(*options_.height);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (fallback_) {
    layout->addWidget(fallback_);
    fallback_->hide();
  }
  spinner_ = new ActivityIndicator(10, theme::brand, this);
  spinner_->hide();

  const QString address = url.trimmed();
  if (address.isEmpty()) {
    setState(State::Fallback);
    return;
  }
  QFile cached(cacheFileFor(address));
  if (cached.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = cached.readAll();
    QImage image;
    if (image.loadFromData(bytes)) {
      showPicture(bytes);
      return;
    }
    cached.close();
    cached.remove();  // a broken copy is fetched again
  }
  fetch(address);
}

CachedRemoteImage::~CachedRemoteImage() {
  if (reply_) reply_->abort();
}

void CachedRemoteImage::fetch(const QString& url) {
  setState(State::Loading);
  QNetworkRequest request{QUrl(url)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network().get(request);
  reply_ = reply;
  QPointer<CachedRemoteImage> self(this);
  // The context is the reply, not the widget, so the reply is still released when the widget has
  // gone; `self` stops the rest.
  connect(reply, &QNetworkReply::finished, reply, [self, reply, url] {
    reply->deleteLater();
    if (!self) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    QImage image;
    // A reply without an HTTP status counts as 0 and falls back, as does a 200 whose body is no
    // picture.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300 || !image.loadFromData(bytes)) {
      qCDebug(lcImage).noquote() << "Image not shown:" << url << reply->errorString();
      self->setState(State::Fallback);
      return;
    }
    QDir().mkpath(cacheFolder());
    // QSaveFile puts the file in place on commit(), so a write cut short leaves no half picture
    // under the cached name.
    QSaveFile file(cacheFileFor(url));
    if (file.open(QIODevice::WriteOnly)) {
      file.write(bytes);
      if (!file.commit()) qCDebug(lcImage).noquote() << "Image not cached:" << file.errorString();
    }
    self->showPicture(bytes);
  });
}

void CachedRemoteImage::showPicture(const QByteArray& bytes) {
  picture_.loadFromData(bytes);
  setState(State::Shown);
}

void CachedRemoteImage::setState(State state) {
  state_ = state;
  if (fallback_) fallback_->setVisible(state == State::Fallback);
  spinner_->setVisible(state == State::Loading);
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  spinner_->raise();
  update();
  emit stateChanged(state);
}

void CachedRemoteImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void CachedRemoteImage::paintEvent(QPaintEvent*) {
  if (state_ != State::Shown || picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = rect();
  if (options_.borderRadius) {
    QPainterPath clip;
    clip.addRoundedRect(box, *options_.borderRadius, *options_.borderRadius);
    painter.setClipPath(clip);
  }
  const QSizeF source = picture_.deviceIndependentSize();
  switch (options_.fit) {
    case ImageFit::Fill:
      painter.drawPixmap(box, picture_, QRectF(QPointF(0, 0), picture_.size()));
      break;
    case ImageFit::Contain: {
      // A 400x200 picture in a 100x100 box is drawn 100x50, with 25 free above and below.
      QSizeF drawn = source.scaled(box.size(), Qt::KeepAspectRatio);
      QRectF target(QPointF(0, 0), drawn);
      target.moveCenter(box.center());
      painter.drawPixmap(target, picture_, QRectF(QPointF(0, 0), picture_.size()));
      break;
    }
    case ImageFit::Cover: {
      // The part of the picture with the box's proportions, from its middle.
      QSizeF part = box.size().scaled(picture_.size(), Qt::KeepAspectRatio);
      // For a 200x100 box and a 400x400 picture the part is 400x200, moved to start at y = 100, so
      // equal strips are cut from top and bottom.
      QRectF from(QPointF(0, 0), part);
      from.moveCenter(QRectF(QPointF(0, 0), picture_.size()).center());
      painter.drawPixmap(box, picture_, from);
      break;
    }
  }
}

}  // namespace norvale
