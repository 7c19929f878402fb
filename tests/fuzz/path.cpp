// A request path: the leaderboard path parser keeps its rules, and the file host never answers with
// a file from outside its folder (a file next to the folder, a link out of it, dot files).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ScorePost.h"
#include "StaticFiles.h"

using namespace velmora::server;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view secret = "SECRET-OUTSIDE-THE-WEB-FOLDER";

StaticFiles& files() {
    static StaticFiles* instance = [] {
        fs::path base = fs::temp_directory_path() / ("velmora-fuzz-path-" + std::to_string(::getpid()));
        fs::create_directories(base / "web" / "images");
        std::ofstream(base / "web" / "index.html") << "<p>inside</p>";
        std::ofstream(base / "web" / "images" / "a.png") << "png";
        std::ofstream(base / "web" / ".hidden") << secret;
        std::ofstream(base / "outside.txt") << secret;
        std::error_code ec;
        fs::create_symlink(base / "outside.txt", base / "web" / "link.txt", ec);
        return new StaticFiles(base / "web");
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view path(reinterpret_cast<const char*>(data), size);
    auto board = parseBoardPath(path);
    if (auto* request = std::get_if<BoardRequest>(&board)) {
        if (!validDeviceId(request->deviceId)) std::abort();
    }
    std::string target = path.empty() || path[0] != '/' ? "/" + std::string(path) : std::string(path);
    StaticResponse response = files().get(target, "", "");
    if (response.status == 200 && response.file && response.body().find(secret) != std::string_view::npos) std::abort();
    return 0;
}
