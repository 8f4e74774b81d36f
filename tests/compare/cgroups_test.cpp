// Where the cgroup delegated to the tool is: read from /proc/self/cgroup and
// /proc/self/mountinfo, as systems of several kinds write them.
#include "run/cgroups.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CgroupCase {
  const char* name;
  std::string proc_self_cgroup;
  std::string mountinfo;
  std::string directory;
};

void PrintTo(const CgroupCase& c, std::ostream* os) { *os << c.name; }

class CgroupDirectory : public testing::TestWithParam<CgroupCase> {};

TEST_P(CgroupDirectory, FromProc) {
  const CgroupCase& c = GetParam();
  EXPECT_EQ(cgroup_directory(c.proc_self_cgroup, c.mountinfo), c.directory);
}

const std::string unified_mount =
    "24 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "35 24 0:30 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";

INSTANTIATE_TEST_SUITE_P(
    Proc, CgroupDirectory,
    testing::Values(
        CgroupCase{"SystemdUserScope",
                   "0::/user.slice/user-1000.slice/user@1000.service/app.slice/run-r1.scope\n",
                   unified_mount,
                   "/sys/fs/cgroup/user.slice/user-1000.slice/user@1000.service/app.slice/"
                   "run-r1.scope"},
        // A container's cgroup namespace: its own cgroup is the root.
        CgroupCase{"NamespaceRoot", "0::/\n", unified_mount, "/sys/fs/cgroup"},
        // Hybrid: the v1 controllers elsewhere, v2 at .../unified.
        CgroupCase{"Hybrid",
                   "4:memory:/user.slice\n1:name=systemd:/user.slice/session-2.scope\n"
                   "0::/user.slice/session-2.scope\n",
                   "24 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                   "30 24 0:26 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                   "31 24 0:27 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
                   "/sys/fs/cgroup/unified/user.slice/session-2.scope"},
        // cgroup v1 alone: no line "0::".
        CgroupCase{"VersionOneOnly", "4:memory:/user.slice\n1:name=systemd:/user.slice\n",
                   "30 24 0:26 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n", ""},
        // A bind mount of a part of the hierarchy does not show its root.
        CgroupCase{"OnlyPartMounted", "0::/a/b\n",
                   "35 24 0:30 /a /mnt/part rw - cgroup2 cgroup2 rw\n", ""},
        CgroupCase{"NoCgroupMount", "0::/a\n", "24 1 8:1 / / rw - ext4 /dev/sda1 rw\n", ""}),
    [](const testing::TestParamInfo<CgroupCase>& row) { return std::string(row.param.name); });

}  // namespace
