// A layout file: any text either builds an element tree or is refused with a LayoutError; nothing
// else may escape (another exception, a crash, undefined behaviour). The input is the layout
// `fuzz`, next to the game's own layouts.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/LayoutError.h"
#include "platform/Runtime.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path assets = [] {
        fs::path dir = fs::temp_directory_path() / ("velmora-fuzz-layout-" + std::to_string(::getpid()));
        fs::create_directories(dir / "layouts");
        // The game's own layouts and images beside the input, so that it can extend and show them.
        std::error_code ec;
        fs::create_directory_symlink(fs::path(VELMORA_ASSETS) / "images", dir / "images", ec);
        for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_ASSETS) / "layouts"))
            fs::create_symlink(entry.path(), dir / "layouts" / entry.path().filename(), ec);
        return dir;
    }();
    {
        std::ofstream out(assets / "layouts" / "fuzz.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    vel::Runtime runtime{vel::Services{}, assets.string(), 7};
    try {
        runtime.loadLayout("fuzz");
    } catch (const vel::LayoutError&) {}
    return 0;
}
