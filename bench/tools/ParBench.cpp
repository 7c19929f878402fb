// velmora-par's simulation on one thread against the generator alone drawing the same number of
// values (four lanes drawing side by side into registers, every draw read). Prints one "key value" per line:
//   velmora-bench-par MACHINE SPINS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/par/Par.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-bench-par MACHINE SPINS\n");
        return 2;
    }
    const vel::MachineDefinition* m = vel::machineByName(argv[1]);
    if (!m) m = vel::machineByScreen(argv[1]);
    const unsigned long long spins = std::strtoull(argv[2], nullptr, 10);
    if (!m || spins == 0) {
        std::fprintf(stderr, "velmora-bench-par: unknown machine or no spins\n");
        return 2;
    }
    vel::par::SimResult r = vel::par::simulate(*m, {spins, 1, 1});
    const double perSpin = vel::par::drawsPerSpin(*m, r);
    vel::par::DrawRate d = vel::par::drawRate(uint64_t(double(spins) * perSpin));
    const double simRate = double(r.spins) / r.seconds;
    const double drawSpins = double(d.draws) / d.seconds / perSpin;
    std::printf("machine %s\nspins %llu\ndraws_per_spin %.4f\nsimulate_spins_per_s %.0f\n",
                std::string(m->name).c_str(), spins, perSpin, simRate);
    std::printf("draws_per_s %.0f\ndraw_spins_per_s %.0f\nshare %.4f\nchecksum %llu\n", double(d.draws) / d.seconds,
                drawSpins, simRate / drawSpins, (unsigned long long)(d.checksum & 0xffff));
    return 0;
}
