/*
 * Prints each line to stderr when echo is on, then hands it to the subscribers, all under one
 * lock. The lock is recursive, so a subscriber may call Subscribe or Unsubscribe from its callback
 * on the same thread. It is held during the callbacks, so a slow subscriber delays writers on
 * other threads.
 */
#include "engine/Console.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace moon {

namespace {

struct Subscription {
    Console::SubscriptionId id;
    Console::Subscriber subscriber;
};

// One lock serializes delivery so subscribers see lines whole and in order.
std::recursive_mutex g_consoleMutex;
std::vector<Subscription> g_subscriptions;
Console::SubscriptionId g_nextId = 1;
// Atomic because SetEcho and Echo touch it without taking the lock.
std::atomic<bool> g_echo{true};

}  // namespace

std::string_view ToString(ConsoleKind kind) {
    switch (kind) {
        case ConsoleKind::Error: return "Error";
        case ConsoleKind::Assert: return "Assert";
        case ConsoleKind::Warning: return "Warning";
        case ConsoleKind::Log: return "Log";
        case ConsoleKind::Exception: return "Exception";
    }
    return "Log";
}

void Console::Write(ConsoleKind kind, std::string_view text, std::string_view stackTrace) {
    ConsoleLine line{kind, std::string(text), std::string(stackTrace)};
    std::lock_guard lock(g_consoleMutex);
    if (g_echo) {
        if (kind == ConsoleKind::Log) {
            // The length is passed explicitly because a string_view need not end in a null
            // character, and printf wants that length as an int.
            std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        } else {
            auto name = ToString(kind);
            std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(name.size()), name.data(),
                         static_cast<int>(text.size()), text.data());
        }
        if (!stackTrace.empty()) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(stackTrace.size()), stackTrace.data());
        }
    }
    // A copy, so a subscriber may unsubscribe itself while being called.
    auto subscriptions = g_subscriptions;
    // Since the pass runs over the copy, a subscriber removed by an earlier one still receives
    // this line, and one added now starts with the next.
    for (auto& s : subscriptions) s.subscriber(line);
}

Console::SubscriptionId Console::Subscribe(Subscriber subscriber) {
    std::lock_guard lock(g_consoleMutex);
    g_subscriptions.push_back({g_nextId, std::move(subscriber)});
    return g_nextId++;
}

// An id that is unknown or already removed matches nothing and is ignored.
void Console::Unsubscribe(SubscriptionId id) {
    std::lock_guard lock(g_consoleMutex);
    std::erase_if(g_subscriptions, [id](const Subscription& s) { return s.id == id; });
}

void Console::SetEcho(bool echo) { g_echo = echo; }

bool Console::Echo() { return g_echo; }

}  // namespace moon
