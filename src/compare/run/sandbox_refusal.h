// Why this system refuses the sandbox: what the probe saw (bwrap's words)
// and what the system shows beside them, mapped to one cause and the one
// thing to do about it. Read once, at the probe's failure; the mapping is
// a pure function, so that each cause is tested on recorded outcomes.
#pragma once

#include <string>

struct RefusalSigns {
  bool bwrap_found = true;
  std::string bwrap_said;  // the first line of bwrap's diagnostics
  bool root = false;  // effective uid 0: the kernel's sysctls for the unprivileged do not apply
  // The sysctls as read from /proc/sys, "" where the kernel has none.
  std::string unprivileged_userns_clone;  // kernel.unprivileged_userns_clone (Debian's kernels)
  std::string max_user_namespaces;        // user.max_user_namespaces
  std::string apparmor_restrict;          // kernel.apparmor_restrict_unprivileged_userns (Ubuntu)
  bool seccomp_filtered = false;          // a seccomp filter on this process, as in a container
  bool root_is_a_mount = true;            // / is a mount point in /proc/self/mountinfo
};

enum class RefusalCause {
  no_bwrap,
  chroot,
  apparmor,
  max_user_namespaces,
  unprivileged_userns_clone,
  seccomp,
  unknown,
};

struct Refusal {
  RefusalCause cause = RefusalCause::unknown;
  std::string text;  // the cause and what to do, for the one-line warning
};

Refusal explain_refusal(const RefusalSigns& signs);

// The signs of this system, beside what bwrap said.
RefusalSigns observe_refusal(const std::string& bwrap_said);

// The parts of /proc that the signs are read from, as text.
bool seccomp_filtered(const std::string& proc_self_status);
bool root_is_a_mount(const std::string& proc_self_mountinfo);
