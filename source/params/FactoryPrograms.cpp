/*
 * Flattens one program into seventeen pairs of parameter ID and plain value, switches first as 1
 * or 0. The pairs come in the same sequence as programWriteOrder in the header, so a change to one
 * order has to be repeated in the other.
 */
#include "params/FactoryPrograms.h"

namespace params
{
std::array<ProgramValue, 17> programWrites(const FactoryProgram& p)
{
    const auto toggle = [](bool on) { return on ? 1.0f : 0.0f; };
    return {{
        {"contrabass", toggle(p.contrabass)},
        {"cello", toggle(p.cello)},
        {"viola", toggle(p.viola)},
        {"violin", toggle(p.violin)},
        {"trumpet", toggle(p.trumpet)},
        {"horn", toggle(p.horn)},
        {"ensemble", toggle(p.ensemble)},
        {"phaser", toggle(p.phaser)},
        {"phaserColor", toggle(p.phaserColor)},
        {"cutoff", p.cutoff},
        {"resonance", p.resonance},
        {"phaserRate", p.phaserRate},
        {"tune", p.tune / 100.0f},
        {"bassVolume", p.bassVolume},
        {"crescendo", p.crescendo},
        {"sustain", p.sustain},
        {"volume", p.volume},
    }};
}
} // namespace params
