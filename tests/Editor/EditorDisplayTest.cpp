// The display in the real web view: a band node of EQ 1 dragged with pointer
// events moves the processor's band, and audio running through the processor
// shows up as spectrum on the picture. Run under the private Xvfb of
// Editor.PageRunsInTheWebViewUnderXvfb with the other EditorPage tests.
#include "EditorHarness.h"
#include "TestHelpers.h"

using namespace morkhaal::test;

namespace
{
/** The processor with the full view open on EQ 1, and its editor on screen. */
struct OpenEditor
{
    MorkhaalAudioProcessor p { createMorkhaalEditor };
    std::unique_ptr<MorkhaalAudioProcessorEditor> editor;
    PageQuery page { [this] { return editor.get(); } };

    OpenEditor()
    {
        p.easyMode = false;
        p.selectedStage = 0;
    }

    bool open()
    {
        editor.reset (dynamic_cast<MorkhaalAudioProcessorEditor*> (p.createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        page.reset();
        return true;
    }

    /** Sends a script until its answer starts with `tag`; then hands over the rest. */
    bool reads (const juce::String& script, const juce::String& tag, juce::String& rest)
    {
        page.answers (script, "\x01");
        if (! page.latestAnswer().startsWith (tag))
            return false;
        rest = page.latestAnswer().fromFirstOccurrenceOf (tag, false, false);
        return true;
    }
};

// The page's own modules, imported once into the page's globals.
const juce::String importModules =
    "(window.__display ? 'yes' : (Promise.all([import('./data/display-geometry.js'), import('./core/state.js')])"
    ".then(([g, s]) => { window.__display = { g, s }; }), 'no'))";

// The canvas's geometry, and a pointer event at a point in its layout pixels.
const juce::String canvasHelpers = R"js(
    const { g, s } = window.__display;
    const c = document.querySelector('canvas.display');
    const box = c.getBoundingClientRect();
    const zoom = box.width / c.offsetWidth;
    const w = c.clientWidth, ph = g.plotHeight(c.clientHeight);
    // This engine's pointer positions are whole pixels: a point is taken to
    // the pixel it lands on, and read back from there.
    const onScreen = (x, y) => [Math.round(box.left + (c.clientLeft + x) * zoom), Math.round(box.top + (c.clientTop + y) * zoom)];
    const fromScreen = ([sx, sy]) => [(sx - box.left) / zoom - c.clientLeft, (sy - box.top) / zoom - c.clientTop];
    const at = (x, y, buttons) => {
        const [clientX, clientY] = onScreen(x, y);
        return { clientX, clientY, pointerId: 1, pointerType: 'mouse', isPrimary: true, button: 0, buttons, bubbles: true, cancelable: true };
    };
)js";
} // namespace

TEST (EditorPage, DraggingAnEqNodeMovesTheProcessorsBand)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    const NoApplicationScope noApplication;
    OpenEditor e;

    // Band 2 of EQ 1, pressed where the picture draws it and dragged up and
    // to the right; the page answers what the pointer's end point stands for.
    const auto drag = "(() => {" + canvasHelpers + R"js(
        const x0 = g.hzToX(s.values.eq1_b2_freq, w), y0 = g.dbToY(s.values.eq1_b2_gain, ph);
        const [x1, y1] = fromScreen(onScreen(x0 + 90, y0 - 50));
        c.dispatchEvent(new PointerEvent('pointerdown', at(x0, y0, 1)));
        for (let i = 1; i <= 6; i++)
            c.dispatchEvent(new PointerEvent('pointermove', at(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6, 1)));
        c.dispatchEvent(new PointerEvent('pointerup', at(x1, y1, 0)));
        window.__dragged = JSON.stringify({ hz: g.xToHz(x1, w), db: g.yToDb(y1, ph) });
        return 'dragged';
    })())js";

    const auto startHz = getParam (e.p, "eq1_b2_freq");
    double expectedHz = 0.0, expectedDb = 0.0;
    juce::String answer;

    Script script ({
        { "open", [&] { return e.open(); } },
        { "page loaded", [&] { return e.page.answers (pageVersionScript, "v0.1.9"); } },
        { "modules", [&] { return e.page.answers (importModules, "yes"); } },
        { "the display is on screen", [&] { return e.page.answers ("String(document.querySelector('canvas.display').clientWidth > 300)", "true"); } },
        { "drag", [&] { return e.page.answers (drag, "dragged"); } },
        { "where the pointer ended", [&]
          {
              if (! e.reads ("'end ' + window.__dragged", "end ", answer))
                  return false;
              const auto parsed = juce::JSON::parse (answer);
              expectedHz = parsed["hz"];
              expectedDb = parsed["db"];
              return true;
          } },
        { "the processor's band followed", [&]
          {
              return std::abs (getParam (e.p, "eq1_b2_freq") - expectedHz) < 0.002 * expectedHz
                  && std::abs (getParam (e.p, "eq1_b2_gain") - expectedDb) < 0.05;
          } },
        { "close", [&] { e.editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished";
    EXPECT_GT (expectedHz, startHz * 1.5) << "the drag went to the right";
    EXPECT_GT (expectedDb, 3.0) << "and up";
    EXPECT_NEAR (getParam (e.p, "eq1_b2_freq"), expectedHz, 0.002 * expectedHz);
    EXPECT_NEAR (getParam (e.p, "eq1_b2_gain"), expectedDb, 0.05);
}

TEST (EditorPage, TheSpectrumMovesWhenAudioRunsThroughTheProcessor)
{
    MORKHAAL_EDITOR_PAGE_ONLY();
    const NoApplicationScope noApplication;
    OpenEditor e;
    constexpr double sampleRate = 48000.0;
    constexpr double toneHz = 90.0;
    // A clean tone: with every stage out, nothing but the tone reaches the analyser.
    switchAllStagesOff (e.p);
    e.p.prepareToPlay (sampleRate, 512);

    // The loudest level in the frame the page holds, and whether the picture
    // has spectrum fill just above the plot's bottom at the tone (beside the
    // 100 Hz grid line) and none at 7 kHz, between grid lines.
    const auto look = "(() => {" + canvasHelpers + R"js(
        const spectrum = s.frame.spectrum;
        if (!spectrum || spectrum.length === 0) return 'none';
        const pixel = (hz) => c.getContext('2d').getImageData(Math.round(g.hzToX(hz, w) * 2), Math.round((ph - 3) * 2), 1, 1).data[3];
        const peak = Math.max(...spectrum);
        return (peak > -40 ? 'loud' : 'quiet') + ' ' + (pixel(90) > 0 ? 'drawn' : 'empty') + ' ' + (pixel(7000) > 0 ? 'drawn' : 'empty')
             + ' (peak ' + peak.toFixed(1) + ')';
    })())js";

    juce::AudioBuffer<float> block (2, 512);
    int samplesPlayed = 0;
    juce::String answer;

    Script script ({
        { "open", [&] { return e.open(); } },
        { "page loaded", [&] { return e.page.answers (pageVersionScript, "v0.1.9"); } },
        { "modules", [&] { return e.page.answers (importModules, "yes"); } },
        { "silence draws no spectrum", [&] { return e.reads (look, "quiet empty empty", answer); } },
        { "a tone plays and the spectrum rises under it", [&]
          {
              // About as much audio as the wait between two tries.
              for (int i = 0; i < 5; ++i, samplesPlayed += block.getNumSamples())
              {
                  fillSine (block, 0.5f, toneHz, sampleRate, samplesPlayed);
                  process (e.p, block);
              }
              return e.reads (look, "loud drawn empty", answer);
          } },
        { "close", [&] { e.editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished; the page last said: " << e.page.latestAnswer();
    EXPECT_GT (samplesPlayed, 0);
}
