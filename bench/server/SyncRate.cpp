// What the disk under a folder allows: appends of 64 KiB, each followed by fdatasync, for a few
// seconds (the file cycles over its first 64 MiB). Prints the syncs a second and their p50 and p99;
// the post path's own syncs a second are set against this figure.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app{"velmora-bench-sync: the syncs a second the disk under a folder allows"};
    std::string dir = ".";
    double seconds = 2;
    app.add_option("--dir", dir, "Folder to write a scratch file in");
    app.add_option("--seconds", seconds, "How long to measure")->check(CLI::Range(0.1, 600.0));
    CLI11_PARSE(app, argc, argv);
    const std::string path = dir + "/velmora-bench-sync.tmp";
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::vector<char> block(64 * 1024, 'v');
    std::vector<double> waits;
    using clock = std::chrono::steady_clock;
    const auto begin = clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    for (auto now = begin; now < end; now = clock::now()) {
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) || ::fdatasync(fd) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        waits.push_back(std::chrono::duration<double, std::milli>(clock::now() - now).count());
        if (waits.size() % 1024 == 0) ::lseek(fd, 0, SEEK_SET);
    }
    const double took = std::chrono::duration<double>(clock::now() - begin).count();
    ::close(fd);
    ::unlink(path.c_str());
    std::sort(waits.begin(), waits.end());
    std::printf("syncs/s %.0f p50_ms %.3f p99_ms %.3f\n", static_cast<double>(waits.size()) / took,
                waits[waits.size() / 2], waits[waits.size() * 99 / 100]);
    return 0;
}
