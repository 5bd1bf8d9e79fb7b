#include "probe/detail/WebSocketServer.h"

#include <chrono>
#include <deque>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace moon::probe::detail {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A peer gets this long to send its upgrade request; an idle socket holds nothing longer.
constexpr auto UPGRADE_TIMEOUT = std::chrono::seconds(10);
// The upgrade request is a few headers; anything larger is not a tool's.
constexpr std::uint32_t HEADER_LIMIT = 8 * 1024;

std::string HeaderOf(const http::request<http::empty_body>& request, std::string_view name) {
    auto found = request.find(beast::string_view(name.data(), name.size()));
    return found == request.end() ? std::string() : std::string(found->value());
}

// A peer that ended the TCP connection without a close handshake has gone as surely as
// one that said goodbye; only other failures are errors.
bool IsPlainClose(const beast::error_code& ec) {
    return ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::operation_aborted;
}

class Connection final : public WebSocketConnection, public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::string id, std::shared_ptr<const WebSocketServerOptions> options)
        : m_ws(std::move(socket)), m_id(std::move(id)), m_options(std::move(options)) {
        beast::error_code ec;
        auto peer = beast::get_lowest_layer(m_ws).socket().remote_endpoint(ec);
        if (!ec) m_remote = peer.address().to_string() + ":" + std::to_string(peer.port());
    }

    const std::string& id() const override { return m_id; }

    void Start() {
        m_parser.emplace();
        m_parser->header_limit(HEADER_LIMIT);
        m_parser->body_limit(0);
        beast::get_lowest_layer(m_ws).expires_after(UPGRADE_TIMEOUT);
        http::async_read(beast::get_lowest_layer(m_ws), m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnUpgrade(ec); });
    }

    void Send(std::string text) override {
        asio::post(m_ws.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
            self->Queue(std::move(text));
        });
    }

    void Close() override {
        asio::post(m_ws.get_executor(), [self = shared_from_this()] {
            self->m_closing = true;
            if (self->m_outbox.empty()) self->CloseNow();
        });
    }

private:
    void OnUpgrade(beast::error_code ec) {
        if (ec) return;  // nothing was asked of us; the socket goes with the connection
        const auto& request = m_parser->get();
        UpgradeRequest upgrade{std::string(request.target()), HeaderOf(request, "Host"), std::nullopt,
                               HeaderOf(request, WebSocketServer::TOKEN_HEADER), m_remote};
        if (request.find(http::field::origin) != request.end()) upgrade.origin = HeaderOf(request, "Origin");
        std::optional<Refusal> refusal;
        if (!websocket::is_upgrade(request)) {
            refusal = Refusal{400, "not a WebSocket upgrade"};
        } else {
            refusal = m_options->admit(upgrade);
        }
        if (refusal) return Refuse(upgrade, *refusal, request.version());
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m_ws.read_message_max(m_options->maxMessageSize);
        m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->m_handler = self->m_options->handlerFor(self);
            self->m_open = true;
            self->m_handler->OnOpen();
            self->Read();
        });
    }

    void Refuse(const UpgradeRequest& upgrade, const Refusal& refusal, unsigned version) {
        m_refusal.emplace(static_cast<http::status>(refusal.status), version);
        m_refusal->set(http::field::content_type, "text/plain");
        m_refusal->keep_alive(false);
        m_refusal->body() = refusal.reason + "\n";
        m_refusal->prepare_payload();
        http::async_write(beast::get_lowest_layer(m_ws), *m_refusal,
                          [self = shared_from_this()](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              beast::get_lowest_layer(self->m_ws).socket().shutdown(tcp::socket::shutdown_send,
                                                                                    ignored);
                          });
        if (m_options->onRefused) m_options->onRefused(upgrade, refusal);
    }

    void Read() {
        m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t size) {
            self->OnRead(ec, size);
        });
    }

    void OnRead(beast::error_code ec, std::size_t size) {
        if (ec) {
            m_open = false;
            if (IsPlainClose(ec)) {
                m_handler->OnClose();
            } else {
                m_handler->OnError(ec.message());
            }
            return;
        }
        auto data = m_buffer.cdata();
        m_handler->OnMessage(std::string_view(static_cast<const char*>(data.data()), size));
        m_buffer.consume(size);
        Read();
    }

    void Queue(std::string text) {
        if (!m_open || m_closing) return;
        m_queuedBytes += text.size();
        if (m_queuedBytes > MAX_QUEUED_BYTES) {
            m_closing = true;
            return;
        }
        m_outbox.push_back(std::move(text));
        if (m_outbox.size() == 1) Write();
    }

    void Write() {
        m_ws.text(true);
        auto self = shared_from_this();
        m_ws.async_write(asio::buffer(m_outbox.front()), [self](beast::error_code ec, std::size_t) {
            if (ec) {
                self->m_outbox.clear();
                self->m_queuedBytes = 0;
                return;
            }
            self->m_queuedBytes -= self->m_outbox.front().size();
            self->m_outbox.pop_front();
            if (!self->m_outbox.empty()) return self->Write();
            if (self->m_closing) self->CloseNow();
        });
    }

    void CloseNow() {
        if (!m_open || m_closeSent) return;
        m_closeSent = true;
        m_ws.async_close(websocket::close_code::policy_error, [self = shared_from_this()](beast::error_code) {});
    }

    websocket::stream<beast::tcp_stream> m_ws;
    std::string m_id;
    std::string m_remote;
    std::shared_ptr<const WebSocketServerOptions> m_options;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    std::optional<http::response<http::string_body>> m_refusal;
    std::unique_ptr<WebSocketHandler> m_handler;
    std::deque<std::string> m_outbox;
    std::size_t m_queuedBytes = 0;
    bool m_open = false;
    bool m_closing = false;
    bool m_closeSent = false;
};

}  // namespace

struct WebSocketServer::Impl {
    explicit Impl(WebSocketServerOptions options)
        : options(std::make_shared<const WebSocketServerOptions>(std::move(options))) {}

    void Accept() {
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                std::make_shared<Connection>(std::move(socket), std::to_string(++connections), options)->Start();
            }
            if (acceptor.is_open()) Accept();
        });
    }

    // First, so it goes last: the connections its handlers hold go before the acceptor.
    asio::io_context io{1};
    std::shared_ptr<const WebSocketServerOptions> options;
    tcp::acceptor acceptor{io};
    std::uint64_t connections = 0;
    int port = 0;
};

WebSocketServer::WebSocketServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

WebSocketServer::~WebSocketServer() = default;

std::expected<std::unique_ptr<WebSocketServer>, std::string> WebSocketServer::Listen(WebSocketServerOptions options) {
    auto impl = std::make_unique<Impl>(std::move(options));
    beast::error_code ec;
    auto address = asio::ip::make_address(impl->options->host, ec);
    if (ec) return std::unexpected("'" + impl->options->host + "' is not an IP address");
    tcp::endpoint endpoint(address, static_cast<unsigned short>(impl->options->port));
    auto& acceptor = impl->acceptor;
    if (acceptor.open(endpoint.protocol(), ec); !ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(ec.message());
    impl->port = acceptor.local_endpoint(ec).port();
    impl->Accept();
    return std::unique_ptr<WebSocketServer>(new WebSocketServer(std::move(impl)));
}

int WebSocketServer::port() const { return m_impl->port; }

void WebSocketServer::Run() { m_impl->io.run(); }

void WebSocketServer::Stop() { m_impl->io.stop(); }

}  // namespace moon::probe::detail
