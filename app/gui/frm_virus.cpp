/*
 * Builds the modal dialog for one finding: a warning picture beside a grid of caption and value
 * rows filled from a VirusDialogData, then two boxes of option buttons and a check box. Only the
 * "Ignore (Skip)" button is enabled. Its slot copies the check box into suppress_, sets closing_
 * and accepts. reject and closeEvent let the dialog go only once closing_ is set. Each value label
 * keeps its full text in a property, so a path shortened on screen can still be read back through
 * Value. The first show centres the dialog and plays the finding sound.
 */
#include "frm_virus.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "app/core/scan_services.h"
#include "platform/boundary_guard.h"
#include "ui/widgets/caption_text.h"

namespace kestrelon::gui {

namespace {

// Pixel width each value label is elided to, and also its minimum width.
constexpr int ValueWidth = 330;
// Name of the dynamic property that holds a value label's unshortened text; AddField writes it and
// Value reads it.
constexpr char FullValue[] = "fullValue";

// Plain text keeps a caption from being read as rich text.
QLabel* Caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// When `ignore` is given, the button captioned exactly "Ignore (Skip)" is handed back through it
// and made the default. Every other button is disabled, and so is every button when `ignore` is
// null. If no caption matches, *ignore is left untouched.
QGroupBox* ButtonGroup(const QString& title, const QStringList& captions, QWidget* parent,
                       QPushButton** ignore = nullptr) {
  auto* group = new QGroupBox(title, parent);
  auto* row = new QHBoxLayout(group);
  for (const QString& caption : captions) {
    auto* button = new QPushButton(caption, group);
    // With autoDefault off, moving focus onto a button does not make it Enter's target, so Enter
    // stays with the default Ignore button.
    button->setAutoDefault(false);
    if (ignore && caption == "Ignore (Skip)") {
      *ignore = button;
      button->setDefault(true);
    } else {
      // These options are offered but not available in this version.
      button->setEnabled(false);
    }
    row->addWidget(button);
  }
  return group;
}

}  // namespace

frmVirus::frmVirus(const VirusDialogData& finding, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmVirus");
  setWindowTitle("Kestrelon AntiVirus - A VIRUS WAS FOUND");
  setModal(true);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* sign = new QLabel(this);
  sign->setPixmap(QPixmap(":/pictures/warning.png"));
  sign->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  sign->setContentsMargins(4, 4, 12, 4);
  top->addWidget(sign);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(5);
  // Captions go through ShownCaption, so "Drive && Path:" is shown as "Drive & Path:".
  AddField(*grid, 0, "Drive && Path:", "Label11", finding.FoundFolder);
  AddField(*grid, 1, "Filename:", "Label14", finding.FoundFileName);
  // The virus name's value label is restyled after it is built: bold, in red.
  QLabel* virus = AddField(*grid, 2, "Infected with:", "Label9", finding.FoundVirusName);
  QFont bold = virus->font();
  bold.setBold(true);
  virus->setFont(bold);
  virus->setStyleSheet("color: #d00000;");
  // The Risk and Filetype rows are given empty values.
  AddField(*grid, 3, "Risk:", "Label20", "");
  AddField(*grid, 4, "Filesize:", "Label16", finding.FoundSizeText);
  AddField(*grid, 5, "Packed/Crypted:", "Label18", finding.PackerText);
  AddField(*grid, 6, "Filetype:", "Label24", "");
  top->addLayout(grid, 1);
  column->addLayout(top);

  // This call fills ignoreButton_, which the next line and the connect below use. The list must
  // keep the exact "Ignore (Skip)" caption.
  column->addWidget(
      ButtonGroup("User Options:", {"Try to repair", "Quarantime", "Delete", "Ignore (Skip)"}, this,
                  &ignoreButton_));
  ignoreButton_->setObjectName("Label6");
  column->addWidget(
      ButtonGroup("Advanced options (only for experts)",
                  {"KES Hex-View", "KES Disassembler", "Brand Password !", "Trace File"}, this));
  noMoreDialogsCheck_ =
      new QCheckBox("Dont show this window again (and ignore all other infections)", this);
  noMoreDialogsCheck_->setObjectName("Check1");
  column->addWidget(noMoreDialogsCheck_);
  connect(ignoreButton_, &QPushButton::clicked, this,
          GuardedSlot("frmVirus::OnIgnoreClicked", this, &frmVirus::OnIgnoreClicked));
  // The dialog is fixed at its layout's preferred size.
  setFixedSize(sizeHint());
}

// Puts a bold caption in column 0 and a selectable plain-text value label in column 1 of `row`,
// and returns the value label. For example, a path wider than 330 px is shown as its start and end
// around an ellipsis; the full path stays in the property and the tooltip.
QLabel* frmVirus::AddField(QGridLayout& grid, int row, const char* caption, const char* valueName,
                           const std::string& value) {
  grid.addWidget(Caption(ui::ShownCaption(caption), this), row, 0, Qt::AlignLeft | Qt::AlignTop);
  auto* label = new QLabel(this);
  label->setObjectName(valueName);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const QString full = QString::fromStdString(value);
  label->setProperty(FullValue, full);
  label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, ValueWidth));
  // The tooltip is added only when eliding changed the text.
  if (label->text() != full) label->setToolTip(full);
  label->setMinimumWidth(ValueWidth);
  grid.addWidget(label, row, 1, Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// Returns the stored full text, not the possibly elided text on screen. A label not made by
// AddField has no such property and gives an empty string.
QString frmVirus::Value(const QLabel* label) const { return label->property(FullValue).toString(); }

void frmVirus::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // loaded_ limits centring and the sound to the first show; a later show keeps the dialog where
  // it is.
  if (loaded_) return;
  loaded_ = true;
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  Guarded("frmVirus::showEvent",
          [] { Services().sound->PlayWave(WaveSoundId::WaveVirusDialog, PlayMode::Asynchronous); });
}

void frmVirus::OnIgnoreClicked() {
  // Read before accept, so SuppressRequested already holds the answer when the dialog's result is
  // seen.
  suppress_ = noMoreDialogsCheck_->isChecked();
  // Set before accept: reject and closeEvent let the dialog close only once this is true.
  closing_ = true;
  accept();
}

// The dialog has no other way out than "Ignore (Skip)": Escape and the window manager's close
// do nothing.
void frmVirus::reject() {
  if (closing_) QDialog::reject();
}

void frmVirus::closeEvent(QCloseEvent* event) {
  // With closing_ set, the event is left as it came, so the close goes ahead.
  if (!closing_) event->ignore();
}

}  // namespace kestrelon::gui
