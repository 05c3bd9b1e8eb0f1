/*
 * Runs the kestrelon-sign program as a child process and checks two things: its records verify
 * through VerifyComponent, both at the default place beside the file and at a named output path,
 * and bad arguments give the expected exit statuses.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/update_signature.h"
#include "signing_keys.h"

namespace kestrelon::update_signature {
namespace {

// Runs the tool through the shell with its error output thrown away, and returns the exit status,
// or -1 when the child did not exit normally.
int RunSignTool(const std::string& arguments) {
  const int status =
      std::system((std::string(KESTRELON_SIGN_TOOL) + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KestrelonSign, WritesARecordThatVerifiesAndRefusesBadUse) {
  const std::string folder = test::FreshFolder("KestrelonSign");
  const auto keys = test::MakeKeyPair(folder + "signer");
  const std::string file = folder + "kestrelon.dll";
  test::WriteFile(file, "library bytes");

  const std::string signAsLibrary = "--key " + keys.privateKey + " --name libkestrelon.so";
  ASSERT_EQ(RunSignTool(signAsLibrary + " --version 12 " + file), 0);
  EXPECT_EQ(VerifyComponent(file, file + RecordSuffix, "libkestrelon.so", keys.publicKey, 12),
            Verdict::Verified);
  ASSERT_EQ(RunSignTool(signAsLibrary + " --version 13 " + file + " " + folder + "other.sig"), 0);
  EXPECT_EQ(VerifyComponent(file, folder + "other.sig", "libkestrelon.so", keys.publicKey, 13),
            Verdict::Verified);

  // A missing --key is a usage error with status 2; a version above 32767, or a public key given
  // as the private one, makes signing fail with status 1.
  EXPECT_EQ(RunSignTool("--name libkestrelon.so --version 12 " + file), 2);
  EXPECT_EQ(RunSignTool("--key " + keys.privateKey + " --name x --version 40000 " + file), 1);
  EXPECT_EQ(RunSignTool("--key " + keys.publicKey + " --name x --version 1 " + file), 1);
}

}  // namespace
}  // namespace kestrelon::update_signature
