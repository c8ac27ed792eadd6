#pragma once
// The keyboard-wedge barcode listener: a scanner types its code as fast key presses ended by
// Enter. Characters less than 100 ms apart, ended by Enter, form one code; a longer gap drops
// what was gathered. The key presses still reach the focused field.

#include <QObject>
#include <QString>
#include <functional>

namespace norvale {

class BarcodeWedge : public QObject {
  Q_OBJECT
 public:
  // `clock` gives the time in milliseconds (a steady clock when not given).
  explicit BarcodeWedge(std::function<qint64()> clock = nullptr, QObject* parent = nullptr);

  // While set, key presses reaching the application's windows are read (and passed on).
  void setListening(bool listening);
  bool isListening() const { return listening_; }
  // When given, a press is read only while it answers true (for example: no dialog is open).
  void setActiveCheck(std::function<bool()> check) { active_ = std::move(check); }
  // One key press: its text (empty for keys without text) and whether it is Enter.
  void feed(const QString& text, bool isEnter);
  void setClock(std::function<qint64()> clock);

  static constexpr qint64 kMaxGapMs = 100;

 signals:
  void scanned(const QString& code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<qint64()> clock_;
  std::function<bool()> active_;
  QString buffer_;
  qint64 last_ = 0;
  bool listening_ = false;
};

}  // namespace norvale
