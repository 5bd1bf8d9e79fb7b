/*
 * Learns the local address by resolving and connecting to the discovery host on a private
 * io_context, then reading the socket's own end. Both steps share one time limit.
 */
#include "probe/LocalIp.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "engine/Console.h"

namespace moon::probe {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr const char* DEFAULT_PORT = "80";

}  // namespace

std::string DiscoverLocalIp(const std::string& discoveryHost) {
    std::string host = discoveryHost;
    std::string port = DEFAULT_PORT;
    // Splits only at a lone colon: "gate:8080" gives host "gate" and port "8080", while "fe80::1"
    // stays whole with port 80.
    if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code failure = asio::error::host_not_found;
    tcp::resolver resolver(io);
    resolver.async_resolve(host, port, [&](boost::system::error_code ec, tcp::resolver::results_type endpoints) {
        if (ec) {
            failure = ec;
            return;
        }
        asio::async_connect(socket, endpoints,
                            [&](boost::system::error_code connected, const tcp::endpoint&) { failure = connected; });
    });
    // A context not yet stopped still has work pending, so time ran out; this overrides whatever
    // failure held until then.
    if (io.run_for(LOCAL_IP_TIMEOUT); !io.stopped()) failure = asio::error::timed_out;
    boost::system::error_code ec = failure;
    tcp::endpoint local = failure ? tcp::endpoint() : socket.local_endpoint(ec);
    if (ec) {
        Console::Write(ConsoleKind::Error, "LuaProbe：通过网关获取本机IP出错 -> " + ec.message());
        return {};
    }
    return local.address().to_string();
}

}  // namespace moon::probe
