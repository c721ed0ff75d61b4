#include "DSP/ReverbStage.h"
#include "Parameters/Params.h"

namespace skarn::dsp
{
void ReverbParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};
    if (! lookup)
        return;

    on = lookup (pid::switchId (pid::positionOf (pid::Kind::reverb, instance)));
    size = lookup (pid::reverb (instance, "size"));
    decay = lookup (pid::reverb (instance, "decay"));
    damp = lookup (pid::reverb (instance, "damp"));
    diffusion = lookup (pid::reverb (instance, "diffusion"));
    predelay = lookup (pid::reverb (instance, "predelay"));
    modRate = lookup (pid::reverb (instance, "modrate"));
    modDepth = lookup (pid::reverb (instance, "moddepth"));
    width = lookup (pid::reverb (instance, "width"));
    lowCut = lookup (pid::reverb (instance, "lowcut"));
    highCut = lookup (pid::reverb (instance, "highcut"));
    mix = lookup (pid::reverb (instance, "mix"));
}

ReverbSettings ReverbParameters::read() const noexcept
{
    ReverbSettings s;
    s.on = readSwitch (on, false);
    s.size = readPercent (size, 35.0f);
    s.decay = juce::jlimit (0.1f, 10.0f, readParameter (decay, 1.0f));
    s.damp = readPercent (damp, 60.0f);
    s.diffusion = readPercent (diffusion, 50.0f);
    s.predelayMs = juce::jlimit (0.0f, 200.0f, readParameter (predelay, 6.0f));
    s.modRate = juce::jlimit (0.05f, 8.0f, readParameter (modRate, 0.5f));
    s.modDepth = readPercent (modDepth, 0.0f);
    s.width = readPercent (width, 65.0f);
    s.lowCut = readParameter (lowCut, 200.0f);
    s.highCut = readParameter (highCut, 6000.0f);
    s.mix = readPercent (mix, 12.0f);
    return s;
}
} // namespace skarn::dsp
