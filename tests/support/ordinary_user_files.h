// Tests reach files as the people who use the program do: as an ordinary user, also when they run
// as root, whom no file permission keeps out (CI runs the tests as root).
//
// While an OrdinaryUserFiles lives, files are reached as the ordinary user nobody reaches them: a
// folder of mode 0, or one that only its owner may read (as /root), cannot be read, and a
// read-only folder cannot be written. Only what the kernel checks file permissions against
// changes: the file-system user and group ids of the calling thread (root's overriding of
// permissions goes with them) and, for the whole process, the supplementary groups. Root's ids
// and groups come back at the end. So the code under test runs in the test's own process, with
// its state, its recorders and its widgets, and no forked child has to report back. A test run
// by an ordinary user is that user already and changes nothing.
//
// What the code writes while nobody reaches the files needs a place nobody may write to (as the
// program folder is its user's): OwnAsOrdinaryUser hands a folder made by the test to nobody.
#ifndef KESTRELON_TESTS_SUPPORT_ORDINARY_USER_FILES_H
#define KESTRELON_TESTS_SUPPORT_ORDINARY_USER_FILES_H

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kestrelon::testing {

class OrdinaryUserFiles {
 public:
  static constexpr uid_t Nobody = 65534;
  static constexpr gid_t NoGroup = 65534;

  OrdinaryUserFiles() : root_(geteuid() == 0) {
    if (!root_) return;
    const int count = getgroups(0, nullptr);
    groups_.resize(count > 0 ? static_cast<size_t>(count) : 0);
    if (getgroups(count, groups_.data()) != count) groups_.clear();
    setgroups(0, nullptr);
    setfsgid(NoGroup);
    setfsuid(Nobody);
  }
  ~OrdinaryUserFiles() {
    if (!root_) return;
    setfsuid(0);
    setfsgid(getegid());
    setgroups(groups_.size(), groups_.data());
  }
  OrdinaryUserFiles(const OrdinaryUserFiles&) = delete;
  OrdinaryUserFiles& operator=(const OrdinaryUserFiles&) = delete;

 private:
  bool root_;
  std::vector<gid_t> groups_;
};

// Makes nobody the owner of the file or folder at path when the tests run as root, so that it is
// the test user's own as the program folder is its user's; run by an ordinary user, it is that
// user's already. False when the owner could not be changed.
[[nodiscard]] inline bool OwnAsOrdinaryUser(const std::string& path) {
  return geteuid() != 0 ||
         chown(path.c_str(), OrdinaryUserFiles::Nobody, OrdinaryUserFiles::NoGroup) == 0;
}

}  // namespace kestrelon::testing

#endif  // KESTRELON_TESTS_SUPPORT_ORDINARY_USER_FILES_H
