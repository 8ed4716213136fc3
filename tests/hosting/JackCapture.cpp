// Plays a held chord into a JACK client's MIDI input and records its two audio outputs, the way a
// musician hears a plug-in that an LV2 host runs on a JACK server. Writes the recording as a 32-bit
// float WAV file and prints its rms frequency: sqrt(mean of the squared first differences / mean of
// the squared samples) is 2 sin(pi f / rate) for a sine of frequency f, so a darker sound gives a
// lower figure.
//
// qs_jack_capture CLIENT OUT.wav [SECONDS]    CLIENT's ports: "in" (MIDI), "audio_out_1", "audio_out_2"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr unsigned char chord[] = {48, 55, 60, 64, 67};
constexpr double pi = 3.14159265358979323846;

// Shared by main and the JACK process callback. Main fills in the ports and sizes samples before
// activation, then sets armed; the callback fills samples and sets done. The plain fields need no
// lock because main reads them again only after the client has been deactivated.
struct Capture
{
    jack_port_t* midiOut = nullptr;
    jack_port_t* left = nullptr;
    jack_port_t* right = nullptr;
    std::vector<float> samples; // interleaved, sized before the client starts
    size_t frames = 0;
    std::atomic<bool> armed{false};
    std::atomic<bool> done{false};
    bool chordSent = false;
};

// Called by JACK for each cycle. It idles until armed, sends the chord once at the start of the
// first armed cycle, and records from that same cycle on, so the recording includes any delay
// before the sound starts. It writes into memory sized beforehand and does not allocate.
int process(jack_nframes_t count, void* data)
{
    auto& capture = *static_cast<Capture*>(data);
    void* midi = jack_port_get_buffer(capture.midiOut, count);
    // The MIDI output buffer has to be cleared in each cycle, even an idle one, or old events
    // could be sent again.
    jack_midi_clear_buffer(midi);
    if (!capture.armed || capture.done)
        return 0;

    if (!capture.chordSent)
    {
        for (const auto key : chord)
        {
            // Note-on for channel 1 with velocity 100. No note-off follows, so the keys stay held
            // through the recording.
            const unsigned char noteOn[] = {0x90, key, 100};
            jack_midi_event_write(midi, 0, noteOn, sizeof(noteOn));
        }
        capture.chordSent = true;
    }

    const auto* left = static_cast<const float*>(jack_port_get_buffer(capture.left, count));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(capture.right, count));
    const size_t total = capture.samples.size() / 2;
    // Stops in mid-block when the recording is full: 1.5 s at 48000 Hz is 72000 frames, so with
    // blocks of 1024 the 71st contributes only 320.
    for (jack_nframes_t i = 0; i < count && capture.frames < total; ++i, ++capture.frames)
    {
        capture.samples[2 * capture.frames] = left[i];
        capture.samples[2 * capture.frames + 1] = right[i];
    }
    // Set after the samples are stored, so that main sees a finished recording once it reads true.
    if (capture.frames == total)
        capture.done = true;
    return 0;
}

// Writes the low byte first, as WAV requires, whatever the machine's byte order: 44100 (0xAC44)
// becomes 44 AC 00 00.
void put32(std::FILE* file, uint32_t value)
{
    const unsigned char bytes[] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                   static_cast<unsigned char>(value >> 16),
                                   static_cast<unsigned char>(value >> 24)};
    std::fwrite(bytes, 1, sizeof(bytes), file);
}

void put16(std::FILE* file, uint16_t value)
{
    const unsigned char bytes[] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    std::fwrite(bytes, 1, sizeof(bytes), file);
}

bool writeWav(const char* path, const std::vector<float>& samples, uint32_t rate)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const auto dataBytes = static_cast<uint32_t>(samples.size() * sizeof(float));
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size excludes its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36. A 1.5 s recording at 48000 Hz has 576000 data bytes, so 576036
    // is written.
    put32(file, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(file, 16);
    put16(file, 3); // IEEE float
    put16(file, 2);
    put32(file, rate);
    put32(file, rate * 2 * sizeof(float));
    put16(file, 2 * sizeof(float));
    put16(file, 32);
    std::fwrite("data", 1, 4, file);
    put32(file, dataBytes);
    for (const float sample : samples) // little-endian machines only, as the JACK server's
        std::fwrite(&sample, sizeof(sample), 1, file);
    // Buffered data may reach the disk only at this point, so the result of closing decides
    // success.
    return std::fclose(file) == 0;
}

/** Connects, retrying while the other client is still registering its ports. */
bool connect(jack_client_t* client, const std::string& from, const std::string& to)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int result = jack_connect(client, from.c_str(), to.c_str());
        // EEXIST means that the ports are already connected, which is as good as a new connection.
        // Other errors are retried for about ten seconds.
        if (result == 0 || result == EEXIST)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "qs_jack_capture: cannot connect %s to %s\n", from.c_str(), to.c_str());
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: qs_jack_capture CLIENT OUT.wav [SECONDS]\n");
        return 2;
    }
    const std::string target = argv[1];
    const double seconds = argc > 3 ? std::atof(argv[3]) : 1.5;

    jack_status_t status{};
    // With JackNoStartServer the call fails when no server is running instead of launching one.
    jack_client_t* client = jack_client_open("qs_capture", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "qs_jack_capture: no JACK server (status 0x%x)\n",
                     static_cast<unsigned>(status));
        return 1;
    }

    Capture capture;
    const auto rate = jack_get_sample_rate(client);
    capture.samples.assign(2 * static_cast<size_t>(seconds * rate), 0.0f);
    capture.midiOut = jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    capture.left = jack_port_register(client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    capture.right = jack_port_register(client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The callback has to be set before jack_activate, which starts the calls to it.
    jack_set_process_callback(client, process, &capture);
    if (capture.midiOut == nullptr || capture.left == nullptr || capture.right == nullptr ||
        jack_activate(client) != 0)
    {
        std::fprintf(stderr, "qs_jack_capture: cannot start the client\n");
        jack_client_close(client);
        return 1;
    }

    // JACK may have given the client another name if "qs_capture" was taken, so the port names are
    // built from the actual one.
    const std::string self = jack_get_client_name(client);
    const bool connected = connect(client, self + ":midi_out", target + ":in") &&
                           connect(client, target + ":audio_out_1", self + ":left") &&
                           connect(client, target + ":audio_out_2", self + ":right");
    if (connected)
    {
        capture.armed = true;
        // Ten seconds more than the recording takes, so a server that stops calling back cannot
        // hang the program.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10.0);
        while (!capture.done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ends the callbacks before main reads the samples and before capture goes out of scope.
    jack_deactivate(client);
    jack_client_close(client);
    if (!connected || !capture.done)
    {
        std::fprintf(stderr, "qs_jack_capture: %s\n",
                     connected ? "the recording did not complete" : "not connected");
        return 1;
    }

    double energy = 0.0, differences = 0.0;
    // Starts at the second frame because a difference needs a predecessor; the channels are kept
    // apart so that left is never subtracted from right.
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 1; i < capture.frames; ++i)
        {
            const double x = capture.samples[2 * i + channel];
            const double d = x - capture.samples[2 * (i - 1) + channel];
            energy += x * x;
            differences += d * d;
        }
    // The file is written before the silence check, so a silent recording can still be examined.
    if (!writeWav(argv[2], capture.samples, rate))
    {
        std::fprintf(stderr, "qs_jack_capture: cannot write %s\n", argv[2]);
        return 1;
    }
    if (energy <= 0.0)
    {
        std::fprintf(stderr, "qs_jack_capture: the recording is silent\n");
        return 1;
    }
    const double ratio = std::sqrt(differences / energy);
    // Inverts the sine formula: at 48000 Hz a ratio of 0.1 gives about 764 Hz, and a ratio of 2
    // gives 24000 Hz, half the rate. The cap keeps asin within its domain, since the first frame
    // enters the differences but not the energy and can push the ratio above 2.
    const double frequency = rate / pi * std::asin(std::min(1.0, ratio / 2.0));
    std::printf("rms %.6f rms-frequency %.1f\n", std::sqrt(energy / (2.0 * capture.frames)), frequency);
    return 0;
}
