// The configuration panel's mapping between ProgramSettings and its controls. At load a switch
// counts as True only when it is exactly -1; at store a check box gives -1 or 0.
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>

#include "app/core/program_state.h"
#include "panel_cfg.h"

namespace kestrelon::config {

namespace {

// Named values for the table's positional indented and inverted fields, so a row reads as what it
// sets.
constexpr bool Indented = true;
constexpr bool Inverted = true;

// Turns a control's on or off state into the stored switch value, True16 or False16.
int16_t Switch(bool on) { return on ? True16 : False16; }

}  // namespace

// Rows whose setting is null, such as Check2 and Check17 to Check19, are built and placed but
// skipped by SetAllOptions and GetAllOptions, so their state lasts only while the panel does.
std::span<const PanelCfg::CheckBoxRow> PanelCfg::CheckBoxes() {
  using Settings = ProgramSettings;
  using Place = CheckPlace;
  // A function-local static, so the returned span stays valid for the whole run.
  static const CheckBoxRow rows[] = {
      {&PanelCfg::bootSectorsCheck_, "Check1", "Automatically scan boot sectors (recommended)",
       Place::Drives, &Settings::ScanBootSectors},
      {&PanelCfg::heuristicCheck_, "Check2", "Scan files using heuristic scan", Place::Drives},
      {&PanelCfg::upxDecodeCheck_, "CheckUPX0", "Scan files using KES UPX decode (recommended)",
       Place::UpxPlugin, &Settings::UpxDecode},
      {&PanelCfg::upxUnmanglerCheck_, "CheckUPX1", "Enable KES Unmangler for all UPX versions",
       Place::UpxPlugin, &Settings::UpxUnmangler, Indented},
      {&PanelCfg::upxDecryptorCheck_, "CheckUPX2", "Enable KES Decryptor for all UPX versions",
       Place::UpxPlugin, &Settings::UpxDecryptor, Indented},
      {&PanelCfg::upxDefakerCheck_, "CheckUPX3", "Enable KES Defaker for all UPX versions",
       Place::UpxPlugin, &Settings::UpxDefaker, Indented},
      {&PanelCfg::upxRecursiveCheck_, "CheckUPX4", "Enable KES Recursive General Decrunch",
       Place::UpxPlugin, &Settings::UpxRecursiveDecrunch, Indented},
      {&PanelCfg::unarchiverCheck_, "Check24", "Scan files using KES Unarchiver (recommended)",
       Place::ZipPlugin, &Settings::UseUnarchiver},
      {&PanelCfg::scanReportsCheck_, "Check16", "Create Scan Report Files (recommended)",
       Place::ScanReports, &Settings::CreateScanReports},
      {&PanelCfg::logVirusesCheck_, "Check17", "Log detected virus files", Place::ScanReports,
       nullptr, Indented},
      {&PanelCfg::logReadErrorsCheck_, "Check18", "Log read access errors on files",
       Place::ScanReports, nullptr, Indented},
      {&PanelCfg::logSuspiciousCheck_, "Check19", "Log suspicious files", Place::ScanReports,
       nullptr, Indented},
      {&PanelCfg::systemReportsCheck_, "Check20", "Create System Report Files",
       Place::SystemReports, &Settings::CreateSystemReports},
      {&PanelCfg::logUpdatesCheck_, "Check22", "Log Online Update Activity", Place::SystemReports,
       &Settings::LogUpdateActivity, Indented},
      {&PanelCfg::splashSoundCheck_, "Check25", "Program Start - Splash Screen Welcome",
       Place::Voice, &Settings::SoundSplashWelcome},
      {&PanelCfg::welcomeSoundCheck_, "Check3", "Program Start - Welcome Greetings", Place::Voice,
       &Settings::SoundWelcome},
      {&PanelCfg::thankYouSoundCheck_, "Check7", "System Scan - Thank you for using KES",
       Place::Voice, &Settings::SoundThankYou},
      {&PanelCfg::scanStartSoundCheck_, "Check8", "System Scan - Scanning for known viruses",
       Place::Voice, &Settings::SoundScanStart},
      {&PanelCfg::scanStoppedSoundCheck_, "Check10", "System Scan - Scan progress stopped",
       Place::Voice, &Settings::SoundScanStopped},
      {&PanelCfg::scanReadySoundCheck_, "Check9", "System Scan - Scan progress ready", Place::Voice,
       &Settings::SoundScanReady},
      {&PanelCfg::noVirusSoundCheck_, "Check4", "Scan Report - No virus was found", Place::Voice,
       &Settings::SoundNoVirus},
      {&PanelCfg::virusFoundSoundCheck_, "Check5", "Scan Report - One or more viruses was found",
       Place::Voice, &Settings::SoundVirusFound},
      {&PanelCfg::updatingSoundCheck_, "Check6", "Live Update - Updating current Kestrelon Version",
       Place::Voice, &Settings::SoundUpdating},
      {&PanelCfg::zoomInSoundCheck_, "Check11", "Scan Panel - Zoom in SFX", Place::Effects,
       &Settings::SoundZoomIn},
      {&PanelCfg::assistantSoundCheck_, "Check15", "Assistant - Startup SFX", Place::Effects,
       &Settings::SoundAssistant},
      {&PanelCfg::assistantAtStartCheck_, "Check12", "Display Assistant at program start",
       Place::Assistant, &Settings::ShowAssistantAtStart},
      // The live statistic is stored the other way round: 0 means it is on.
      {&PanelCfg::liveStatisticCheck_, "Check23", "Enable Update Live Statistic (recommended)",
       Place::Statistic, &Settings::LiveStatisticOff, false, Inverted},
  };
  return rows;
}

// Indexed by the stored AssistantManner value, 0 polite, 1 friendly and 2 rude; SetAllOptions and
// GetAllOptions both rely on this order.
std::array<QRadioButton*, 3> PanelCfg::MannerOptions() const {
  return {politeOption_, friendlyOption_, rudeOption_};
}

void PanelCfg::SetAllOptions() {
  ProgramSettings& settings = State().settings;
  for (const CheckBoxRow& row : CheckBoxes()) {
    if (!row.setting) continue;
    // For an inverted row the box is checked only when the stored value equals False16. Any value
    // that is neither switch value leaves the box unchecked.
    const int16_t checkedWhen = row.inverted ? False16 : True16;
    (this->*row.box)->setChecked(settings.*row.setting == checkedWhen);
  }

  // The flag is false while the manner option is set, so OnRudeMannerClicked, which tests it,
  // gives no rude-mode warning for a value that is merely loaded.
  State().panelOptionsReady = false;
  const int16_t manner = settings.AssistantManner;
  // A stored manner outside 0 to 2 falls back to polite: 5 selects index 0, and the next
  // GetAllOptions then stores 0.
  MannerOptions()[manner >= 0 && manner <= 2 ? manner : 0]->setChecked(true);
  State().panelOptionsReady = true;

  (settings.ScanAllFixedDrives == True16 ? allDrivesOption_ : customFoldersOption_)
      ->setChecked(true);
  (settings.CustomTypesScan != 0 ? customTypesOption_ : allTypesOption_)->setChecked(true);

  // Out of range: too few threads fall back to the recommendation, too many to the most.
  if (settings.ScanThreads < MinScanThreads) settings.ScanThreads = DefaultScanThreads;
  // Examples: 40 becomes 256, 2000 becomes 1024, and 64 to 1024 pass unchanged. The corrected
  // value is written back into the settings, not only into the slider.
  if (settings.ScanThreads > MaxScanThreads) settings.ScanThreads = MaxScanThreads;
  threadSlider_->setValue(settings.ScanThreads);

  // The quarantine choice is never read back: every load starts at "repair".
  repairOption_->setChecked(true);

  // What the loaded choices enable. Selecting "all fixed hard disks" here does not reset the
  // custom path the way a click does: the folder loaded from the settings stays in force.
  OnFolderChoiceChanged();
  // These handlers change only which dependent links and boxes are enabled, and the types note.
  // They write no settings, so their order here does not matter.
  OnTypeChoiceChanged();
  OnScanReportsClicked();
  OnSystemReportsClicked();
  OnUpxDecodeClicked();
}

// Writes every control back into State().settings in memory only; writing the file is left to the
// caller, as OnSaveClicked does through SaveAndReport.
void PanelCfg::GetAllOptions() {
  ProgramSettings& settings = State().settings;
  // The != with inverted flips inverted rows: Check23 checked gives false != true... that is
  // false, so LiveStatisticOff becomes False16.
  for (const CheckBoxRow& row : CheckBoxes()) {
    if (row.setting) settings.*row.setting = Switch((this->*row.box)->isChecked() != row.inverted);
  }
  // If no manner option is checked, AssistantManner keeps its previous value.
  const auto manners = MannerOptions();
  for (int16_t manner = 0; manner < 3; ++manner)
    if (manners[manner]->isChecked()) settings.AssistantManner = manner;
  // The custom folder itself lives in State().customScanPath and is not written here; this stores
  // only which choice is selected.
  settings.ScanAllFixedDrives = Switch(allDrivesOption_->isChecked());
  // Both type switches come from the one radio choice, so ComprehensiveScan and CustomTypesScan
  // are always written as opposites.
  const bool comprehensive = allTypesOption_->isChecked();
  settings.ComprehensiveScan = Switch(comprehensive);
  settings.CustomTypesScan = comprehensive ? 0 : 1;  // stored as 1, not -1
  // Narrowing to int16_t leaves any slider value up to 32767 unchanged.
  settings.ScanThreads = static_cast<int16_t>(threadSlider_->value());
  // Once chosen, quarantine moving stays on for the rest of the run.
  if (quarantineOption_->isChecked()) State().quarantineMoveEnabled = true;
}

}  // namespace kestrelon::config
