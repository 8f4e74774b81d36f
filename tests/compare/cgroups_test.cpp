// Where the tool's cgroups are, the v2 one delegated to it and those of the
// v1 hierarchies: read from /proc/self/cgroup and /proc/self/mountinfo, as
// systems of several kinds write them.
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

struct VersionOneCase {
  const char* name;
  std::string proc_self_cgroup;
  std::string mountinfo;
  std::string controller;
  std::string directory;
};

void PrintTo(const VersionOneCase& c, std::ostream* os) { *os << c.name; }

class CgroupVersionOneDirectory : public testing::TestWithParam<VersionOneCase> {};

TEST_P(CgroupVersionOneDirectory, FromProc) {
  const VersionOneCase& c = GetParam();
  EXPECT_EQ(cgroup_v1_directory(c.proc_self_cgroup, c.mountinfo, c.controller), c.directory);
}

// A CI host's: each controller a hierarchy of its own, and a cgroup2 with
// none of them at .../unified.
const std::string separate_cgroup =
    "9:name=systemd:/\n8:pids:/\n4:memory:/process_api/88b9\n2:cpuacct:/\n1:cpu:/\n0::/\n";
const std::string separate_mounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuacct rw,relatime - cgroup cgroup rw,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "44 36 0:40 / /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n"
    "45 36 0:41 / /sys/fs/cgroup/systemd rw,relatime - cgroup cgroup rw,name=systemd\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// An older distribution's: cpu and cpuacct mounted together.
const std::string joined_cgroup =
    "11:pids:/user.slice/user-0.slice/session-3.scope\n"
    "5:memory:/user.slice/user-0.slice/session-3.scope\n"
    "3:cpu,cpuacct:/user.slice\n1:name=systemd:/user.slice/user-0.slice/session-3.scope\n";
const std::string joined_mounts =
    "27 24 0:24 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid - cgroup cgroup rw,cpu,cpuacct\n"
    "30 24 0:27 / /sys/fs/cgroup/memory rw,nosuid - cgroup cgroup rw,memory\n"
    "33 24 0:30 / /sys/fs/cgroup/pids rw,nosuid - cgroup cgroup rw,pids\n";

INSTANTIATE_TEST_SUITE_P(
    Proc, CgroupVersionOneDirectory,
    testing::Values(
        VersionOneCase{"OwnHierarchyMemory", separate_cgroup, separate_mounts, "memory",
                       "/sys/fs/cgroup/memory/process_api/88b9"},
        VersionOneCase{"OwnHierarchyAtItsRoot", separate_cgroup, separate_mounts, "pids",
                       "/sys/fs/cgroup/pids"},
        // cpuacct is its own hierarchy, not cpu's.
        VersionOneCase{"OwnHierarchyCpuacct", separate_cgroup, separate_mounts, "cpuacct",
                       "/sys/fs/cgroup/cpuacct"},
        VersionOneCase{"JoinedControllers", joined_cgroup, joined_mounts, "cpuacct",
                       "/sys/fs/cgroup/cpu,cpuacct/user.slice"},
        VersionOneCase{"JoinedMemory", joined_cgroup, joined_mounts, "memory",
                       "/sys/fs/cgroup/memory/user.slice/user-0.slice/session-3.scope"},
        // A container without a cgroup namespace: the mount's root is the
        // container's own cgroup.
        VersionOneCase{
            "MountedFromItsOwnCgroup", "4:memory:/docker/abc\n",
            "30 24 0:26 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n", "memory",
            "/sys/fs/cgroup/memory"},
        VersionOneCase{
            "BelowTheMountsRoot", "4:memory:/docker/abc/run\n",
            "30 24 0:26 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n", "memory",
            "/sys/fs/cgroup/memory/run"},
        VersionOneCase{
            "OutsideTheMountsRoot", "4:memory:/other\n",
            "30 24 0:26 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n", "memory",
            ""},
        // A named hierarchy is no controller.
        VersionOneCase{"NamedHierarchyIsNoController", "1:name=memory:/a\n",
                       "45 36 0:41 / /sys/fs/cgroup/x rw - cgroup cgroup rw,name=memory\n",
                       "memory", ""},
        VersionOneCase{"VersionTwoOnly", "0::/user.slice\n",
                       "35 24 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n", "memory",
                       ""},
        VersionOneCase{"NotMounted", separate_cgroup,
                       "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n",
                       "pids", ""}),
    [](const testing::TestParamInfo<VersionOneCase>& row) { return std::string(row.param.name); });

}  // namespace
