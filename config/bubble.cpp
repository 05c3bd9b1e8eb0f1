#include "bubble.h"

#include <QCoreApplication>
#include <QPainter>

#include "boundary_guard.h"
#include "bubble_layout.h"
#include "meter/ole_color.h"
#include "program_state.h"
#include "region_from_bitmap.h"
#include "scan_services.h"
#include "twips.h"
#include "window_drag.h"

namespace kestrelon::config {

namespace layout = bubble_layout;
using gui::HotLabel;
using gui::Px;
using gui::Twips;

namespace {

Bubble* loadedBubble = nullptr;

QFont BubbleFont(int pixelSize, bool bold) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QLabel* Picture(const char* name, const char* picture, const QRect& place, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setPixmap(QPixmap(QString(":/pictures/") + picture));
  label->setGeometry(place);
  label->hide();
  return label;
}

HotLabel* Spot(const char* name, const QRect& place, const QString& tip, QWidget* parent) {
  auto* spot = new HotLabel(name, "", parent);
  spot->setGeometry(place);
  spot->setToolTip(tip);
  return spot;
}

}  // namespace

Bubble* Bubble::Instance() { return loadedBubble; }

Bubble* Bubble::ShowBubble() {
  Bubble* bubble = loadedBubble;
  if (!bubble) {
    bubble = new Bubble;
    // Load: every load starts at the same place.
    bubble->move(Px(LeftTwips), Px(TopTwips));
    QCoreApplication::processEvents();
  }
  bubble->show();
  bubble->ShowCurrentMessage();
  bubble->raise();
  bubble->activateWindow();
  return bubble;
}

Bubble::Bubble()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), background_(":/pictures/bubble.png") {
  loadedBubble = this;
  setObjectName("Bubble");
  setWindowTitle("Kestrelon Assistant");
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(Px(WidthTwips), Px(HeightTwips));

  // MoveForm lies under every other control and covers the window: pressing anywhere but on a
  // spot or a button drags the bubble.
  auto* moveForm = new QWidget(this);
  moveForm->setObjectName("MoveForm");
  moveForm->setGeometry(rect());
  moveForm->setAttribute(Qt::WA_TranslucentBackground);
  new gui::WindowDrag(moveForm, this);
  new gui::WindowDrag(this, this);

  Label1 = new QLabel("Message Title", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(layout::Title);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setFont(BubbleFont(12, true));
  Label2 = new QLabel("Message Text Body", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(layout::Text);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label2->setWordWrap(true);
  Label2->setFont(BubbleFont(11, false));
  for (QLabel* label : {Label1, Label2}) {
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
  }
  QPalette body = Label2->palette();
  body.setColor(QPalette::WindowText, QColor(14, 22, 33));
  Label2->setPalette(body);

  affe = Picture("affe", "assistant.png", layout::Picture, this);
  Image2 = Picture("Image2", "bubble_button.png", layout::NoButton, this);
  Image1 = Picture("Image1", "bubble_button.png", layout::YesButton, this);
  labelNo = new HotLabel("labelNo", "No", this);
  labelNo->setGeometry(layout::NoButton);
  labelYes = new HotLabel("labelYes", "Yes", this);
  labelYes->setGeometry(layout::YesButton);
  for (HotLabel* answer : {labelNo, labelYes}) {
    answer->setFont(BubbleFont(12, true));
    QPalette text = answer->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    answer->setPalette(text);
    answer->hide();
  }
  Label4 = Spot("Label4", layout::KeepSpot, "Close and keep this place", this);
  Label3 = Spot("Label3", layout::CloseSpot, "Close", this);

  connect(Label3, &HotLabel::clicked, this,
          GuardedSlot("Bubble::Label3_Click", this, &Bubble::Label3_Click));
  connect(Label4, &HotLabel::clicked, this,
          GuardedSlot("Bubble::Label4_Click", this, &Bubble::Label4_Click));
  connect(labelYes, &HotLabel::clicked, this,
          GuardedSlot("Bubble::labelYes_Click", this, &Bubble::labelYes_Click));
  connect(labelNo, &HotLabel::clicked, this,
          GuardedSlot("Bubble::labelNo_Click", this, &Bubble::labelNo_Click));

  gui::ChangeMask(*this, QImage(":/pictures/bubble_mask.png"));
}

Bubble::~Bubble() {
  if (loadedBubble == this) loadedBubble = nullptr;
}

void Bubble::ShowCurrentMessage() {
  const AssistantMessage& message = State().assistant;
  QPalette title = Label1->palette();
  title.setColor(QPalette::WindowText, ui::OleColorToQColor(message.AssistantTitleColor, title));
  Label1->setPalette(title);
  Label1->setText(QString::fromStdString(message.AssistantTitle));
  Label2->setText(QString::fromStdString(message.AssistantBody));
  const bool askYesNo = message.AssistantAskYesNo == True16;
  for (QWidget* answer : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(Image2),
                          static_cast<QWidget*>(labelNo), static_cast<QWidget*>(labelYes)})
    answer->setVisible(askYesNo);
  // The picture is only ever shown here; it is hidden again only by a fresh load.
  if (message.AssistantShowPicture == True16) affe->show();
}

void Bubble::Form_Activate() {
  ShowCurrentMessage();
  if (State().settings.SoundAssistant == True16)
    Services().sound->PlayWave(WaveSoundId::WaveAssistant, PlayMode::Asynchronous);
}

void Bubble::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    Guarded("Bubble::Form_Activate", [&] { Form_Activate(); });
}

void Bubble::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Guarded("Bubble::ShowCurrentMessage", [&] { ShowCurrentMessage(); });
}

void Bubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}

void Bubble::Label3_Click() { close(); }

void Bubble::Label4_Click() {
  State().assistantPosition = AssistantPosition{Twips(x()), Twips(y())};
  close();
}

void Bubble::labelYes_Click() {
  State().assistant.AssistantAnswer = True16;
  close();
}

void Bubble::labelNo_Click() {
  State().assistant.AssistantAnswer = False16;
  close();
}

}  // namespace kestrelon::config
