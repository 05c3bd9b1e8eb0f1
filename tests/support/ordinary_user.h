// Runs part of a test as an ordinary user (uid and gid 65534) in a forked child, so that file
// permissions hold as they do for the people who use the program: root passes every one of
// them. Run as an ordinary user already, the child keeps its user. The child answers in text.
#ifndef KESTRELON_TESTS_SUPPORT_ORDINARY_USER_H
#define KESTRELON_TESTS_SUPPORT_ORDINARY_USER_H

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kestrelon::testing {

inline constexpr uid_t OrdinaryUser = 65534;
inline constexpr gid_t OrdinaryGroup = 65534;

// The body's answer, or a text in parentheses saying why it could not run.
inline std::string RunAsOrdinaryUser(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child < 0) return "(no child)";
  if (child == 0) {
    ::close(channel[0]);
    std::string answer;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(OrdinaryGroup) != 0 ||
                             ::setuid(OrdinaryUser) != 0))
      answer = "(could not become an ordinary user)";
    else
      answer = body();
    for (std::size_t done = 0; done < answer.size();) {
      const ssize_t put = ::write(channel[1], answer.data() + done, answer.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);  // no clean-up of the parent's: it is still running
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child failed)";
  return answer;
}

}  // namespace kestrelon::testing

#endif  // KESTRELON_TESTS_SUPPORT_ORDINARY_USER_H
