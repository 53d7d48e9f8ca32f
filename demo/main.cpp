// pelorin-demo: plays the service's web site, account server, guest site and betting
// pages on 127.0.0.1, one port each, so both programs can be tried and tested without
// the real service.
#include "Demo.h"
#include "Tls.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <httplib.h>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Set only by onStopSignal and polled by main's wait loop; zero means no stop was asked yet,
// otherwise it holds the number of the signal received.
volatile std::sig_atomic_t g_stopSignal = 0;

// Given to std::signal for SIGINT and SIGTERM, so it has C linkage and does nothing but store the
// signal number; main does the stopping.
extern "C" void onStopSignal(int signal)
{
    g_stopSignal = signal;
}

// One row per origin; its index in kOrigins is also its index in Options::ports and in main's
// servers, origins and threads arrays, so all of them must keep the same order. name prefixes log
// lines and errors, option is the port flag, and what with firstPage make up the start-up line.
struct OriginOption
{
    const char *name;
    const char *option;
    int defaultPort;
    const char *what;
    const char *firstPage;
};

// The ports the programs are built with by default (the CMake cache's origins).
constexpr std::array<OriginOption, 4> kOrigins = {{
    {"site", "--site-port", 18080, "web site", "/quenvel/index.php"},
    {"account", "--account-port", 18081, "account server, mailbox at", "/mailbox"},
    {"guest", "--guest-port", 18082, "guest site", "/vellguest/sokuhou/index.html"},
    {"bet", "--bet-port", 18083, "betting pages", "/ipat/main.php"},
}};

struct Options
{
    // Starts at each origin's default; a value of 0 asks the system for a free port when binding.
    std::array<int, 4> ports {kOrigins[0].defaultPort, kOrigins[1].defaultPort, kOrigins[2].defaultPort,
                              kOrigins[3].defaultPort};
    bool quiet = false;
    size_t logSize = 0; // grow the update log to this many bytes at start
    int latencyMs = 0; // held before every reply, as a distant server's round trip would
    std::string tlsDir; // HTTPS with server.crt and server.key from here; plain HTTP when empty
};

// Written to stdout for --help and to stderr after an unknown option.
void usage(std::FILE *to)
{
    std::fputs("usage: pelorin-demo [--site-port N] [--account-port N] [--guest-port N] [--bet-port N]\n"
               "                    [--log-size BYTES] [--latency MS] [--tls-dir DIR] [--quiet]\n"
               "\n"
               "Plays the service's four origins on 127.0.0.1 (defaults 18080, 18081, 18082, 18083).\n"
               "A port of 0 picks a free one; the first lines printed give the origins in use.\n"
               "--log-size gives the data-update log at least that many bytes of older history\n"
               "(POST size=BYTES to /pelorin/grow on the site does the same while it runs).\n"
               "--latency holds every reply of every origin MS milliseconds before it is sent\n"
               "(up to 60000), as a distant server's round trip would; 0, the default, holds none.\n"
               "--tls-dir serves every origin over HTTPS (https://127.0.0.1:N) with DIR/server.crt and\n"
               "DIR/server.key, as scripts/make-demo-ca makes them; without it, plain HTTP.\n"
               "--quiet leaves out the line per request; mails and published updates are always printed.\n"
               "SIGINT or SIGTERM stops the service.\n",
               to);
}

// Accepts one to five decimal digits up to 65535 and leaves port untouched otherwise; the
// five-digit cap keeps value below 100000, so the int cannot overflow. For example "8080" gives
// 8080, "0" gives 0 (any free port), and "65536", "+80" and "" are refused.
bool parsePort(std::string_view text, int &port)
{
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535)
        return false;
    port = value;
    return true;
}

// Returns 0 to go on, otherwise the exit code.
int parseArguments(int argc, char **argv, Options &options)
{
    // Options that take a value consume it with ++i, so the loop resumes after the value.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            // -1 tells main to exit with success without starting, unlike 2, which is a usage
            // error.
            return -1;
        }
        if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
            continue;
        }
        if (arg == "--log-size") {
            // Only the separate-argument form is read; when the flag is last, value stays empty
            // and the check below refuses it.
            const std::string_view value = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
            // The digit-only test refuses signs and spaces that stoull would accept, and twelve
            // digits at most keep stoull within unsigned long long, so the comparison with
            // UpdateLog::kMaxSize is reached without an exception.
            if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string_view::npos
                || std::stoull(std::string(value)) > UpdateLog::kMaxSize) {
                std::fprintf(stderr, "pelorin-demo: --log-size needs a number of bytes up to %zu\n",
                             UpdateLog::kMaxSize);
                return 2;
            }
            options.logSize = std::stoull(std::string(value));
            continue;
        }
        if (arg == "--tls-dir") {
            // An empty folder argument is refused here; whether the folder holds the key and
            // certificate is found out only when main makes the servers.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fputs("pelorin-demo: --tls-dir needs a folder\n", stderr);
                return 2;
            }
            options.tlsDir = argv[++i];
            continue;
        }
        if (arg == "--latency") {
            const std::string_view value = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
            // Five digits at most fit in int, so stoi returns before the 60000 ms limit is tested;
            // 0 is accepted and means no delay.
            if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string_view::npos
                || std::stoi(std::string(value)) > 60000) {
                std::fputs("pelorin-demo: --latency needs a number of milliseconds up to 60000\n", stderr);
                return 2;
            }
            options.latencyMs = std::stoi(std::string(value));
            continue;
        }
        // A port flag is accepted as "--site-port 8080" or as "--site-port=8080"; the inner loop
        // stops at the first origin whose flag matches.
        bool known = false;
        for (size_t o = 0; o < kOrigins.size() && !known; ++o) {
            const std::string_view option = kOrigins[o].option;
            std::string_view value;
            if (arg == option) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "pelorin-demo: %s needs a port number\n", kOrigins[o].option);
                    return 2;
                }
                value = argv[++i];
            } else if (arg.size() > option.size() && arg.substr(0, option.size()) == option
                       && arg[option.size()] == '=') {
                // The text after '=' is the value; "--site-port=" leaves it empty, and parsePort
                // refuses it.
                value = arg.substr(option.size() + 1);
            } else {
                // This continue moves on to the next origin's flag, not to the next argument.
                continue;
            }
            known = true;
            if (!parsePort(value, options.ports[o])) {
                std::fprintf(stderr, "pelorin-demo: %s: not a port number: %.*s\n", kOrigins[o].option,
                             static_cast<int>(value.size()), value.data());
                return 2;
            }
        }
        if (!known) {
            std::fprintf(stderr, "pelorin-demo: unknown option %.*s\n", static_cast<int>(arg.size()), arg.data());
            usage(stderr);
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    // A negative code comes only from --help, which exits with success; a positive one is returned
    // as the exit code.
    if (const int code = parseArguments(argc, argv, options); code != 0)
        return code < 0 ? EXIT_SUCCESS : code;

    // Installed only after parsing, so help and argument errors exit before any handler exists.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#ifdef SIGPIPE
    // A browser that goes away mid-reply must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // console and demo are shared by the handlers and loggers of all four servers and outlive
    // them, since every server thread is joined before main returns.
    Console console;
    Demo demo(console);
    if (options.logSize > 0)
        demo.updateLog.grow(options.logSize, std::time(nullptr));
    std::array<std::unique_ptr<httplib::Server>, 4> servers;
    for (auto &server : servers) {
        std::string error;
        // All four servers are made before any binds, so a bad --tls-dir ends the program before a
        // port is taken; with an empty tlsDir the server is plain HTTP.
        server = tls::makeServer(options.tlsDir, error);
        if (!server) {
            std::fprintf(stderr, "pelorin-demo: --tls-dir: %s\n", error.c_str());
            return EXIT_FAILURE;
        }
    }
    // Pointers into demo, in kOrigins order, so the loop below writes each origin's address, with
    // its real port, where the routes read it.
    std::array<std::string *, 4> origins = {&demo.siteOrigin, &demo.accountOrigin, &demo.guestOrigin, &demo.betOrigin};

    // Bind all four before announcing any, so that a printed origin already accepts
    // connections and a port in use stops the demo before it half starts.
    for (size_t i = 0; i < servers.size(); ++i) {
        int port = options.ports[i];
        bool bound = false;
        if (port == 0) {
            // Port 0 means any free port: the chosen port is returned, and a value not above zero
            // means the bind failed.
            port = servers[i]->bind_to_any_port("127.0.0.1");
            bound = port > 0;
        } else {
            bound = servers[i]->bind_to_port("127.0.0.1", port);
        }
        if (!bound) {
            // The port printed is the one asked for, so it shows 0 when any free port was
            // requested.
            std::fprintf(stderr, "pelorin-demo: cannot listen on 127.0.0.1:%d for the %s (is the port in use?)\n",
                         options.ports[i], kOrigins[i].name);
            return EXIT_FAILURE;
        }
        *origins[i] = std::string(tls::scheme(options.tlsDir)) + "://127.0.0.1:" + std::to_string(port);
    }

    // Routes are added only after every origin string holds its final address; the site server
    // carries three sets of routes.
    addSiteRoutes(*servers[0], demo);
    addDownloadRoutes(*servers[0]);
    addWindowRoutes(*servers[0]);
    addAccountRoutes(*servers[1], demo);
    addGuestRoutes(*servers[2], demo);
    addBetRoutes(*servers[3], demo);
    for (size_t i = 0; i < servers.size(); ++i) {
        // Idle keep-alive connections hold a worker until this runs out, also at shutdown.
        servers[i]->set_keep_alive_timeout(2);
        // Every reply waits, whichever route (or none) made it: the hook runs as each
        // reply is about to be written, after its handler.
        if (options.latencyMs > 0) {
            // Each reply sleeps on the worker thread serving it, so a slow reply holds that worker
            // for the whole delay.
            const std::chrono::milliseconds latency(options.latencyMs);
            servers[i]->set_post_routing_handler(
                [latency](const httplib::Request &, httplib::Response &) { std::this_thread::sleep_for(latency); });
        }
        if (!options.quiet) {
            const char *name = kOrigins[i].name;
            // The name points into kOrigins, which lives for the whole program; a line reads, for
            // example, "[site] GET /quenvel/index.php -> 200".
            servers[i]->set_logger([&console, name](const httplib::Request &req, const httplib::Response &res) {
                console.say(std::string("[") + name + "] " + req.method + " " + req.target + " -> "
                            + std::to_string(res.status));
            });
        }
    }

    for (size_t i = 0; i < servers.size(); ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%-8s %s  (%s %s%s)", kOrigins[i].name, origins[i]->c_str(), kOrigins[i].what,
                      origins[i]->c_str(), kOrigins[i].firstPage);
        console.say(line);
    }
    console.say(std::string("demo account: ") + AccountStore::kDemoAddress + " / " + AccountStore::kDemoPassword + " ("
                + std::to_string(AccountStore::kDemoPoints) + " points)");
    console.say("ready; Ctrl+C stops the demo");

    // Counts listen loops that have returned; one returning before any stop signal means a server
    // failed.
    std::atomic<int> ended {0};
    std::array<std::thread, 4> threads;
    for (size_t i = 0; i < servers.size(); ++i) {
        // The thread holds a reference to the server, which its unique_ptr keeps alive until after
        // the join below.
        threads[i] = std::thread([&server = *servers[i], &ended] {
            server.listen_after_bind();
            ++ended;
        });
    }

    // The signal handler only sets a flag; the servers are stopped from here.
    while (g_stopSignal == 0 && ended == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Decided before stop(), because stopping makes every listen loop return and raise ended,
    // which would otherwise look like a failure.
    const bool failed = g_stopSignal == 0;

    // Every server is stopped, also when only one failed, so that all threads finish and can be
    // joined.
    for (auto &server : servers)
        server->stop();
    for (std::thread &thread : threads)
        thread.join();
    if (failed) {
        std::fputs("pelorin-demo: a server stopped unexpectedly\n", stderr);
        return EXIT_FAILURE;
    }
    console.say("stopped");
    return EXIT_SUCCESS;
}
