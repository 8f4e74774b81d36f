#include "run/sandbox_refusal.h"

#include <unistd.h>

#include <cstdio>

namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A file of /proc, whose size stat does not tell: "" where it is missing.
std::string read_proc(const char* path) {
  std::string text;
  FILE* file = std::fopen(path, "re");
  if (!file) return text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1 << 20))
    text.append(buffer, got);
  std::fclose(file);
  return text;
}

std::string sysctl(const char* path) {
  std::string value = read_proc(path);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// bwrap's words when the kernel refused it a new user namespace (EPERM):
// "No permissions to create a new namespace, likely because the kernel
// does not allow non-privileged user namespaces", or before 0.11 "...
// create new namespace", or for root "Creating new namespace failed:
// Operation not permitted".
bool namespace_refused(const std::string& said) {
  return contains(said, "No permissions to create") ||
         (contains(said, "Creating new namespace failed") &&
          contains(said, "Operation not permitted"));
}

const char* const chroot_advice =
    "the kernel gives no user namespace, which bwrap needs, to a process in a chroot; run "
    "primesplit-compare outside the chroot";

Refusal named(RefusalCause cause, std::string text) { return {cause, std::move(text)}; }

}  // namespace

Refusal explain_refusal(const RefusalSigns& signs) {
  const std::string& said = signs.bwrap_said;
  if (!signs.bwrap_found)
    return named(RefusalCause::no_bwrap,
                 "bwrap is not installed (Debian and Ubuntu: apt-get install bubblewrap)");
  // Ubuntu 24.04 lets the namespace be made, then denies it the uid map.
  if (contains(said, "uid map") ||
      (!signs.root && signs.apparmor_restrict == "1" && namespace_refused(said)))
    return named(RefusalCause::apparmor,
                 "AppArmor restricts unprivileged user namespaces "
                 "(kernel.apparmor_restrict_unprivileged_userns=1); give bwrap an AppArmor "
                 "profile that allows them (man primesplit-compare shows one), or sudo sysctl -w "
                 "kernel.apparmor_restrict_unprivileged_userns=0");
  if (contains(said, "ENOSPC") || signs.max_user_namespaces == "0")
    return named(RefusalCause::max_user_namespaces,
                 "user namespaces are turned off (user.max_user_namespaces=" +
                     (signs.max_user_namespaces.empty() ? "?" : signs.max_user_namespaces) +
                     "); sudo sysctl -w user.max_user_namespaces=10000");
  if (!signs.root && signs.unprivileged_userns_clone == "0")
    return named(RefusalCause::unprivileged_userns_clone,
                 "user namespaces are turned off for users other than root "
                 "(kernel.unprivileged_userns_clone=0); sudo sysctl -w "
                 "kernel.unprivileged_userns_clone=1");
  if (namespace_refused(said) && signs.seccomp_filtered)
    return named(RefusalCause::seccomp,
                 "a seccomp filter refuses user namespaces to this process, as a container's "
                 "default profile does; run the container with a profile that allows them "
                 "(docker or podman run --security-opt seccomp=unconfined)");
  // With the sysctls and seccomp ruled out, only a chroot (or a security
  // module) refuses root; for another user the signs must agree: no mount
  // at /, as in most chroots.
  if (namespace_refused(said) && signs.root)
    return named(RefusalCause::chroot, std::string("this is a chroot: ") + chroot_advice);
  if (namespace_refused(said) && !signs.root_is_a_mount)
    return named(RefusalCause::chroot,
                 std::string("this looks like a chroot (no mount at /, and no sysctl or seccomp "
                             "filter turns user namespaces off): ") +
                     chroot_advice);
  return named(RefusalCause::unknown,
               "bwrap needs user namespaces, which a chroot, a container's seccomp profile, a "
               "security module or a sysctl can refuse; man primesplit-compare lists each");
}

RefusalSigns observe_refusal(const std::string& bwrap_said) {
  RefusalSigns signs;
  signs.bwrap_said = bwrap_said;
  signs.root = geteuid() == 0;
  signs.unprivileged_userns_clone = sysctl("/proc/sys/kernel/unprivileged_userns_clone");
  signs.max_user_namespaces = sysctl("/proc/sys/user/max_user_namespaces");
  signs.apparmor_restrict = sysctl("/proc/sys/kernel/apparmor_restrict_unprivileged_userns");
  signs.seccomp_filtered = seccomp_filtered(read_proc("/proc/self/status"));
  signs.root_is_a_mount = root_is_a_mount(read_proc("/proc/self/mountinfo"));
  return signs;
}

// "Seccomp:\t2" is filter mode (1 is strict, which would not run bwrap).
bool seccomp_filtered(const std::string& proc_self_status) {
  std::size_t at = proc_self_status.find("\nSeccomp:");
  if (at == std::string::npos) return false;
  std::size_t value = proc_self_status.find_first_not_of(" \t", at + 9);
  return value != std::string::npos && proc_self_status[value] == '2';
}

// Each line: ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...; the kernel leaves
// out every mount whose mount point lies outside this process's root.
bool root_is_a_mount(const std::string& proc_self_mountinfo) {
  std::size_t start = 0;
  while (start < proc_self_mountinfo.size()) {
    std::size_t end = proc_self_mountinfo.find('\n', start);
    if (end == std::string::npos) end = proc_self_mountinfo.size();
    std::string line = proc_self_mountinfo.substr(start, end - start);
    std::size_t field = 0, at = 0;
    while (field < 4 && (at = line.find(' ', at)) != std::string::npos) {
      ++at;
      ++field;
    }
    if (field == 4 && line.compare(at, 2, "/ ") == 0) return true;
    start = end + 1;
  }
  return false;
}
