#include <dirent.h>
#include <fcntl.h>

#include "cli/class_progress.h"
#include "cli/class_workers.h"
#ifdef __linux__
#include <sched.h>
#endif
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/run_program.h"
#include "run/stop_signal.h"

namespace {

// Both vectors grow together: results[k] came with program number order[k]. Indexing results by
// program is right only while deliveries come in order from 0.
struct Delivered {
  std::vector<std::size_t> order;
  std::vector<WorkerResult> results;
};

Delivered run(std::size_t count, unsigned jobs,
              const std::function<std::string(std::size_t, unsigned)>& work) {
  Delivered delivered;
  OrError<ClassEnd> end = run_workers(count, jobs, work, [&](std::size_t i, WorkerResult result) {
    delivered.order.push_back(i);
    delivered.results.push_back(std::move(result));
  });
  EXPECT_TRUE(end && *end == ClassEnd::done) << (end ? "stopped" : end.error().message);
  return delivered;
}

// A scratch directory in which each running worker keeps a file.
struct Scratch {
  std::string dir;
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array. On failure
    // dir stays empty, which the tests check first.
    char path[] = "/tmp/class_run_test.XXXXXX";
    dir = mkdtemp(path) ? path : "";
  }
  // rmdir removes only an empty directory, so the files go first; unlink simply fails on the
  // entries . and .. of the listing.
  ~Scratch() {
    if (DIR* listing = opendir(dir.c_str())) {
      while (dirent* entry = readdir(listing)) unlink((dir + "/" + entry->d_name).c_str());
      closedir(listing);
    }
    rmdir(dir.c_str());
  }
  std::size_t files() const {
    std::size_t count = 0;
    // Names that start with a dot are not counted, which leaves out . and .. themselves.
    if (DIR* listing = opendir(dir.c_str())) {
      while (dirent* entry = readdir(listing)) count += entry->d_name[0] != '.';
      closedir(listing);
    }
    return count;
  }
};

TEST(RunWorkers, DeliversInProgramOrderWhateverOrderTheyFinishIn) {
  // The first sleeps longest, so the workers finish in reverse order.
  Delivered delivered = run(5, 5, [](std::size_t i, unsigned) {
    usleep(static_cast<useconds_t>((5 - i) * 40000));
    return "result " + std::to_string(i);
  });
  ASSERT_EQ(delivered.order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(delivered.results[i].complete) << delivered.results[i].failure;
    EXPECT_EQ(delivered.results[i].bytes, "result " + std::to_string(i));
  }
}

TEST(RunWorkers, RunsAtMostJobsAtOnceAndMoreThanOne) {
  Scratch scratch;
  ASSERT_FALSE(scratch.dir.empty());
  // Each worker holds its slot, below jobs, alone: a file named by it,
  // made only when none is there.
  Delivered delivered = run(8, 3, [&](std::size_t, unsigned slot) {
    std::string mine = scratch.dir + "/slot-" + std::to_string(slot);
    int fd = open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return std::string("slot ") + std::to_string(slot) + " held twice";
    close(fd);
    usleep(100000);
    std::size_t running = scratch.files();
    unlink(mine.c_str());
    return slot < 3 ? std::to_string(running) : "slot " + std::to_string(slot);
  });
  std::size_t most = 0;
  for (const WorkerResult& result : delivered.results) {
    ASSERT_EQ(result.bytes.find("slot"), std::string::npos) << result.bytes;
    most = std::max(most, static_cast<std::size_t>(std::stoul(result.bytes)));
  }
  EXPECT_LE(most, 3u);
  EXPECT_GE(most, 2u);
}

TEST(RunWorkers, LargeResultsArriveWhole) {
  Delivered delivered = run(3, 3, [](std::size_t i, unsigned) {
    std::string bytes(3 << 20, static_cast<char>('a' + i));
    bytes[12345] = '\0';
    return bytes;
  });
  for (std::size_t i = 0; i < 3; ++i) {
    std::string expected(3 << 20, static_cast<char>('a' + i));
    expected[12345] = '\0';
    EXPECT_TRUE(delivered.results[i].bytes == expected) << "result " << i;
  }
}

TEST(RunWorkers, AWorkerThatDiesIsReportedAndTheOthersGoOn) {
  Delivered delivered = run(3, 2, [](std::size_t i, unsigned) -> std::string {
    if (i == 1) std::abort();
    if (i == 2) _exit(3);
    return "fine";
  });
  ASSERT_EQ(delivered.results.size(), 3u);
  EXPECT_TRUE(delivered.results[0].complete);
  EXPECT_EQ(delivered.results[0].bytes, "fine");
  EXPECT_FALSE(delivered.results[1].complete);
  EXPECT_EQ(delivered.results[1].failure, "the worker grading it was killed by signal 6");
  EXPECT_FALSE(delivered.results[2].complete);
  EXPECT_EQ(delivered.results[2].failure, "the worker grading it ended with status 3");
}

// A stop reaches the parent alone (kill PID): it stops the workers, reaps
// them and delivers nothing more. Each worker leaves a word saying whether
// it saw the stop. In a child process of its own, since a stop cannot be
// taken back.
TEST(RunWorkersDeathTest, AStopEndsEveryWorker) {
  // "fast": the child is a fork that shares the scratch directory.
  GTEST_FLAG_SET(death_test_style, "fast");
  Scratch scratch;
  ASSERT_FALSE(scratch.dir.empty());
  EXPECT_EXIT(
      {
        install_signal_handlers();
        std::size_t delivered = 0;
        OrError<ClassEnd> end = run_workers(
            4, 4,
            [&](std::size_t i, unsigned) {
              if (i == 0) kill(getppid(), SIGTERM);
              // A worker stops when asked, as grading does after a run.
              for (int tenth = 0; tenth < 50 && !stop_signal(); ++tenth) usleep(100000);
              std::string word = stop_signal() ? "stopped" : "waited out";
              if (FILE* file = std::fopen((scratch.dir + "/" + std::to_string(i)).c_str(), "w")) {
                std::fputs(word.c_str(), file);
                std::fclose(file);
              }
              return word;
            },
            [&](std::size_t, WorkerResult) { ++delivered; });
        std::exit(end && *end == ClassEnd::stopped && delivered == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  ASSERT_GE(scratch.files(), 1u);
  for (int i = 0; i < 4; ++i) {
    std::string word;
    if (FILE* file = std::fopen((scratch.dir + "/" + std::to_string(i)).c_str(), "r")) {
      char text[32] = {};
      word = std::fgets(text, sizeof text, file) ? text : "";
      std::fclose(file);
      EXPECT_EQ(word, "stopped") << "worker " << i;
    }
  }
}

#ifdef __linux__
// -j's default: the processors this process may use, not all those online.
TEST(ProcessorCount, CountsTheProcessorsAllowed) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  unsigned counted = processor_count();
  sched_setaffinity(0, sizeof before, &before);
  EXPECT_EQ(counted, 1u);
  EXPECT_EQ(processor_count(), static_cast<unsigned>(CPU_COUNT(&before)));
}
#endif

}  // namespace

// The progress line: counts, then the time left at the pace so far, once
// a program is graded and while some are not.
TEST(ClassProgress, Line) {
  struct Row {
    std::size_t graded, total, failing, not_graded;
    double seconds;
    const char* line;
  };
  const Row rows[] = {
      {0, 200, 0, 0, 5, "graded 0 of 200 programs, 0 failing, 0 not graded"},
      {37, 200, 3, 1, 27, "graded 37 of 200 programs, 3 failing, 1 not graded, about 2 min left"},
      {1, 4, 0, 0, 10, "graded 1 of 4 programs, 0 failing, 0 not graded, about 30 s left"},
      {1, 1, 1, 0, 10, "graded 1 of 1 program, 1 failing, 0 not graded"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(progress_line(row.graded, row.total, row.failing, row.not_graded, row.seconds),
              row.line);
}
