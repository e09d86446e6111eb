#include "tools/cli/RunProgram.h"

#include "tools/cli/Failure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cli {

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string* input) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw Failure{argv[0], "cannot make a pipe: " + SystemReason(errno)};
    int inputFds[2] = {-1, -1};
    if (input) {
        if (input->size() > 4096 || ::pipe2(inputFds, O_CLOEXEC) != 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            throw Failure{argv[0], "cannot make a pipe for its input: " +
                                       (input->size() > 4096 ? std::string("too long")
                                                             : SystemReason(errno))};
        }
        // Written before the program starts: the pipe's buffer holds it.
        const ssize_t put = ::write(inputFds[1], input->data(), input->size());
        ::close(inputFds[1]);
        if (put != static_cast<ssize_t>(input->size())) {
            ::close(inputFds[0]);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            throw Failure{argv[0], "cannot write its input: " + SystemReason(errno)};
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (input) ::close(inputFds[0]);

    ProgramRun run;
    if (spawned != 0) {
        ::close(pipeFds[0]);
        run.Output = SystemReason(spawned);
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.Output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw Failure{argv[0], "cannot wait for it: " + SystemReason(errno)};
    run.Started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!run.Started) run.Output = "not found, or it cannot be run";
    return run;
}

} // namespace cli
