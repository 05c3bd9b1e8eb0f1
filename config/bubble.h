// Bubble: the assistant's speech bubble, a small borderless window in the shape of its
// picture. It shows the current message (State().assistant) with its title colour, the
// assistant's picture when the message asks for it, and plays its sound each time it becomes
// the active window. It is dragged by any place that is not a spot or a button.
#ifndef KESTRELON_CONFIG_BUBBLE_H
#define KESTRELON_CONFIG_BUBBLE_H

#include <QImage>
#include <QLabel>
#include <QWidget>

#include "ui/widgets/hot_label.h"

namespace kestrelon::config {

class Bubble : public QWidget {
  Q_OBJECT

 public:
  static constexpr int WidthTwips = 4485;
  static constexpr int HeightTwips = 5325;
  static constexpr int LeftTwips = 6000;  // where every load places it
  static constexpr int TopTwips = 300;

  // Loads the bubble when none is open, shows it modeless and brings it forward with the
  // current message.
  static Bubble* ShowBubble();

  // The bubble that is loaded, if any.
  static Bubble* Instance();

  ~Bubble() override;

  // The event handlers.
  void OnActivated();         // Form_Activate: the message, and the sound
  void OnCloseClicked();      // Label3
  void OnKeepPlaceClicked();  // Label4: remember the place, then close
  void OnYesClicked();        // labelYes
  void OnNoClicked();         // labelNo

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Bubble();
  // Title, colour, body, buttons and picture from the current message. Run when the bubble is
  // shown as well as when it is activated: a window manager that keeps new windows from taking
  // the focus would otherwise leave the bubble blank.
  void ShowCurrentMessage();

  QImage background_;
  QLabel* title_;            // Label1
  QLabel* body_;             // Label2
  QLabel* picture_;          // affe: the assistant's picture
  QLabel* yesFace_;          // Image1
  QLabel* noFace_;           // Image2
  ui::HotLabel* yesButton_;  // labelYes
  ui::HotLabel* noButton_;   // labelNo
  ui::HotLabel* closeSpot_;  // Label3
  ui::HotLabel* keepSpot_;   // Label4
};

}  // namespace kestrelon::config

#endif
