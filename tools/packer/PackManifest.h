#pragma once
// The manifest.json of a content source folder (its keys are in Packer.h): which
// version the content is, which platform folder its keys start with, and which of its
// files go where. Every key is checked; a key the packer does not know is an error,
// so a misspelt "bsae" cannot quietly leave the base list empty.
//
// Versions, platforms and language codes become folder names on the content server
// and a line of version.txt, so they are plain names: letters, digits, ".", "_", "-"
// (and "+" in versions), never starting with ".". A version stays short enough for
// the launcher to accept the server's version.txt and never holds "html", which the
// launcher takes for an error page. Pure parsing, any thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packer/Glob.h"

namespace moon::tools {

struct PackManifest {
    std::string version;
    std::string platform;
    std::optional<std::vector<Glob>> packed;  // none: every file is packed
    std::vector<Glob> base;
    std::vector<Glob> baseLittle;
    std::vector<std::string> languages;

    // The manifest's text; the reason (with line and column for bad JSON) when it is
    // refused.
    [[nodiscard]] static std::expected<PackManifest, std::string> Parse(std::string_view text);

    // Why `version` cannot name a content version, or nothing when it can.
    [[nodiscard]] static std::optional<std::string> CheckVersion(std::string_view version);

    // The launcher reads the server's version.txt only when its text has at most this
    // many characters; the packer writes the version and a line feed.
    static constexpr std::size_t MAX_VERSION_LENGTH = 99;
};

}  // namespace moon::tools
