// The file watcher on Linux: one inotify instance, one watch per directory of the tree.

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "engine/Console.h"
#include "engine/FileWatcher.h"

namespace moon {

namespace {

constexpr std::uint32_t DIRECTORY_EVENTS = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                           IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

class InotifyWatcher final : public FileWatcher {
public:
    explicit InotifyWatcher(int fd) : m_fd(fd) {}
    ~InotifyWatcher() override { close(m_fd); }
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // Watches `directory` and the directories under it; with `changes`, reports the files
    // found there as changed.
    [[nodiscard]] std::expected<void, std::string> AddTree(const std::filesystem::path& directory,
                                                           std::vector<FileChange>* changes) {
        if (auto added = AddDirectory(directory); !added) return added;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(directory, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                if (auto added = AddDirectory(it->path()); !added) return added;
            } else if (changes) {
                changes->push_back({it->path(), false});
            }
        }
        if (ec) return std::unexpected("cannot list " + directory.string() + ": " + ec.message());
        return {};
    }

    std::vector<FileChange> Changes() override {
        std::vector<FileChange> changes;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            ssize_t size = read(m_fd, buffer, sizeof buffer);
            if (size <= 0) {
                if (size < 0 && errno != EAGAIN && errno != EINTR) {
                    Console::Write(ConsoleKind::Error, std::string("file watcher: ") + std::strerror(errno));
                }
                if (size < 0 && errno == EINTR) continue;
                break;
            }
            for (char* at = buffer; at < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                Take(*event, changes);
            }
        }
        return changes;
    }

private:
    std::expected<void, std::string> AddDirectory(const std::filesystem::path& directory) {
        int wd = inotify_add_watch(m_fd, directory.c_str(), DIRECTORY_EVENTS);
        if (wd < 0) return std::unexpected("cannot watch " + directory.string() + ": " + std::strerror(errno));
        m_directories[wd] = directory;
        return {};
    }

    // A directory moved away keeps its watches, which would go on reporting it under
    // the name it had here.
    void ForgetTree(const std::filesystem::path& directory) {
        for (auto it = m_directories.begin(); it != m_directories.end();) {
            auto [end, unused] = std::mismatch(directory.begin(), directory.end(), it->second.begin(), it->second.end());
            if (end == directory.end()) {
                inotify_rm_watch(m_fd, it->first);
                it = m_directories.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Take(const inotify_event& event, std::vector<FileChange>& changes) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: anything may have changed.
            for (const auto& [wd, directory] : m_directories) changes.push_back({directory, true});
            return;
        }
        auto watched = m_directories.find(event.wd);
        if (watched == m_directories.end()) return;
        if (event.mask & IN_IGNORED) {
            m_directories.erase(watched);
            return;
        }
        if (event.len == 0) return;  // the directory itself went (IN_DELETE_SELF); its parent reports it
        std::filesystem::path path = watched->second / event.name;
        bool directory = (event.mask & IN_ISDIR) != 0;
        if (directory && (event.mask & IN_MOVED_FROM)) ForgetTree(path);
        if (directory && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
            if (auto added = AddTree(path, &changes); !added) {
                Console::Write(ConsoleKind::Error, "file watcher: " + added.error());
            }
        }
        // A file made but not yet written is reported when it is closed.
        if (!directory && (event.mask & IN_CREATE)) return;
        changes.push_back({std::move(path), directory});
    }

    int m_fd;
    std::unordered_map<int, std::filesystem::path> m_directories;
};

}  // namespace

std::expected<std::unique_ptr<FileWatcher>, std::string> FileWatcher::Watch(const std::filesystem::path& root) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string("cannot start a file watcher: ") + std::strerror(errno));
    auto watcher = std::make_unique<InotifyWatcher>(fd);
    if (auto added = watcher->AddTree(root, nullptr); !added) return std::unexpected(added.error());
    return std::unique_ptr<FileWatcher>(std::move(watcher));
}

}  // namespace moon
