// While an OrdinaryUserFiles lives, files are reached as the ordinary user nobody reaches them,
// also when the tests run as root: a folder of mode 0, or one that only its owner may read (as
// /root), cannot be read. Only what the kernel checks file permissions against changes: the
// file-system user and group ids of the calling thread (root's overriding of permissions goes
// with them) and, for the whole process, the supplementary groups. Root's ids and groups come
// back at the end. A test run by an ordinary user is that user already and changes nothing.
#ifndef KESTRELON_TESTS_SUPPORT_ORDINARY_USER_FILES_H
#define KESTRELON_TESTS_SUPPORT_ORDINARY_USER_FILES_H

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/types.h>
#include <unistd.h>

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

}  // namespace kestrelon::testing

#endif  // KESTRELON_TESTS_SUPPORT_ORDINARY_USER_FILES_H
