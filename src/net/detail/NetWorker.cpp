/*
 * Builds the single I/O thread on the first NetContext call and hands out its context.
 */
#include "net/detail/NetWorker.h"

#include <thread>

#include <boost/asio/executor_work_guard.hpp>

namespace moon::detail {

namespace {

class NetWorker {
public:
    NetWorker() : m_guard(boost::asio::make_work_guard(m_context)), m_thread([this] { m_context.run(); }) {}
    ~NetWorker() {
        m_guard.reset();
        m_context.stop();
        m_thread.join();
    }
    boost::asio::io_context& context() { return m_context; }

private:
    // Declaration order matters: the thread runs the context at once, so context and guard must
    // exist first.
    boost::asio::io_context m_context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    std::thread m_thread;
};

}  // namespace

boost::asio::io_context& NetContext() {
    static NetWorker worker;
    return worker.context();
}

}  // namespace moon::detail
