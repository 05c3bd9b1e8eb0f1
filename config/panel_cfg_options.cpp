// The configuration panel's mapping between ProgramSettings and its controls. At load a switch
// counts as True only when it is exactly -1; at store a check box gives -1 or 0.
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>

#include "panel_cfg.h"
#include "program_state.h"

namespace kestrelon::config {

namespace {

struct CheckSetting {
  const char* check;
  int16_t ProgramSettings::*setting;
};

// Check boxes that show one switch each, checked exactly when it is True.
constexpr CheckSetting CheckSettings[] = {
    {"Check25", &ProgramSettings::SoundSplashWelcome},
    {"Check3", &ProgramSettings::SoundWelcome},
    {"Check7", &ProgramSettings::SoundThankYou},
    {"Check8", &ProgramSettings::SoundScanStart},
    {"Check10", &ProgramSettings::SoundScanStopped},
    {"Check9", &ProgramSettings::SoundScanReady},
    {"Check4", &ProgramSettings::SoundNoVirus},
    {"Check5", &ProgramSettings::SoundVirusFound},
    {"Check6", &ProgramSettings::SoundUpdating},
    {"Check11", &ProgramSettings::SoundZoomIn},
    {"Check15", &ProgramSettings::SoundAssistant},
    {"Check12", &ProgramSettings::ShowAssistantAtStart},
    {"Check1", &ProgramSettings::ScanBootSectors},
    {"Check16", &ProgramSettings::CreateScanReports},
    {"Check20", &ProgramSettings::CreateSystemReports},
    {"Check22", &ProgramSettings::LogUpdateActivity},
    {"CheckUPX0", &ProgramSettings::UpxDecode},
    {"CheckUPX1", &ProgramSettings::UpxUnmangler},
    {"CheckUPX2", &ProgramSettings::UpxDecryptor},
    {"CheckUPX3", &ProgramSettings::UpxDefaker},
    {"CheckUPX4", &ProgramSettings::UpxRecursiveDecrunch},
    {"Check24", &ProgramSettings::UseUnarchiver},
};

// The assistant's manners, by their stored value.
constexpr const char* MannerOptions[] = {"Option9", "Option10", "Option11"};

int16_t Switch(bool on) { return on ? True16 : False16; }

}  // namespace

void PanelCfg::SetAllOptions() {
  ProgramSettings& settings = State().settings;
  for (const CheckSetting& entry : CheckSettings)
    Check(entry.check)->setChecked(settings.*entry.setting == True16);

  State().panelOptionsReady = false;
  const int16_t manner = settings.AssistantManner;
  Option(manner >= 0 && manner <= 2 ? MannerOptions[manner] : MannerOptions[0])->setChecked(true);
  State().panelOptionsReady = true;

  Option(settings.ScanAllFixedDrives == True16 ? "Option1" : "Option8")->setChecked(true);
  Option(settings.CustomTypesScan != 0 ? "Option3" : "Option2")->setChecked(true);

  // Out of range: too few threads fall back to the recommendation, too many to the most.
  if (settings.ScanThreads < MinScanThreads) settings.ScanThreads = DefaultScanThreads;
  if (settings.ScanThreads > MaxScanThreads) settings.ScanThreads = MaxScanThreads;
  threadSlider_->setValue(settings.ScanThreads);

  // The live statistic is stored the other way round: 0 means it is on.
  Check("Check23")->setChecked(settings.LiveStatisticOff == 0);
  // The quarantine choice is never read back: every load starts at "repair".
  Option("Option4")->setChecked(true);

  // What the loaded choices enable. Selecting "all fixed hard disks" here does not reset the
  // custom path the way a click does: the folder loaded from the settings stays in force.
  OnFolderChoiceChanged();
  OnTypeChoiceChanged();
  OnScanReportsClicked();
  OnSystemReportsClicked();
  OnUpxDecodeClicked();
}

void PanelCfg::GetAllOptions() {
  ProgramSettings& settings = State().settings;
  for (const CheckSetting& entry : CheckSettings)
    settings.*entry.setting = Switch(Check(entry.check)->isChecked());
  for (int16_t manner = 0; manner < 3; ++manner)
    if (Option(MannerOptions[manner])->isChecked()) settings.AssistantManner = manner;
  settings.ScanAllFixedDrives = Switch(Option("Option1")->isChecked());
  const bool comprehensive = Option("Option2")->isChecked();
  settings.ComprehensiveScan = Switch(comprehensive);
  settings.CustomTypesScan = comprehensive ? 0 : 1;  // stored as 1, not -1
  settings.ScanThreads = static_cast<int16_t>(threadSlider_->value());
  settings.LiveStatisticOff = Switch(!Check("Check23")->isChecked());
  // Once chosen, quarantine moving stays on for the rest of the run.
  if (Option("Option7")->isChecked()) State().quarantineMoveEnabled = true;
}

}  // namespace kestrelon::config
