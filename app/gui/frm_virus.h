// frmVirus: the modal dialog that shows one finding. Only "Ignore (Skip)" closes it; its check
// box asks for no more dialogs.
#ifndef KESTRELON_APP_GUI_FRM_VIRUS_H
#define KESTRELON_APP_GUI_FRM_VIRUS_H

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/core/program_state.h"

namespace kestrelon::gui {

class frmVirus : public QDialog {
  Q_OBJECT

 public:
  explicit frmVirus(const VirusDialogData& finding, QWidget* parent = nullptr);

  // True once "Ignore (Skip)" closed the dialog with the check box ticked.
  bool SuppressRequested() const { return suppress_; }

  // The full value behind a value label (a long path is shortened on screen).
  QString Value(const QLabel* label) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QLabel* AddField(QGridLayout& grid, int row, const char* caption, const char* valueName,
                   const std::string& value);
  void OnIgnoreClicked();  // Label6_Click

  QCheckBox* noMoreDialogsCheck_;  // Check1
  QPushButton* ignoreButton_;      // Label6
  bool suppress_ = false;
  bool closing_ = false;
  bool loaded_ = false;
};

}  // namespace kestrelon::gui

#endif
