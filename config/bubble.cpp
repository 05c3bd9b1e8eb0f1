/*
 * One bubble at a time is tracked by LoadedBubble. ShowBubble creates a bubble only when none is
 * kept. The constructor registers it and builds its labels, pictures and click spots over a drag
 * surface, and closing or destruction releases it again. Each display path, show and activation,
 * rereads State().assistant through ShowCurrentMessage. The Yes, No and keep-place clicks write
 * into State() before they close, so the answer and the place remain there after the window is
 * gone.
 */
#include "bubble.h"

#include <QCoreApplication>
#include <QPainter>

#include "app/core/program_state.h"
#include "app/core/scan_services.h"
#include "bubble_layout.h"
#include "platform/boundary_guard.h"
#include "ui/meter/ole_color.h"
#include "ui/widgets/region_from_bitmap.h"
#include "ui/widgets/single_window.h"
#include "ui/widgets/twips.h"
#include "ui/widgets/window_drag.h"

namespace kestrelon::config {

namespace layout = bubble_layout;
using ui::HotLabel;
using ui::Px;
using ui::Twips;

namespace {

// The bubble is held here from the constructor's Keep until Release in closeEvent or the
// destructor; ShowBubble checks what Instance() returns for null to decide whether to load one.
ui::SingleWindow<Bubble>& LoadedBubble() {
  static ui::SingleWindow<Bubble> bubble;
  return bubble;
}

// The bubble's lettering, in pixels: the title and the Yes and No buttons, and the message.
constexpr int TitleFontPixels = 12;
constexpr int BodyFontPixels = 11;
const QColor BodyColor(14, 22, 33);

QFont BubbleFont(int pixelSize, bool bold) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Pictures come from the ":/pictures/" resources and start hidden; ShowCurrentMessage is the only
// place that shows them.
QLabel* Picture(const char* name, const char* picture, const QRect& place, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setPixmap(QPixmap(QString(":/pictures/") + picture));
  label->setGeometry(place);
  label->hide();
  return label;
}

// Spots are HotLabels with no text, so only their tooltip marks them as clickable areas.
HotLabel* Spot(const char* name, const QRect& place, const QString& tip, QWidget* parent) {
  auto* spot = new HotLabel(name, "", parent);
  spot->setGeometry(place);
  spot->setToolTip(tip);
  return spot;
}

}  // namespace

Bubble* Bubble::Instance() { return LoadedBubble().Get(); }

Bubble* Bubble::ShowBubble() {
  // QPointer, because processEvents below can delete the new bubble; a QPointer turns null then,
  // where a raw pointer would dangle.
  QPointer<Bubble> bubble = Instance();
  if (!bubble) {
    bubble = new Bubble;
    // Load: every load starts at the same place.
    bubble->move(Px(LeftTwips), Px(TopTwips));
    QCoreApplication::processEvents();
    // A click served meanwhile may have closed it again.
    if (!bubble || bubble != Instance()) return Instance();
  }
  // show() sends no show event to a bubble that is already visible, so the explicit
  // ShowCurrentMessage call is what brings a new message into an open bubble.
  bubble->show();
  bubble->ShowCurrentMessage();
  bubble->raise();
  // When the window manager grants activation, changeEvent runs OnActivated, which repaints the
  // message and plays the sound.
  bubble->activateWindow();
  return bubble;
}

Bubble::Bubble()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), background_(":/pictures/bubble.png") {
  // Registered first, so Instance() already finds this bubble while its children are being built.
  LoadedBubble().Keep(this);
  setObjectName("Bubble");
  setWindowTitle("Kestrelon Assistant");
  // Px of 4485 by 5325 twips gives the 299 x 355 that bubble_layout's rectangles assume.
  setFixedSize(Px(WidthTwips), Px(HeightTwips));

  // MoveForm lies under every other control and covers the window: pressing anywhere but on a
  // spot or a button drags the bubble.
  auto* moveForm = new QWidget(this);
  moveForm->setObjectName("MoveForm");
  moveForm->setGeometry(rect());
  moveForm->setAttribute(Qt::WA_TranslucentBackground);
  // Both drags move the bubble itself: one through the covering MoveForm, the other through
  // presses that reach the window directly.
  new ui::WindowDrag(moveForm, this);
  new ui::WindowDrag(this, this);

  title_ = new QLabel("Message Title", this);
  title_->setObjectName("Label1");
  title_->setGeometry(layout::Title);
  title_->setAlignment(Qt::AlignCenter);
  title_->setFont(BubbleFont(TitleFontPixels, true));
  body_ = new QLabel("Message Text Body", this);
  body_->setObjectName("Label2");
  body_->setGeometry(layout::Text);
  body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body_->setWordWrap(true);
  body_->setFont(BubbleFont(BodyFontPixels, false));
  for (QLabel* label : {title_, body_}) {
    // Plain text, so a message body is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
  }
  QPalette body = body_->palette();
  body.setColor(QPalette::WindowText, BodyColor);
  body_->setPalette(body);

  picture_ = Picture("affe", "assistant.png", layout::Picture, this);
  noFace_ = Picture("Image2", "bubble_button.png", layout::NoButton, this);
  yesFace_ = Picture("Image1", "bubble_button.png", layout::YesButton, this);
  noButton_ = new HotLabel("labelNo", "No", this);
  noButton_->setGeometry(layout::NoButton);
  yesButton_ = new HotLabel("labelYes", "Yes", this);
  yesButton_->setGeometry(layout::YesButton);
  for (HotLabel* answer : {noButton_, yesButton_}) {
    answer->setFont(BubbleFont(TitleFontPixels, true));
    QPalette text = answer->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    answer->setPalette(text);
    answer->hide();
  }
  keepSpot_ = Spot("Label4", layout::KeepSpot, "Close and keep this place", this);
  closeSpot_ = Spot("Label3", layout::CloseSpot, "Close", this);

  connect(closeSpot_, &HotLabel::clicked, this,
          GuardedSlot("Bubble::OnCloseClicked", this, &Bubble::OnCloseClicked));
  connect(keepSpot_, &HotLabel::clicked, this,
          GuardedSlot("Bubble::OnKeepPlaceClicked", this, &Bubble::OnKeepPlaceClicked));
  connect(yesButton_, &HotLabel::clicked, this,
          GuardedSlot("Bubble::OnYesClicked", this, &Bubble::OnYesClicked));
  connect(noButton_, &HotLabel::clicked, this,
          GuardedSlot("Bubble::OnNoClicked", this, &Bubble::OnNoClicked));

  // The window's shape is cut from the mask picture, so the areas outside the bubble's outline are
  // not part of the window.
  ui::ChangeMask(*this, QImage(":/pictures/bubble_mask.png"));
}

Bubble::~Bubble() { LoadedBubble().Release(this); }

void Bubble::ShowCurrentMessage() {
  const AssistantMessage& message = State().assistant;
  QPalette title = title_->palette();
  // OleColorToQColor reads the 0x00BBGGRR value; AssistantRed, 255, sets only the red byte.
  title.setColor(QPalette::WindowText, ui::OleColorToQColor(message.AssistantTitleColor, title));
  title_->setPalette(title);
  title_->setText(QString::fromStdString(message.AssistantTitle));
  body_->setText(QString::fromStdString(message.AssistantBody));
  // Only True16 counts; any other value hides both answer faces and both labels together.
  const bool askYesNo = message.AssistantAskYesNo == True16;
  for (QWidget* answer : {static_cast<QWidget*>(yesFace_), static_cast<QWidget*>(noFace_),
                          static_cast<QWidget*>(noButton_), static_cast<QWidget*>(yesButton_)})
    answer->setVisible(askYesNo);
  // The picture is only ever shown here; it is hidden again only by a fresh load.
  if (message.AssistantShowPicture == True16) picture_->show();
}

void Bubble::OnActivated() {
  ShowCurrentMessage();
  // The sound plays on each activation while the setting is on; asynchronous playback keeps
  // activation from waiting on it.
  if (State().settings.SoundAssistant == True16)
    Services().sound->PlayWave(WaveSoundId::WaveAssistant, PlayMode::Asynchronous);
}

void Bubble::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only a gain of activation counts, not a loss.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    Guarded("Bubble::OnActivated", [&] { OnActivated(); });
}

void Bubble::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Guarded("Bubble::showEvent", [&] { ShowCurrentMessage(); });
}

void Bubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}

void Bubble::closeEvent(QCloseEvent* event) {
  // The next message loads a fresh bubble at its place while Qt deletes this one.
  LoadedBubble().Release(this);
  QWidget::closeEvent(event);
}

void Bubble::OnCloseClicked() { close(); }

void Bubble::OnKeepPlaceClicked() {
  // The place is stored in twips, converted back from the window's pixel position.
  State().assistantPosition = AssistantPosition{Twips(x()), Twips(y())};
  close();
}

void Bubble::OnYesClicked() {
  // The answer is written before close(), so it is already in State() when the bubble goes away.
  State().assistant.AssistantAnswer = True16;
  close();
}

void Bubble::OnNoClicked() {
  State().assistant.AssistantAnswer = False16;
  close();
}

}  // namespace kestrelon::config
