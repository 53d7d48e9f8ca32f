// Runs a program and tells the most memory it held: the peak resident set size of the
// program, in KiB, as the kernel counted it, written to the file named first once the
// program has ended. The rest of the arguments are the program and its own; its standard
// streams are this one's. Exit status: the program's, or 127 when it could not be run.
//
// The count a process gets for a child includes what the child's parent held when the
// child was made; this launcher holds next to nothing, so what it reports is the
// program's own.
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 127;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0)
        return 127;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 127;
    FILE *out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0)
        return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
