// "HOST:PORT" (or "[v6]:PORT") as given to --listen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server {

struct ListenAddress {
    std::string host;
    unsigned short port = 0;
};

std::optional<ListenAddress> parseListen(std::string_view text);

}  // namespace velmora::server
