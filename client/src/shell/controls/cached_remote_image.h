#pragma once
// A picture from a web address, fetched once and then served from a cache on disk. While it
// loads a small activity ring stands in its place; when it cannot be fetched or decoded the
// fallback is shown. A blank address shows the fallback at once, never clipped.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QNetworkReply;

namespace norvale {

class ActivityIndicator;

enum class ImageFit {
  Cover,    // fills the box, cut to it
  Contain,  // whole picture inside the box
  Fill,     // stretched to the box
};

class CachedRemoteImage : public QWidget {
  Q_OBJECT

 public:
  enum class State { Fallback, Loading, Shown };

  struct Options {
    ImageFit fit = ImageFit::Cover;
    std::optional<int> borderRadius;
    std::optional<int> width;
    std::optional<int> height;
  };

  // Takes `fallback`.
  CachedRemoteImage(const QString& url, QWidget* fallback, Options options, QWidget* parent = nullptr);
  ~CachedRemoteImage() override;

  State state() const { return state_; }
  QWidget* fallback() const { return fallback_; }
  // Whether the picture is drawn clipped to rounded corners.
  bool isClipped() const { return state_ == State::Shown && options_.borderRadius.has_value(); }

  // The folder of the cache on disk (tests point it elsewhere).
  static QString cacheFolder();
  static void setCacheFolder(const QString& folder);
  // The cached file of an address.
  static QString cacheFileFor(const QString& url);

 signals:
  void stateChanged(State state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setState(State state);
  void showPicture(const QByteArray& bytes);
  void fetch(const QString& url);

  Options options_;
  QPointer<QWidget> fallback_;
  ActivityIndicator* spinner_ = nullptr;
  QPointer<QNetworkReply> reply_;
  QPixmap picture_;
  State state_ = State::Fallback;
};

}  // namespace norvale
