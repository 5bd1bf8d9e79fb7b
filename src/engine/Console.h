#pragma once
// The platform console: every framework log line ends here with its kind. Lines go to
// stderr (unless echo is off, as in tests) and to every subscriber, in the order they
// were written. The log capture of the reporters and the monitor's log relay
// subscribe. Thread-safe: lines from worker threads are delivered on the writing
// thread, one at a time; a subscriber must not write to the console itself.

#include <functional>
#include <string>
#include <string_view>

namespace moon {

enum class ConsoleKind { Error, Assert, Warning, Log, Exception };

[[nodiscard]] std::string_view ToString(ConsoleKind kind);

struct ConsoleLine {
    ConsoleKind kind;
    std::string text;
    std::string stackTrace;  // empty unless the writer had one (exceptions)
};

class Console {
public:
    using Subscriber = std::function<void(const ConsoleLine&)>;
    using SubscriptionId = int;

    static void Write(ConsoleKind kind, std::string_view text, std::string_view stackTrace = {});

    [[nodiscard]] static SubscriptionId Subscribe(Subscriber subscriber);
    static void Unsubscribe(SubscriptionId id);

    // Whether lines are also printed to stderr.
    static void SetEcho(bool echo);
    [[nodiscard]] static bool Echo();
};

// Subscribes for the lifetime of the scope.
class ScopedConsoleSubscription {
public:
    explicit ScopedConsoleSubscription(Console::Subscriber subscriber)
        : m_id(Console::Subscribe(std::move(subscriber))) {}
    ~ScopedConsoleSubscription() { Console::Unsubscribe(m_id); }
    ScopedConsoleSubscription(const ScopedConsoleSubscription&) = delete;
    ScopedConsoleSubscription& operator=(const ScopedConsoleSubscription&) = delete;

private:
    Console::SubscriptionId m_id;
};

}  // namespace moon
