// Loaded into the real client ahead of its libraries (LD_PRELOAD) to tell what its start
// does in which order, on standard error, line by line, beside the client's own log (the
// engine's helper processes inherit it: each line names its process, "start-order PID: "):
//  - "fontconfig first set up on the main thread|another thread (threads: ...)"
//    at the process's first call that sets fontconfig up, with the threads alive then;
//  - "environment written while N threads run: NAME added|replaced|kept|removed (by FILE)"
//    for each write of the environment once the process has more than one thread (setenv
//    beside another thread reading it is not safe; "kept": set again to the value it has),
//    with the variable's name, never its value, and the file of the code that asked (a
//    program's qputenv is Qt Core's).
// Each call goes on to the real function.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void say(const std::string &line)
{
    const std::string text = "start-order " + std::to_string(::getpid()) + ": " + line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

bool onMainThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

// The names of the process's threads, as the system shows them, and how many there are.
std::string threadNames(int &count)
{
    std::string names;
    count = 0;
    DIR *tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        ++count;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
        char name[32] = {};
        if (FILE *comm = std::fopen(path.c_str(), "re")) {
            if (std::fgets(name, sizeof name, comm) != nullptr)
                name[std::strcspn(name, "\n")] = '\0';
            std::fclose(comm);
        }
        names += names.empty() ? "" : ", ";
        names += name;
    }
    ::closedir(tasks);
    return names;
}

std::atomic_flag fontconfigSeen = ATOMIC_FLAG_INIT;

void fontconfigCalled()
{
    if (fontconfigSeen.test_and_set())
        return;
    int count = 0;
    const std::string names = threadNames(count);
    say(std::string("fontconfig first set up on ") + (onMainThread() ? "the main thread" : "another thread")
        + " (threads: " + names + ")");
}

// The file name of the program or library whose code is at `address`.
std::string fileOf(const void *address)
{
    Dl_info info {};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return "?";
    const char *slash = std::strrchr(info.dli_fname, '/');
    return slash ? slash + 1 : info.dli_fname;
}

// `value` null: the variable is removed.
void environmentWritten(const std::string &name, const char *value, const void *caller)
{
    int count = 0;
    threadNames(count);
    if (count <= 1)
        return;
    const char *before = std::getenv(name.c_str());
    const char *how = before == nullptr   ? (value == nullptr ? "kept" : "added")
        : value == nullptr                ? "removed"
        : std::strcmp(before, value) == 0 ? "kept"
                                          : "replaced";
    say("environment written while " + std::to_string(count) + " threads run: " + name + " " + how + " (by "
        + fileOf(caller) + ")");
}

template<typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// Fontconfig's ways in: the first call of any of them sets it up.
struct _FcConfig;

int FcInit()
{
    fontconfigCalled();
    return real<int (*)()>("FcInit")();
}

_FcConfig *FcInitLoadConfigAndFonts()
{
    fontconfigCalled();
    return real<_FcConfig *(*)()>("FcInitLoadConfigAndFonts")();
}

_FcConfig *FcConfigGetCurrent()
{
    fontconfigCalled();
    return real<_FcConfig *(*)()>("FcConfigGetCurrent")();
}

_FcConfig *FcConfigReference(_FcConfig *config)
{
    fontconfigCalled();
    return real<_FcConfig *(*)(_FcConfig *)>("FcConfigReference")(config);
}

int setenv(const char *name, const char *value, int overwrite) noexcept
{
    environmentWritten(name, value, __builtin_return_address(0));
    return real<int (*)(const char *, const char *, int)>("setenv")(name, value, overwrite);
}

int unsetenv(const char *name) noexcept
{
    environmentWritten(name, nullptr, __builtin_return_address(0));
    return real<int (*)(const char *)>("unsetenv")(name);
}

int putenv(char *text) noexcept
{
    const size_t nameLength = std::strcspn(text, "=");
    environmentWritten(std::string(text, nameLength), text[nameLength] == '=' ? text + nameLength + 1 : nullptr,
                       __builtin_return_address(0));
    return real<int (*)(char *)>("putenv")(text);
}

} // extern "C"
