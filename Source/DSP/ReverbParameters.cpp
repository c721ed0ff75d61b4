/*
 * Builds one reverb instance's parameter bindings and turns their raw values into ReverbSettings
 * once per block. bind must run first, since read only uses what it resolved.
 */
#include "DSP/ReverbStage.h"
#include "Parameters/Params.h"

namespace skarn::dsp
{
void ReverbParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};

    // The on switch is found by the reverb's position for this instance, not under the reverb's
    // own ids.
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
    s.on = readSwitch (on);
    s.size = readPercent (size);
    s.decay = juce::jlimit (0.1f, 10.0f, readParameter (decay));
    s.damp = readPercent (damp);
    s.diffusion = readPercent (diffusion);
    // Capped at 200 ms, the longest pre-delay prepare sizes the line for.
    s.predelayMs = juce::jlimit (0.0f, 200.0f, readParameter (predelay));
    s.modRate = juce::jlimit (0.05f, 8.0f, readParameter (modRate));
    s.modDepth = readPercent (modDepth);
    s.width = readPercent (width);
    // The cut frequencies pass unclamped here; designCut holds each corner between 1 Hz and 0.49
    // of the rate.
    s.lowCut = readParameter (lowCut);
    s.highCut = readParameter (highCut);
    s.mix = readPercent (mix);
    return s;
}
} // namespace skarn::dsp
