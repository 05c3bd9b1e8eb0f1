// The names of every file and folder that Kestrelon keeps in its program folder. Linux file
// names are case-sensitive, so each has exactly one spelling, and this is it.
#ifndef KESTRELON_PLATFORM_PROGRAM_FILES_H
#define KESTRELON_PLATFORM_PROGRAM_FILES_H

namespace kestrelon::files {

inline constexpr char ProgramBinary[] = "kestrelon";
inline constexpr char EngineLibrary[] = "libkestrelon.so";
inline constexpr char UpdateBinary[] = "update";

inline constexpr char PatternFile[] = "KESTRELON.DAT";
// The pattern file's first 12 bytes.
inline constexpr char PatternFileSignature[] = "KESTRELONTRZ";
inline constexpr char SettingsFile[] = "KESTRELON.CFG";
inline constexpr char VirusStatisticFile[] = "KESTRELON.KVT";
inline constexpr char InstanceLockFile[] = "KESTRELON.LCK";
inline constexpr char TrustedUpdateKey[] = "KESTRELON.PUB";

inline constexpr char QuarantineFolder[] = "INFECTED";
inline constexpr char UnpackFile[] = "UNPACK.$$$";
// Prefix of the private folders (in INFECTED) that archive members are extracted into.
inline constexpr char ArchiveScratchPrefix[] = "UNZIP.$$$.";
// In such a folder, a member whose own name cannot be created is extracted under this prefix
// followed by its number in the archive's listing.
inline constexpr char ArchiveMemberPrefix[] = "MEMBER.";
// In INFECTED: a quarantine copy is written under this prefix followed by six letters or digits
// and takes its ".VIR" name only once it is complete and on the disk; what start-up finds under
// such a name was cut short.
inline constexpr char QuarantineCopyPrefix[] = "COPY.$$$.";
// Beside a file that is replaced in one step (the settings, a component the applier installs,
// its kept record): the new file is written under this prefix followed by six letters or digits
// and renamed over the old one once it is complete and on the disk. What start-up finds under
// such a name in the program folder was left by a process cut short.
inline constexpr char ReplacementPrefix[] = "NEW.$$$.";
inline constexpr char ReportsFolder[] = "REPORTS";
inline constexpr char StagingFolder[] = "KESTRELON.$$$";

// In StagingFolder: what the live update downloads, each file beside its signature record (its
// name + SignatureRecordSuffix). Update finds the components without regard to case.
inline constexpr char StagedVersionFile[] = "kestrelon.ver";
inline constexpr char StagedEngineLibrary[] = "kestrelon.dll";
inline constexpr char StagedProgram[] = "kestrelon.exe";
inline constexpr char StagedPatternFile[] = "kestrelon.dat";
inline constexpr const char* StagedFiles[] = {StagedVersionFile, StagedEngineLibrary, StagedProgram,
                                              StagedPatternFile};
inline constexpr char SignatureRecordSuffix[] = ".sig";
// Beside each component it installs, Update keeps the record it was installed with, named after
// the installed file: ProgramBinary, EngineLibrary or PatternFile + SignatureRecordSuffix. It is
// how the next update knows the installed version.

// In REPORTS.
inline constexpr char ReportText[] = "REPORT.TXT";
inline constexpr char ReportHtml[] = "REPORT.HTML";
inline constexpr char RunpackHtml[] = "RUNPACK.HTML";
inline constexpr char ArchpackHtml[] = "ARCHPACK.HTML";
inline constexpr char WarningsHtml[] = "WARNINGS.HTML";
inline constexpr char PackedLog[] = "PACKED.TXT";
inline constexpr char WarningsLog[] = "WARNINGS.TXT";
inline constexpr char UpdateLog[] = "UPDATE.TXT";

}  // namespace kestrelon::files

#endif
