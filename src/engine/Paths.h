#pragma once
// Where the platform keeps the application's files. The persistent data path is the
// writable directory that survives restarts (the download directory, logs and
// preferences live under it); the application data path is where the installed
// package lives (on the desktop, the package's own path). Set once at start by the
// app, or by a test; read from any thread after that.

#include <string>
#include <string_view>

namespace moon {

class Paths {
public:
    // Always ends in "/" when non-empty.
    [[nodiscard]] static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string path);

    [[nodiscard]] static std::string ApplicationDataPath();
    static void SetApplicationDataPath(std::string path);

    // A relative path from content or the network that cannot lead out of the
    // directory it is joined to: not absolute, "/"-separated, no "..", "." or empty
    // segment, no backslash, drive letter or NUL.
    [[nodiscard]] static bool StaysInside(std::string_view relative);
    // A full path from content inside the persistent data path (the path itself
    // excluded), which is all the runtime may write or delete.
    [[nodiscard]] static bool InsidePersistentData(std::string_view fullPath);
};

}  // namespace moon
