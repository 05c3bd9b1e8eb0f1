// A label that acts as a link: hand cursor, a click signal, a hover signal for the panel's
// underline, and an underline that its host switches on and off. Always plain text.
#ifndef KESTRELON_CONFIG_LINK_LABEL_H
#define KESTRELON_CONFIG_LINK_LABEL_H

#include <QLabel>

namespace kestrelon::config {

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  LinkLabel(const QString& objectName, const QString& text, QWidget* parent);

  void SetUnderlined(bool underlined);
  bool Underlined() const { return underlined_; }

 signals:
  void clicked();
  void hovered();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
  bool underlined_ = false;
};

// The text a label shows for a designed caption: "&&" stands for one "&".
QString ShownCaption(const char* caption);

}  // namespace kestrelon::config

#endif
