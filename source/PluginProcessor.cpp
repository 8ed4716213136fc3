#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "params/FactoryPrograms.h"
#include "state/SavedState.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

namespace
{
// A saved state comes from files that users share. The framework's own number parsing overflows
// on some digit strings, so numbers are read here, locale-free, and only tame text reaches it.

/** The leading integer of a text as the framework reads one, wrapping modulo 2^32 without overflow. */
int readInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::uint32 value = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        value = value * 10u + static_cast<juce::uint32>(c - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

/** The leading decimal number of a text; 0 when it starts with none. */
double readNumber(const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.c_str();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large a magnitude reads as an infinity, too small a one as zero.
        const auto exponent = utf8.find_first_of("eE");
        const bool tiny =
            exponent != std::string::npos && exponent + 1 < utf8.size() && utf8[exponent + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return *first == '-' ? -magnitude : magnitude;
    }
    return result.ec == std::errc() ? value : 0.0;
}
} // namespace

QuorvelStringsProcessor::QuorvelStringsProcessor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, stateType, params::createLayout())
{
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        rawValues[i] = apvts.getRawParameterValue(spec.id);
        lastFinite[i] = spec.defaultValue;
    }
}

bool QuorvelStringsProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

float QuorvelStringsProcessor::readParameter(int index)
{
    const float value = rawValues[index]->load();
    if (std::isfinite(value))
        lastFinite[index] = value;
    return lastFinite[index];
}

void QuorvelStringsProcessor::prepareToPlay(double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    const auto rate = static_cast<float>(newSampleRate);
    for (auto& voice : voices)
        voice.prepare(rate);
    toneGenerator.prepare(newSampleRate);
    ensemble.prepare(rate);

    phaserLfo.prepare(rate);
    shaperLeft.prepare(rate);
    shaperRight.prepare(rate);
    phaserLeft.prepare(rate);
    phaserRight.prepare(rate);

    filter.prepare(rate);

    const int size = std::max(samplesPerBlock, 1);
    if (scratch.getNumSamples() != size || scratch.getNumChannels() != 1)
        scratch.setSize(1, size);
    droppedChannels.setSize(2, size);

    ensembleMix.reset(newSampleRate, 0.15);
    phaserMix.reset(newSampleRate, 0.15);
    outputGain.reset(newSampleRate, 0.05);

    keyboardState.reset();
}

void QuorvelStringsProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    buffer.clear();
    if (scratch.getNumSamples() < n)
        scratch.setSize(1, n, false, false, true);
    scratch.clear();

    keyboardState.processNextMidiBuffer(midi, 0, n, true);

    registers.contrabass = readSwitch(params::contrabass);
    registers.cello = readSwitch(params::cello);
    registers.viola = readSwitch(params::viola);
    registers.violin = readSwitch(params::violin);
    registers.trumpet = readSwitch(params::trumpet);
    registers.horn = readSwitch(params::horn);
    registers.bassVolume = readParameter(params::bassVolume);

    const float crescendo = readParameter(params::crescendo);
    const float sustain = readParameter(params::sustain);
    for (auto& voice : voices)
        if (std::not_equal_to<float>()(voice.getCrescendo(), crescendo) ||
            std::not_equal_to<float>()(voice.getSustain(), sustain))
            voice.setEnvelopeTimes(crescendo, sustain);

    toneGenerator.setTune(readParameter(params::tune));

    // Whether any voice sounds during the block: without one, the mono mix is exactly zero and
    // the stages may take their silent paths.
    bool voicesSound = countActiveVoices() > 0;
    int start = 0;
    for (const auto event : midi)
    {
        const int pos = event.samplePosition < 0 ? 0 : std::min(event.samplePosition, n);
        renderVoices(start, pos - start);
        start = pos;
        handleMidiEvent(event.data, event.numBytes);
        voicesSound = voicesSound || countActiveVoices() > 0;
    }
    renderVoices(start, n - start);

    filter.setTargets(readParameter(params::cutoff), readParameter(params::resonance));
    bool silent = false;
    if (voicesSound)
        filter.process(scratch.getWritePointer(0), n);
    else
        silent = filter.processSilence(scratch.getWritePointer(0), n);

    if (droppedChannels.getNumSamples() < n)
        droppedChannels.setSize(2, n, false, false, true);
    const int channels = buffer.getNumChannels();
    float* left = channels > 0 ? buffer.getWritePointer(0) : droppedChannels.getWritePointer(0);
    float* right = channels > 1 ? buffer.getWritePointer(1) : droppedChannels.getWritePointer(1);

    ensembleMix.setTargetValue(readSwitch(params::ensemble) ? 1.0f : 0.0f);
    if (silent)
        silent = ensemble.processSilence(scratch.getReadPointer(0), left, right, n, ensembleMix);
    else
        ensemble.process(scratch.getReadPointer(0), left, right, n, ensembleMix);

    const bool phaserOn = readSwitch(params::phaser);
    phaserLfo.setRate(readParameter(params::phaserRate));
    const bool deep = readSwitch(params::phaserColor);
    phaserLeft.setColour(deep);
    phaserRight.setColour(deep);
    shaperLeft.setAmount(0.7f);
    shaperRight.setAmount(0.7f);
    phaserMix.setTargetValue(phaserOn ? 1.0f : 0.0f);

    const float v = readParameter(params::volume);
    outputGain.setTargetValue(1.6f * v * v);

    // With silence arriving and both cores rung out, the phased signal is exactly the silence.
    const bool coresIdle = silent && phaserLeft.isQuiet() && phaserRight.isQuiet();
    if (coresIdle)
    {
        phaserLeft.clear();
        phaserRight.clear();
    }
    const bool outputIsSilent = coresIdle && !outputGain.isSmoothing();

    const auto moveSweep = [this]
    {
        const float d = phaserLfo.process();
        shaperLeft.advance(0.15f + 0.7f * d);
        shaperRight.advance(0.85f - 0.7f * d);
    };
    // Nothing reaches the outputs and the mix holds still: only the sweep moves on, in a loop of
    // its own, as this is what every idle block runs.
    const bool onlySweepMoves = outputIsSilent && !phaserMix.isSmoothing();
    for (int i = 0; i < n && onlySweepMoves; ++i)
        moveSweep();
    for (int i = 0; i < n && !onlySweepMoves; ++i)
    {
        moveSweep();
        const float mix = phaserMix.getNextValue();
        // tanh of a zero is that zero: silent outputs stand as the ensemble left them.
        if (outputIsSilent)
            continue;
        float l = left[i];
        float r = right[i];
        if (mix > 1.0e-4f && !coresIdle)
        {
            l = l + mix * (phaserLeft.process(l, shaperLeft.shape()) - l);
            r = r + mix * (phaserRight.process(r, shaperRight.shape()) - r);
        }
        const float g = outputGain.getNextValue();
        left[i] = std::tanh(g * l);
        right[i] = std::tanh(g * r);
    }

    const float positionLeft = n > 0 ? shaperLeft.shape() : 0.0f;
    phaserDisplay.store(phaserOn && n > 0 ? positionLeft : 0.0f);
}

void QuorvelStringsProcessor::handleMidiEvent(const juce::uint8* data, int numBytes)
{
    if (numBytes < 1)
        return;
    const int status = data[0] & 0xF0;
    const int first = numBytes > 1 ? data[1] : -1;
    const int second = numBytes > 2 ? data[2] : -1;
    // Data bytes above 127 are not MIDI; such an event is dropped like any other unknown message.
    if (first < 0 || first > 127)
        return;

    if (status == 0x90 && second > 0 && second <= 127)
        handleNoteOn(first);
    else if (status == 0x80 || (status == 0x90 && second == 0))
        handleNoteOff(first);
    else if (status == 0xB0 && (first == 123 || first == 120))
        releaseAllNotes();
}

float QuorvelStringsProcessor::timeFactor(int note)
{
    const auto product = static_cast<std::uint32_t>(static_cast<std::uint32_t>(note) * 0x9E3779B1u);
    const auto h = static_cast<float>((product >> 8) & 0xFFFFu);
    return (0.28f * h) / 65535.0f + 0.86f;
}

void QuorvelStringsProcessor::handleNoteOn(int note)
{
    if (note < 0 || note > 127)
        return;
    int chosen = -1;
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (voices[i].isActive() && voices[i].getNote() == note)
            chosen = i;

    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (!voices[i].isActive())
            chosen = i;

    if (chosen < 0)
    {
        float quietest = 0.0f;
        for (int i = 0; i < numVoices; ++i)
        {
            if (voices[i].isGateOn())
                continue;
            const float level = std::max(voices[i].getStringsLevel(), voices[i].getBrassLevel());
            if (chosen < 0 || level < quietest)
            {
                chosen = i;
                quietest = level;
            }
        }
    }

    if (chosen < 0)
    {
        chosen = 0;
        for (int i = 1; i < numVoices; ++i)
            if (voices[i].getAge() < voices[chosen].getAge())
                chosen = i;
    }

    ++noteCounter;
    voices[chosen].start(note, timeFactor(note), noteCounter);
}

void QuorvelStringsProcessor::handleNoteOff(int note)
{
    for (auto& voice : voices)
        if (voice.isActive() && voice.isGateOn() && voice.getNote() == note)
            voice.release();
}

void QuorvelStringsProcessor::releaseAllNotes()
{
    for (auto& voice : voices)
        voice.release();
}

void QuorvelStringsProcessor::renderVoices(int start, int count)
{
    count = std::min(count, scratch.getNumSamples() - start);
    if (count < 1 || start < 0)
        return;

    // The staircases a segment needs are fixed between events, so each is computed once per
    // sample for every voice that reads it.
    staircases.clear();
    bool anyActive = false;
    for (const auto& voice : voices)
    {
        voice.requestStaircases(staircases, toneGenerator, registers);
        anyActive = anyActive || voice.isActive();
    }
    if (!anyActive)
    {
        toneGenerator.advanceBy(count);
        return;
    }

    // The scratch is cleared, so the voices add into it in index order, as one sum per sample would.
    float* out = scratch.getWritePointer(0, start);
    for (int done = 0; done < count;)
    {
        const int run = std::min(count - done, qs::StaircaseBank::maxRun);
        staircases.render(toneGenerator, run);
        float* sum = out + done;
        for (int first = 0; first < numVoices; first += qs::VoiceLanes::width)
            if (std::any_of(voices + first, voices + first + qs::VoiceLanes::width,
                            [](const qs::Voice& voice) { return voice.isActive(); }))
                qs::VoiceLanes::render(voices + first, staircases, registers, sum, run);
        for (int i = 0; i < run; ++i)
            sum[i] *= 0.11f;
        done += run;
    }
}

int QuorvelStringsProcessor::countActiveVoices() const
{
    int count = 0;
    for (const auto& voice : voices)
        count += voice.isActive() ? 1 : 0;
    return count;
}

int QuorvelStringsProcessor::getNumPrograms()
{
    return params::numPrograms;
}

void QuorvelStringsProcessor::setParameterAsHost(const char* id, float plainValue, bool withGesture)
{
    if (auto* parameter = apvts.getParameter(id))
    {
        if (withGesture)
            parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
        if (withGesture)
            parameter->endChangeGesture();
    }
}

void QuorvelStringsProcessor::setCurrentProgram(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumPrograms()))
        return;
    currentProgram.store(index);
    for (const auto& write : params::programWrites(params::kPresets[static_cast<size_t>(index)]))
        setParameterAsHost(write.id, write.value, true);
}

const juce::String QuorvelStringsProcessor::getProgramName(int index)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumPrograms()))
        return {};
    return params::kPresets[static_cast<size_t>(index)].name;
}

void QuorvelStringsProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    // A host may have written a NaN into a parameter, and the framework cannot turn a NaN into text
    // (it converts it to an int first). A value that is no number restores as 0, so save that.
    for (auto child : state)
    {
        const auto* value = child.getPropertyPointer("value");
        if (value != nullptr && value->isDouble() && std::isnan(static_cast<double>(*value)))
            child.setProperty("value", 0.0, nullptr);
    }
    state.setProperty("program", currentProgram.load(), nullptr);
    if (auto xml = state.createXml())
        state::write(*xml, destData);
}

void QuorvelStringsProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Projects are shared between users: whatever is not a state within its limits is refused
    // before the framework's XML reader sees it.
    const auto reading = state::read(data, static_cast<size_t>(std::max(sizeInBytes, 0)), stateType);
    if (reading.document == nullptr)
        return;
    const auto& xml = reading.document;

    // Every stored value of a parameter is rewritten as its plain number inside the range, so
    // what the tree rebinds from is always a number the parameter can take.
    for (auto* child : xml->getChildIterator())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(
                apvts.getParameter(child->getStringAttribute("id"))))
            if (child->hasAttribute("value"))
            {
                const auto value = readNumber(child->getStringAttribute("value"));
                const auto& range = ranged->getNormalisableRange();
                const auto clamped =
                    std::isnan(value) ? 0.0 : juce::jlimit<double>(range.start, range.end, value);
                child->setAttribute("value", clamped);
            }

    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return;

    currentProgram.store(readInteger(xml->getStringAttribute("program", "0")));

    // A parameter the document does not mention (a state saved before it existed) keeps its value:
    // give it a child with that value, since the tree would otherwise rebind it to its default.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (!tree.getChildWithProperty("id", ranged->getParameterID()).isValid())
            {
                juce::ValueTree child("PARAM");
                child.setProperty("id", ranged->getParameterID(), nullptr);
                child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
                tree.appendChild(child, nullptr);
            }

    apvts.replaceState(tree);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto child = apvts.state.getChildWithProperty("id", ranged->getParameterID());
        if (!child.isValid() || !child.hasProperty("value"))
            continue;
        const auto value = static_cast<float>(readNumber(child.getProperty("value").toString()));
        ranged->setValueNotifyingHost(ranged->convertTo0to1(std::isnan(value) ? 0.0f : value));
    }
}

juce::AudioProcessorEditor* QuorvelStringsProcessor::createEditor()
{
    return new QuorvelStringsEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvelStringsProcessor();
}
