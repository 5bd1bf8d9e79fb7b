#pragma once
// A path pattern of the packer's manifest, matched against a resource's path below
// files/ ("lua/lua_main.ab"). Patterns are "/"-separated like the paths: "*" stands
// for any run of characters inside one segment, a segment that is exactly "**" for
// any number of whole segments, none included ("ui/**" matches everything under ui/,
// "**/*.ab" every bundle at any depth). Everything else matches itself.
//
// Parse refuses what could only be a mistake or an attempt to reach outside files/:
// an empty pattern, a leading "/", empty, "." or ".." segments, backslashes, and "**"
// run together with other characters in a segment. Immutable after parsing; any thread.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moon::tools {

class Glob {
public:
    [[nodiscard]] static std::expected<Glob, std::string> Parse(std::string_view text);

    [[nodiscard]] bool Matches(std::string_view path) const;
    [[nodiscard]] const std::string& text() const { return m_text; }

private:
    Glob(std::string text, std::vector<std::string> segments)
        : m_text(std::move(text)), m_segments(std::move(segments)) {}

    std::string m_text;
    std::vector<std::string> m_segments;
};

}  // namespace moon::tools
