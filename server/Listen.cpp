/*
 * Splits a listen argument into an IP address and a port, giving nothing when either half does not
 * parse.
 */
#include "Listen.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>

namespace velmora::server {

std::optional<ListenAddress> parseListen(std::string_view text) {
    // The last colon, so that "[::1]:8080" splits before the port.
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string host(text.substr(0, colon));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string_view portText = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The end check rejects trailing text such as "80x"; port 0 passes.
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port > 65535)
        return std::nullopt;
    if (host == "localhost") host = "127.0.0.1";
    boost::system::error_code ec;
    // Only checks the literal; no name is looked up, so "localhost" is replaced beforehand.
    boost::asio::ip::make_address(host, ec);
    if (ec) return std::nullopt;
    return ListenAddress{host, static_cast<unsigned short>(port)};
}

}  // namespace velmora::server
