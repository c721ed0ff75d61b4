#include "EditorHarness.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

// The framework's own step of its message loop (Linux), which the page tests
// drive themselves so that several of them can run in one program.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace morkhaal::test
{
namespace
{
constexpr const char* childVariable = "MORKHAAL_EDITOR_TEST_CHILD";

juce::StringArray ownArguments()
{
    juce::MemoryBlock raw;
    juce::File ("/proc/self/cmdline").loadFileAsData (raw);
    juce::StringArray args;
    const auto* text = static_cast<const char*> (raw.getData());
    for (size_t start = 0, i = 0; i < raw.getSize(); ++i)
    {
        if (text[i] == 0)
        {
            args.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
            start = i + 1;
        }
    }
    return args;
}

// The web view runs the web engine in a child process. A plug-in binary is
// loaded into it as a library, which an executable such as this one cannot
// be; a standalone application is started again with a marker argument
// instead. The page test therefore poses as a standalone application, and
// this program answers that marker by becoming the web engine's process.
class WebEngineChild : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto args = ownArguments();
        if (args.size() < 2 || args[1] != "--juce-gtkwebkitfork-child")
            return;

        std::vector<std::string> storage;
        for (const auto& a : args)
            storage.push_back (a.toStdString());
        std::vector<const char*> argv;
        for (const auto& a : storage)
            argv.push_back (a.c_str());
        std::_Exit (juce_gtkWebkitMain ((int) argv.size(), argv.data()));
    }
};

[[maybe_unused]] auto* const webEngineChild = ::testing::AddGlobalTestEnvironment (new WebEngineChild);

juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

bool isEditorPageChild()
{
    return std::getenv (childVariable) != nullptr;
}

juce::File findOnPath (const juce::String& program)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        const auto candidate = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile (program) : juce::File();
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

juce::String runPageTestUnderXvfb (const juce::File& xvfbRun, const juce::StringArray& environment, const juce::String& filter)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray command { "timeout", "900", "env", juce::String (childVariable) + "=1" };
    command.addArray (environment);
    command.addArray ({ xvfbRun.getFullPathName(), "-a", "-s", "-screen 0 1600x1200x24",
                        self.getFullPathName(), "--gtest_filter=" + filter });

    // The outer time limit only keeps a wedged web engine from hanging the run.
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start " + command.joinIntoString (" ");

    const auto output = child.readAllProcessOutput();
    return child.getExitCode() == 0 ? output : "exit code " + juce::String (child.getExitCode()) + "\n" + output;
}

int killOwnWebEngineChildren()
{
    // Files under /proc report a size of 0, so they are read as streams.
    const auto read = [] (const juce::File& f)
    {
        std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
        std::string text { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
        std::replace (text.begin(), text.end(), '\0', ' ');
        return juce::String (text);
    };

    int killed = 0;
    for (const auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! dir.getFileName().containsOnly ("0123456789"))
            continue;

        const auto stat = read (dir.getChildFile ("stat"));
        const auto parent = stat.fromLastOccurrenceOf (")", false, false).trim()
                                .fromFirstOccurrenceOf (" ", false, false).getIntValue();
        if (parent != (int) getpid() || ! read (dir.getChildFile ("cmdline")).contains ("--juce-gtkwebkitfork-child"))
            continue;

        if (kill ((pid_t) dir.getFileName().getIntValue(), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

NoApplicationScope::NoApplicationScope() : previous (juce::JUCEApplicationBase::createInstance)
{
    juce::JUCEApplicationBase::createInstance = noApplication;
}

NoApplicationScope::~NoApplicationScope()
{
    juce::JUCEApplicationBase::createInstance = previous;
}

//==============================================================================
juce::String Script::run()
{
    started = juce::Time::getMillisecondCounter();
    finished = false;
    startTimer (50);
    // The framework's dispatch loop can be stopped only once in a program's
    // life (a stopped loop refuses every later message), and one program runs
    // the page tests of several files: this loop ends with its own script.
    while (! finished)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (false))
            juce::Thread::sleep (1);
    return failedStep;
}

void Script::timerCallback()
{
    if (index >= steps.size())
        return finish ({});

    if (juce::Time::getMillisecondCounter() - started > 120000)
        return finish (steps[index].first);

    if (steps[index].second())
        ++index;
}

void Script::finish (const juce::String& failed)
{
    stopTimer();
    failedStep = failed;
    finished = true;
}

//==============================================================================
bool PageQuery::answers (const juce::String& script, const juce::String& expected)
{
    if (latest == expected && lastScript == script)
        return true;

    if (! pending)
    {
        pending = true;
        lastScript = script;
        editor()->getWebView().evaluateJavascript (script, [this, script, sentIn = generation] (juce::WebBrowserComponent::EvaluationResult r)
        {
            if (sentIn != generation)
                return;
            pending = false;
            latest = r.getResult() != nullptr ? r.getResult()->toString() : juce::String ("<error>");
            lastScript = script;
        });
    }

    return false;
}

void PageQuery::reset()
{
    ++generation;
    pending = false;
    latest = {};
    lastScript = {};
}
} // namespace morkhaal::test
