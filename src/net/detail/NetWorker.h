#pragma once
// The one thread that runs every socket's completions: an io_context kept busy by a
// work guard, started on first use and stopped (the thread joined) when the process
// ends. Handlers posted here never run on the main thread.

#include <boost/asio/io_context.hpp>

namespace moon::detail {

[[nodiscard]] boost::asio::io_context& NetContext();

}  // namespace moon::detail
