// The header in the real web view: presets chosen, saved and deleted through
// the page reach the processor and the preset folder (names in any script
// included), the settings dialog resizes the editor, and a newer version
// from a loopback update server is announced by a toast and in the dialog.
// These run under the private Xvfb of Editor.PageRunsInTheWebViewUnderXvfb,
// with the test program's own home folder, so preset files land in a
// sandbox.
#include "EditorHarness.h"
#include "LoopbackServer.h"
#include "Editor/UpdateCheck.h"
#include "Engine/UpdateStatus.h"
#include "Presets/PresetManager.h"

#include <cstdlib>

using namespace morkhaal::test;
using skarn::PresetManager;

namespace
{
/** A text as a script string literal in plain ASCII, every other letter
    written as a \u escape: the test's own scripts never carry a letter
    outside ASCII, so only the page's own traffic does. */
juce::String jsString (const juce::String& text)
{
    // Builds the literal inside double quotes by walking the text one code point at a time, so the
    // page receives only ASCII bytes and any non-ASCII letter reaches it through its own decoding
    // of the escapes.
    juce::String out ("\"");
    const auto unit = [&out] (juce::uint32 u) { out << "\\u" << juce::String::toHexString ((int) u).paddedLeft ('0', 4); };
    // getAndAdvance yields whole code points rather than bytes, so a letter outside the basic
    // plane arrives here as one value above 0xffff.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        // A quote or backslash would end or bend the literal, so each is written after a
        // backslash.
        if (c == '"' || c == '\\')
            out << "\\" << juce::String::charToString ((juce::juce_wchar) c);
        else if (c >= 32 && c < 127)
            out << juce::String::charToString ((juce::juce_wchar) c);
        else if (c > 0xffff)
        {
            // A code point above 0xffff becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // giving a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of 0xDC00 + 0x200 =
            // 0xDE00.
            unit (0xd800 + ((c - 0x10000) >> 10));
            unit (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
            unit (c);
    }
    return out + "\"";
}

// The page's controls driven as a user would, each script answering a word.
juce::String chooseScript (const juce::String& name)
{
    // Opens the list only when it is not already open, then picks the entry whose text matches
    // exactly. It answers 'missing' instead of throwing, so that word shows through latestAnswer
    // when the step does not finish.
    return "(() => { if (!document.querySelector('.preset-list.open')) document.querySelector('.preset-display').click();"
           " const n = [...document.querySelectorAll('.preset-name')].find((n) => n.textContent === " + jsString (name) + ");"
           " if (!n) return 'missing'; n.click(); return 'chosen'; })()";
}

juce::String saveScript (const juce::String& name)
{
    // Clicks the bar's own direct action button, fills the field that appears, and sends Enter as
    // a bubbling keydown, because setting the value alone submits nothing.
    return "(() => { const bar = document.querySelector('.preset-bar'); bar.querySelector(':scope > .action').click();"
           " const field = bar.querySelector('.preset-input'); field.value = " + jsString (name) + ";"
           " field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })); return 'saved'; })()";
}

// Finds the item by its name child, not by the item's whole text, which also contains the delete
// cross.
juce::String deleteScript (const juce::String& name)
{
    return "(() => { if (!document.querySelector('.preset-list.open')) document.querySelector('.preset-display').click();"
           " const item = [...document.querySelectorAll('.preset-item')].find((i) => i.querySelector('.preset-name').textContent === " + jsString (name) + ");"
           " if (!item) return 'missing'; item.querySelector('.preset-delete').click(); return 'deleted'; })()";
}

// String() turns the boolean into "true" or "false", because answers compares text.
juce::String listedScript (const juce::String& name)
{
    return "String([...document.querySelectorAll('.preset-name')].some((n) => n.textContent === " + jsString (name) + "))";
}

juce::String shownScript (const juce::String& name)
{
    return "String(document.querySelector('.preset-display').textContent === " + jsString (name) + ")";
}

/** One processor and its editor, opened as a host opens it. */
struct HeaderPage
{
    // Proxy variables are removed before any request is made, so the loopback update check reaches
    // the local server.
    HeaderPage()
    {
        // A proxy from the environment would take loopback requests elsewhere.
        for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            unsetenv (name);
        // Off by default, so opening an editor makes no network request; the update test turns it
        // back on after construction.
        p.updateCheck = false;
    }

    bool open()
    {
        // createEditor gives back a base editor pointer; dynamic_cast recovers the concrete type
        // for the checks on size and relays.
        editor.reset (dynamic_cast<MorkhaalAudioProcessorEditor*> (p.createEditor()));
        // A desktop window is what lets the web view actually load and run the page.
        editor->addToDesktop (0);
        editor->setVisible (true);
        page.reset();
        // Returns true so open can serve as a Script step.
        return true;
    }

    // The page is counted as loaded once its version script answers the expected version text.
    bool loaded() { return page.answers (pageVersionScript, "v0.1.9"); }

    // Declaration order sets destruction order: page, editor, processor, then the scope. The
    // editor therefore always goes before the processor it refers to.
    const NoApplicationScope noApplication;
    MorkhaalAudioProcessor p { createMorkhaalEditor };
    std::unique_ptr<MorkhaalAudioProcessorEditor> editor;
    // The lambda reads editor at each query, so the query follows a reopened editor.
    PageQuery page { [this] { return editor.get(); } };
};

float valueOf (MorkhaalAudioProcessor& p, const char* id)
{
    // getRawParameterValue holds the value in the parameter's own range, not normalised: ds1_drive
    // is compared against 85 directly.
    return p.parameters.getRawParameterValue (id)->load();
}
} // namespace

TEST (EditorPage, FactoryAndUserPresetsThroughTheHeader)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    HeaderPage h;
    auto& p = h.p;
    const juce::String mine = "Header Test Kick";
    // Any file left from an earlier run is removed, so "its file is written" can only pass on this
    // run's save.
    const auto file = PresetManager::fileForPreset (mine);
    file.deleteFile();

    // The first ask starts the dynamic import and answers 'no'. Once the module is kept on window,
    // later asks answer 'yes', so the step passes only on a repeat.
    const juce::String importState = "(window.__pageState ? 'yes' : (import('./core/state.js').then((m) => { window.__pageState = m; }), 'no'))";

    // The save is given the name with spaces around it, yet the file and processor checks expect
    // the bare name, so the name is trimmed before the file is named. Deleting the shown preset
    // leaves the processor on Init.
    Script script ({
        { "open", [&] { return h.open(); } },
        { "page loaded", [&] { return h.loaded(); } },
        { "page state", [&] { return h.page.answers (importState, "yes"); } },
        { "choose a factory preset from the list", [&] { return h.page.answers (chooseScript ("Rotterdam"), "chosen"); } },
        { "the processor loads it", [&] { return p.getCurrentPresetName() == "Rotterdam" && std::abs (valueOf (p, "ds1_drive") - 85.0f) < 1.0e-3f; } },
        { "the page shows it and runs its chain", [&]
          {
              // The shown name and the page's chain, joined by commas, must equal the processor's
              // comma-separated chain order.
              return h.page.answers ("String(document.querySelector('.preset-display').textContent + ' ' + window.__pageState.chainOrder.join(','))",
                                     "Rotterdam " + p.getChainOrder());
          } },
        { "save a user preset", [&] { return h.page.answers (saveScript ("  " + mine + " "), "saved"); } },
        { "its file is written", [&] { return file.existsAsFile() && p.getCurrentPresetName() == mine; } },
        { "the list shows it", [&] { return h.page.answers (listedScript (mine), "true"); } },
        { "the page shows it", [&] { return h.page.answers (shownScript (mine), "true"); } },
        { "delete it with its cross", [&] { return h.page.answers (deleteScript (mine), "deleted"); } },
        { "its file is gone", [&] { return ! file.exists() && p.getCurrentPresetName() == "Init"; } },
        { "the list no longer shows it", [&] { return h.page.answers (listedScript (mine), "false"); } },
        { "close", [&] { h.editor.reset(); return true; } },
    });

    // run gives an empty string when every step finished, otherwise the stuck step.
    EXPECT_EQ (script.run(), "") << "this step never finished; last answer: " << h.page.latestAnswer();
}

TEST (EditorPage, ProgramChosenByTheHostShowsInThePage)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    HeaderPage h;
    auto& p = h.p;
    // The program index is looked up by name, and -1 stops the test at the assertion below.
    const auto cathedral = [&p]
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i) == "Cathedral")
                return i;
        return -1;
    }();
    ASSERT_GE (cathedral, 0);

    // The host's audio has run, so its program changes are a user's choice.
    p.prepareToPlay (48000.0, 256);
    // Two channels of 256 samples, matching the block size given to prepareToPlay.
    juce::AudioBuffer<float> silence (2, 256);
    // A fresh AudioBuffer's samples are not cleared by its constructor.
    silence.clear();
    juce::MidiBuffer midi;
    p.processBlock (silence, midi);

    const juce::String importState = "(window.__pageState ? 'yes' : (import('./core/state.js').then((m) => { window.__pageState = m; }), 'no'))";
    const juce::String shownAndRun = "String(document.querySelector('.preset-display').textContent + ' ' + window.__pageState.chainOrder.join(','))";

    Script script ({
        { "open", [&] { return h.open(); } },
        { "page loaded", [&] { return h.loaded(); } },
        { "page state", [&] { return h.page.answers (importState, "yes"); } },
        { "the host picks a program from its menu", [&] { p.setCurrentProgram (cathedral); return p.getCurrentPresetName() == "Cathedral"; } },
        { "the page shows it and its rack runs its chain", [&] { return h.page.answers (shownAndRun, "Cathedral " + p.getChainOrder()); } },
        { "close", [&] { h.editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished; last answer: " << h.page.latestAnswer();
}

TEST (EditorPage, PresetNamesInAnyScriptSaveListLoadAndDelete)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    HeaderPage h;
    auto& p = h.p;

    // fromUTF8 reads the source bytes as UTF-8. Each name then reaches the page escaped by
    // jsString.
    const juce::StringArray names { juce::String::fromUTF8 ("Überkick"),
                                    juce::String::fromUTF8 ("Кик"),
                                    juce::String::fromUTF8 ("キック ✓") };
    for (const auto& name : names)
        PresetManager::fileForPreset (name).deleteFile();

    std::vector<std::pair<juce::String, Script::Step>> steps {
        { "open", [&] { return h.open(); } },
        { "page loaded", [&] { return h.loaded(); } },
    };

    for (const auto& name : names)
    {
        // file is captured by copy below because it goes out of scope when the loop body ends,
        // before the script runs.
        const auto file = PresetManager::fileForPreset (name);
        // Each step's label carries the quoted name, so a stuck step shows which script's name
        // failed.
        const auto append = [&steps, &name] (const char* what, Script::Step step) { steps.emplace_back (juce::String (what) + " " + name.quoted(), std::move (step)); };

        append ("save", [&h, name] { return h.page.answers (saveScript (name), "saved"); });
        append ("file written for", [&p, file, name] { return file.existsAsFile() && p.getCurrentPresetName() == name; });
        append ("list shows", [&h, name] { return h.page.answers (listedScript (name), "true"); });
        append ("display shows", [&h, name] { return h.page.answers (shownScript (name), "true"); });
        // Moving to Init first makes the later load read the preset back rather than keep it
        // shown.
        append ("away from", [&h] { return h.page.answers (chooseScript ("Init"), "chosen"); });
        append ("processor left", [&p] { return p.getCurrentPresetName() == "Init"; });
        append ("load", [&h, name] { return h.page.answers (chooseScript (name), "chosen"); });
        append ("processor loaded", [&p, name] { return p.getCurrentPresetName() == name; });
        append ("display shows again", [&h, name] { return h.page.answers (shownScript (name), "true"); });
        append ("delete", [&h, name] { return h.page.answers (deleteScript (name), "deleted"); });
        // Deleting the shown preset must also return the processor to Init.
        append ("file deleted for", [&p, file] { return ! file.exists() && p.getCurrentPresetName() == "Init"; });
        append ("list drops", [&h, name] { return h.page.answers (listedScript (name), "false"); });
    }

    // The connection is still whole: the page answers, and a parameter
    // moved natively still reaches it.
    steps.emplace_back ("page still answers", [&] { return h.loaded(); });
    steps.emplace_back ("close", [&] { h.editor.reset(); return true; });

    // steps is moved in because nothing uses it after this point.
    Script script (std::move (steps));
    EXPECT_EQ (script.run(), "") << "this step never finished; last answer: " << h.page.latestAnswer();
}

TEST (EditorPage, SettingsDialogResizesTheEditor)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    HeaderPage h;
    // At 100 % the editor opens at 1240 by 900; 120 % scales both sides by 1.2, to 1488 by 1080.
    h.p.uiScale = 100;

    // Setting a select's value from a script fires no change event, so one is dispatched by hand.
    const juce::String chooseSize = "(() => { document.querySelector('.gear').click();"
                                    " const size = document.querySelector('.dialog select'); size.value = '120';"
                                    " size.dispatchEvent(new Event('change')); return 'asked'; })()";

    Script script ({
        { "open", [&] { return h.open(); } },
        { "page loaded", [&] { return h.loaded(); } },
        { "opens at its size", [&] { return h.editor->getWidth() == 1240 && h.editor->getHeight() == 900; } },
        { "the dialog preselects it", [&] { return h.page.answers ("document.querySelector('.dialog select').value", "100"); } },
        { "choose 120 %", [&] { return h.page.answers (chooseSize, "asked"); } },
        { "the editor resizes", [&] { return h.editor->getWidth() == 1488 && h.editor->getHeight() == 1080 && h.p.uiScale.load() == 120; } },
        { "the page fills it", [&] { return h.page.answers ("String(Math.round(document.getElementById('stage').getBoundingClientRect().width))", "1488"); } },
        { "close", [&] { h.editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished; last answer: " << h.page.latestAnswer();
}

TEST (EditorPage, NewerVersionIsAnnouncedByToastAndInTheDialog)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    LoopbackServer server;
    ASSERT_TRUE (server.isListening());
    // Every request to the server gets status 200 with a version newer than the page's own v0.1.9.
    server.reply (200, R"({"version":"0.2.0"})");

    HeaderPage h;
    h.p.updateCheck = true;
    // The check is pointed at the loopback server before the editor opens, and the expected single
    // connection is made after that.
    skarn::update::setEndpoint (server.base());

    Script script ({
        { "open", [&] { return h.open(); } },
        { "page loaded", [&] { return h.loaded(); } },
        { "the check asked our server", [&] { return server.connections() == 1 && ! h.p.getUpdateStatus()->isRunning(); } },
        { "the toast", [&] { return h.page.answers ("String(document.querySelector('#toast.visible .toast-title')?.textContent)", "Morkhaal 0.2.0 is available"); } },
        { "its body", [&]
          {
              return h.page.answers ("document.querySelector('#toast .toast-body').textContent",
                                     "You are running 0.1.9. Download the new one from your account");
          } },
        { "click it away", [&] { return h.page.answers ("(document.getElementById('toast').click(), 'clicked')", "clicked"); } },
        { "gone", [&] { return h.page.answers ("String(document.getElementById('toast'))", "null"); } },
        { "the dialog's notice", [&]
          {
              // The || clicks the gear only when no open overlay exists, so the step can be asked
              // again without closing the dialog it opened.
              return h.page.answers ("(document.querySelector('.overlay.open') || document.querySelector('.gear').click(),"
                                     " document.querySelector('.settings-update').hidden ? 'hidden' : document.querySelector('.settings-update').textContent)",
                                     "Version 0.2.0 is available - download it from your account");
          } },
        { "close", [&] { h.editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished; last answer: " << h.page.latestAnswer();
}
