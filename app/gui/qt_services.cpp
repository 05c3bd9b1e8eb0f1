/*
 * Binds the pipeline's service slots, reached through Services(), to Qt-backed implementations of
 * sound, message boxes, the virus dialog and event serving. BindQtServices keeps one static
 * instance of each, so the stored pointers stay valid for the whole program.
 */
#include "qt_services.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "app/core/archive_scan.h"
#include "frm_virus.h"
#include "play_wave.h"
#include "ui/widgets/event_wait.h"
#include "ui/widgets/modal_owner.h"

namespace kestrelon::gui {

void QtSoundPlayer::PlayWave(WaveSoundId id, PlayMode mode) {
  // A synchronous play blocks until the sound ends, so whatever is pending is served first.
  if (mode == PlayMode::Synchronous) ServePendingEventsNow();
  gui::PlayWave(id, mode);
}

MessageAnswer QtMessageBoxes::Show(const std::string& text, const std::string& title,
                                   MessageButtons buttons) {
  // A dialog with its buttons and a close box, no minimise or maximise.
  QMessageBox box;
  ui::OwnByInterruptedWindow(box);
  box.setWindowTitle(QString::fromStdString(title.empty() ? DefaultMessageTitle : title));
  box.setText(QString::fromStdString(text));
  box.setTextFormat(Qt::PlainText);
  if (buttons == MessageButtons::YesNoCancel) {
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Any result other than Yes or No, such as closing the box, answers Cancel.
    switch (ui::RunModal(box)) {
      case QMessageBox::Yes: return MessageAnswer::Yes;
      case QMessageBox::No: return MessageAnswer::No;
      default: return MessageAnswer::Cancel;
    }
  }
  // Every other button set shows Ok alone and always answers Ok; only OkInformation adds an icon.
  if (buttons == MessageButtons::OkInformation) box.setIcon(QMessageBox::Information);
  box.setStandardButtons(QMessageBox::Ok);
  static_cast<void>(ui::RunModal(box));
  return MessageAnswer::Ok;
}

bool QtVirusDialog::ShowModal(const VirusDialogData& data) {
  ServePendingEventsNow();
  frmVirus dialog(data);
  ui::OwnByInterruptedWindow(dialog);
  static_cast<void>(ui::RunModal(dialog));
  return dialog.SuppressRequested();
}

void QtEventPump::ServePendingEvents() {
  // The first call always serves, since nothing has been served yet. With a 16 ms frame, a call 10
  // ms after the last serve does nothing, while one 20 ms after serves.
  if (!lastServed_ || std::chrono::steady_clock::now() - *lastServed_ >= frame_)
    ServePendingEventsNow();
}

void QtEventPump::ServePendingEventsNow() {
  QCoreApplication::processEvents();
  lastServed_ = std::chrono::steady_clock::now();
}

void BindQtServices() {
  static QtSoundPlayer sound;
  static QtMessageBoxes messages;
  static QtVirusDialog virusDialog;
  static QtEventPump events;
  auto& services = Services();
  services.sound = &sound;
  services.messages = &messages;
  services.virusDialog = &virusDialog;
  services.events = &events;
  services.archive = &ZipArchiveScanner();
}

}  // namespace kestrelon::gui
