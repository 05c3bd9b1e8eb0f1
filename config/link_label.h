// A clickable label that acts as a link: a hover signal for the panel's underline, and an
// underline that its host switches on and off. Always plain text.
#ifndef KESTRELON_CONFIG_LINK_LABEL_H
#define KESTRELON_CONFIG_LINK_LABEL_H

#include "ui/widgets/clickable_label.h"

namespace kestrelon::config {

class LinkLabel : public ui::ClickableLabel {
  Q_OBJECT

 public:
  LinkLabel(const QString& objectName, const QString& text, QWidget* parent);

  void SetUnderlined(bool underlined);
  bool Underlined() const { return underlined_; }

 signals:
  void hovered();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool underlined_ = false;
};

}  // namespace kestrelon::config

#endif
