// The web view's engine runs in child processes. When the application that
// owns them dies without closing its editor (a crash, a kill, a host's
// force-quit), they must go with it rather than linger and spin. The test
// starts the standalone application, and our own plug-in host with each
// format's editor, on a private X server that stays up after the kill, so
// the children cannot simply be taken down by losing their display, and
// watches every process the program started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <ostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

std::string findOnPath (const std::string& program)
{
    const char* path = std::getenv ("PATH");
    std::stringstream dirs (path != nullptr ? path : "");
    for (std::string dir; std::getline (dirs, dir, ':');)
    {
        const auto candidate = dir + "/" + program;
        if (! dir.empty() && access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

struct ProcessInfo
{
    pid_t parent = 0;
    char state = '?';
    unsigned long long startTime = 0; // tells a pid apart from a later reuse
};

// One process's line of /proc/<pid>/stat; the command name is in brackets and
// may itself hold spaces or brackets, so the fields are read after the last ')'.
bool readProcess (pid_t pid, ProcessInfo& info)
{
    const auto stat = readFile ("/proc/" + std::to_string (pid) + "/stat");
    const auto close = stat.rfind (')');
    if (close == std::string::npos)
        return false;

    std::istringstream fields (stat.substr (close + 2));
    std::string skip;
    fields >> info.state >> info.parent;
    for (int field = 5; field < 22; ++field)
        fields >> skip;
    fields >> info.startTime;
    return ! fields.fail();
}

std::string commandLine (pid_t pid)
{
    auto text = readFile ("/proc/" + std::to_string (pid) + "/cmdline");
    std::replace (text.begin(), text.end(), '\0', ' ');
    return text;
}

std::map<pid_t, ProcessInfo> allProcesses()
{
    std::map<pid_t, ProcessInfo> result;

    if (auto* dir = opendir ("/proc"))
    {
        while (auto* entry = readdir (dir))
        {
            const auto pid = (pid_t) std::atoi (entry->d_name);
            ProcessInfo info;
            if (pid > 0 && readProcess (pid, info))
                result[pid] = info;
        }
        closedir (dir);
    }
    return result;
}

std::map<pid_t, ProcessInfo> descendantsOf (pid_t root)
{
    const auto all = allProcesses();
    std::map<pid_t, ProcessInfo> found;
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& [pid, info] : all)
        {
            if (found.count (pid) == 0 && (info.parent == root || found.count (info.parent) != 0))
            {
                found[pid] = info;
                grew = true;
            }
        }
    }
    return found;
}

bool stillRunning (pid_t pid, const ProcessInfo& when)
{
    ProcessInfo now;
    return readProcess (pid, now) && now.startTime == when.startTime && now.state != 'Z' && now.state != 'X';
}

pid_t spawn (const std::vector<std::string>& args, const std::vector<std::string>& environment, int keepOpen = -1)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    const auto pid = fork();
    if (pid == 0)
    {
        const auto devNull = open ("/dev/null", O_RDWR);
        dup2 (devNull, STDIN_FILENO);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);
        if (keepOpen >= 0)
            fcntl (keepOpen, F_SETFD, 0);
        for (const auto& variable : environment)
            putenv (const_cast<char*> (variable.c_str()));
        execv (argv[0], argv.data());
        _exit (127);
    }
    return pid;
}

/** A private X server on a display number of its own choosing, up for the
    whole test so that only the kill can end the web engine. */
class PrivateXServer
{
public:
    explicit PrivateXServer (const std::string& xvfb)
    {
        int fds[2];
        if (pipe2 (fds, O_CLOEXEC) != 0)
            return;

        pid = spawn ({ xvfb, "-displayfd", std::to_string (fds[1]), "-screen", "0", "1600x1200x24", "-nolisten", "tcp" },
                     {}, fds[1]);
        ::close (fds[1]);

        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        const auto deadline = Clock::now() + std::chrono::seconds (30);
        while (Clock::now() < deadline && poll (&p, 1, 100) >= 0)
        {
            char c = 0;
            if ((p.revents & (POLLIN | POLLHUP)) == 0)
                continue;
            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close (fds[0]);

        if (! number.empty())
            display = ":" + number;
    }

    ~PrivateXServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    std::string display;

private:
    pid_t pid = -1;
};

struct KillCase
{
    const char* name;
    std::vector<std::string> command;
    int signalNumber;
};

// Names the case in CTest's listing instead of its bytes.
[[maybe_unused]] void PrintTo (const KillCase& c, std::ostream* os)
{
    *os << c.name;
}

class WebViewChildLifetime : public ::testing::TestWithParam<KillCase> {};

TEST_P (WebViewChildLifetime, WebEngineGoesWithTheKilledApplication)
{
    const auto xvfb = findOnPath ("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb is not installed";

    PrivateXServer server (xvfb);
    ASSERT_FALSE (server.display.empty()) << "the private X server did not start";

    const auto app = spawn (GetParam().command, { "DISPLAY=" + server.display });
    ASSERT_GT (app, 0);

    // Generous: only there to end a hung start. The page's own process is the
    // sign that the whole engine is up.
    std::map<pid_t, ProcessInfo> started;
    const auto startDeadline = Clock::now() + std::chrono::seconds (90);
    bool engineUp = false;
    while (! engineUp && Clock::now() < startDeadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        started = descendantsOf (app);
        for (const auto& entry : started)
            engineUp = engineUp || commandLine (entry.first).find ("WebKitWebProcess") != std::string::npos;
    }

    if (! engineUp)
    {
        kill (app, SIGKILL);
        waitpid (app, nullptr, 0);
        for (const auto& [pid, info] : started)
            if (stillRunning (pid, info))
                kill (pid, SIGKILL);
        FAIL() << GetParam().name << ": the editor's web engine never started";
    }

    // Let the page finish loading, as a user would have it open.
    std::this_thread::sleep_for (std::chrono::seconds (2));
    started = descendantsOf (app);

    ASSERT_EQ (kill (app, GetParam().signalNumber), 0);
    waitpid (app, nullptr, 0);
    const auto killedAt = Clock::now();

    std::map<pid_t, ProcessInfo> survivors = started;
    while (! survivors.empty() && Clock::now() - killedAt < std::chrono::seconds (2))
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        for (auto it = survivors.begin(); it != survivors.end();)
            it = stillRunning (it->first, it->second) ? std::next (it) : survivors.erase (it);
    }

    std::string report;
    for (const auto& [pid, info] : survivors)
    {
        report += "\n  " + std::to_string (pid) + ": " + commandLine (pid);
        kill (pid, SIGKILL);
    }

    EXPECT_TRUE (survivors.empty()) << "2 s after " << GetParam().name << ", "
                                    << survivors.size() << " of the " << started.size()
                                    << " processes it started were still running:" << report;
}

// A plug-in's engine is started through a loader program rather than by the
// host itself, so the plug-in formats are covered as well.
INSTANTIATE_TEST_SUITE_P (Programs, WebViewChildLifetime,
                          ::testing::Values (KillCase { "StandaloneSIGKILL", { MORKHAAL_STANDALONE_PATH }, SIGKILL },
                                             KillCase { "StandaloneSIGTERM", { MORKHAAL_STANDALONE_PATH }, SIGTERM },
                                             KillCase { "HostWithVST3SIGKILL", { MORKHAAL_HOST_PATH, "--hold-editor", "vst3" }, SIGKILL },
                                             KillCase { "HostWithLV2SIGKILL", { MORKHAAL_HOST_PATH, "--hold-editor", "lv2" }, SIGKILL }),
                          [] (const auto& test) { return std::string (test.param.name); });
} // namespace
