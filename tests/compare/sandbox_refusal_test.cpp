// Why the sandbox cannot be made, told apart by what the probe saw: each
// row is an outcome recorded on such a system (bwrap 0.12's words, the
// sysctls, /proc/self/status and /proc/self/mountinfo as read there).
#include "run/sandbox_refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string no_permissions =
    "bwrap: No permissions to create a new namespace, likely because the kernel does not allow "
    "non-privileged user namespaces. See <https://deb.li/bubblewrap> or "
    "<file:///usr/share/doc/bubblewrap/README.Debian.gz>.";

// A system with user namespaces for everyone: what the sysctls say on
// Debian 12, with no seccomp filter and a mount at /.
RefusalSigns debian(std::string said, bool root) {
  RefusalSigns signs;
  signs.bwrap_said = std::move(said);
  signs.root = root;
  signs.unprivileged_userns_clone = std::string("1");
  signs.max_user_namespaces = std::string("96333");
  return signs;
}

struct Row {
  const char* name;
  RefusalSigns signs;
  RefusalCause cause;
  const char* advice;  // a part of the text: the one thing to do
};

std::vector<Row> rows() {
  std::vector<Row> table;
  RefusalSigns missing;
  missing.bwrap_found = false;
  table.push_back({"bwrap missing", missing, RefusalCause::no_bwrap, "apt-get install bubblewrap"});

  RefusalSigns ubuntu = debian("bwrap: setting up uid map: Permission denied", false);
  ubuntu.unprivileged_userns_clone.clear();
  ubuntu.apparmor_restrict = std::string("1");
  table.push_back({"Ubuntu 24.04's AppArmor", ubuntu, RefusalCause::apparmor,
                   "sudo sysctl -w kernel.apparmor_restrict_unprivileged_userns=0"});

  RefusalSigns clone_off = debian(no_permissions, false);
  clone_off.unprivileged_userns_clone = std::string("0");
  table.push_back({"unprivileged_userns_clone=0", clone_off,
                   RefusalCause::unprivileged_userns_clone,
                   "sudo sysctl -w kernel.unprivileged_userns_clone=1"});
  // Root is not held by that sysctl: what refuses it is elsewhere.
  RefusalSigns clone_off_root = clone_off;
  clone_off_root.root = true;
  table.push_back({"unprivileged_userns_clone=0 as root", clone_off_root, RefusalCause::chroot,
                   "outside the chroot"});

  for (bool root : {false, true}) {
    RefusalSigns none = debian(
        "bwrap: Creating new namespace failed: nesting depth or "
        "/proc/sys/user/max_*_namespaces exceeded (ENOSPC)",
        root);
    none.max_user_namespaces = std::string("0");
    table.push_back({root ? "max_user_namespaces=0 as root" : "max_user_namespaces=0", none,
                     RefusalCause::max_user_namespaces,
                     "(user.max_user_namespaces=0); sudo sysctl -w user.max_user_namespaces="});

    RefusalSigns container = debian(no_permissions, root);
    container.seccomp_filtered = true;
    table.push_back({root ? "Docker's seccomp profile as root" : "Docker's seccomp profile",
                     container, RefusalCause::seccomp, "--security-opt seccomp=unconfined"});
  }

  RefusalSigns chroot_root = debian(no_permissions, true);
  chroot_root.root_is_a_mount = false;
  table.push_back({"chroot as root", chroot_root, RefusalCause::chroot, "this is a chroot"});
  // Root is refused only in a chroot, whatever the mounts show (a chroot
  // into a bind mount has a mount at /).
  table.push_back({"chroot into a mount as root", debian(no_permissions, true),
                   RefusalCause::chroot, "this is a chroot"});
  RefusalSigns chroot_user = debian(no_permissions, false);
  chroot_user.root_is_a_mount = false;
  table.push_back(
      {"chroot as a user", chroot_user, RefusalCause::chroot, "this looks like a chroot"});
  // A user with a mount at / and nothing else to blame: not named.
  table.push_back({"refused, no sign", debian(no_permissions, false), RefusalCause::unknown,
                   "man primesplit-compare"});
  table.push_back(
      {"another failure",
       debian("bwrap: Can't mount proc on /newroot/proc: Operation not permitted", true),
       RefusalCause::unknown, "man primesplit-compare"});
  return table;
}

TEST(SandboxRefusal, EachCauseIsToldApartByWhatTheProbeSaw) {
  for (const Row& row : rows()) {
    Refusal refusal = explain_refusal(row.signs);
    EXPECT_EQ(refusal.cause, row.cause) << row.name << ": " << refusal.text;
    EXPECT_NE(refusal.text.find(row.advice), std::string::npos) << row.name << ": " << refusal.text;
    EXPECT_EQ(refusal.text.find('\n'), std::string::npos) << row.name;
  }
}

// The lines as read on Debian 12: a process on the host, one chrooted into
// a directory, one chrooted into a directory bound onto itself.
TEST(SandboxRefusal, ReadsTheMountAtRootFromMountinfo) {
  const std::string host =
      "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
      "32 2 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n";
  const std::string chroot =
      "72 52 0:44 / /proc rw,relatime - proc proc rw\n"
      "73 52 0:9 / /dev rw,relatime - devtmpfs devtmpfs rw,size=12330356k,mode=755\n";
  const std::string bound =
      "118 85 254:0 /srv/deb / rw,relatime - ext4 /dev/vda rw,discard\n"
      "119 118 0:44 / /proc rw,relatime - proc proc rw";
  EXPECT_TRUE(root_is_a_mount(host));
  EXPECT_FALSE(root_is_a_mount(chroot));
  EXPECT_TRUE(root_is_a_mount(bound));
  EXPECT_FALSE(root_is_a_mount(""));
  EXPECT_FALSE(root_is_a_mount("40 32 0:5 / /srv rw - ext4 /dev/vda rw\n"));
}

TEST(SandboxRefusal, ReadsTheSeccompModeFromStatus) {
  const std::string before = "Name:\tbwrap\nNoNewPrivs:\t0\n";
  EXPECT_TRUE(seccomp_filtered(before + "Seccomp:\t2\nSeccomp_filters:\t1\n"));
  EXPECT_FALSE(seccomp_filtered(before + "Seccomp:\t0\nSeccomp_filters:\t0\n"));
  EXPECT_FALSE(seccomp_filtered(before + "Seccomp_filters:\t2\n"));
  EXPECT_FALSE(seccomp_filtered(""));
}

}  // namespace
