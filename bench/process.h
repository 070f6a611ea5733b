#pragma once
// Process-level helpers for the benchmarks: fixture paths, the clock, CPU time, and child
// processes measured whole (start-up and teardown included).

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

inline std::string fixture(const std::string& name)
{
    const char* dir = std::getenv("VELMORA_FIXTURES");
    return (dir ? std::string(dir) : std::string(VELMORA_BINARY_DIR) + "/fixtures") + "/" + name;
}

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double seconds(const rusage& usage)
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// User plus system CPU seconds of the whole process (mpv's threads included).
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage);
}

struct ChildRun {
    bool ok{false};   // it ran and exited with 0
    std::string failure; // else why not: "exited with status 1", "killed by signal 11 (...)", ...
    double cpu{-1};   // user plus system CPU seconds of the whole child
    double wall{-1};  // from spawn to exit
    std::string out;  // its standard output
};

// Runs `args` (args[0] looked up on PATH unless it holds a '/') with standard input from
// /dev/null and standard output captured, and waits for it.
inline ChildRun runChild(std::vector<std::string> args)
{
    ChildRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return run;
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const double start = now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::array<char, 4096> buffer{};
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer.data(), buffer.size())) > 0;)
        run.out.append(buffer.data(), static_cast<std::size_t>(n));
    ::close(out[0]);
    if (spawned != 0) {
        run.failure = "cannot start " + args[0] + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        run.failure = std::string("cannot wait for it: ") + std::strerror(errno);
        return run;
    }
    run.wall = now() - start;
    run.cpu = seconds(usage);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFEXITED(status) && !run.ok)
        run.failure = "exited with status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        run.failure = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    return run;
}

} // namespace bench
