#pragma once
// What the SDK suites share: entity classes with one property of every supported kind
// and with key attributes, and a capture of the console lines a test expects.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Console.h"
#include "sdk/core/KXParam.h"
#include "sdk/core/PlatformInfo.h"

namespace moon::test {

enum class Mood { Calm = 0, Angry = 3 };
inline std::span<const KXEnumMember> KXEnumMembers(Mood) {
    static const KXEnumMember members[] = {{"Calm", 0}, {"Angry", 3}};
    return members;
}

class Sample : public KXParam {
public:
#define MOON_TEST_SAMPLE_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, uid)                     \
    PROPERTY(std::int32_t, level)             \
    PROPERTY(std::int64_t, big)               \
    PROPERTY(float, ratio)                    \
    PROPERTY(double, exact)                   \
    PROPERTY(bool, flag)                      \
    PROPERTY(Mood, mood)                      \
    PROPERTY(std::shared_ptr<KXParam>, child) \
    PROPERTY(KXList<std::string>, tags)       \
    PROPERTY(KXList<std::int32_t>, counts)    \
    PROPERTY(KXList<std::shared_ptr<PlatformInfo>>, infos)
    MOON_KX_ENTITY(Sample, KXParam, MOON_TEST_SAMPLE_PROPERTIES)
};

// A keyed attribute class of a studio's own, as an entity's extra key class.
inline constexpr KXAttributeClass StudioKey{"StudioKey", &BaseKeyAttribute};

class Keyed : public KXParam {
public:
    KXText a, b, c, d, e, f;
    MOON_KX_ENTITY_CLASS(Keyed, KXParam, KXProperty::Of("a", &Keyed::a).With(JsonKeyAttribute, "alpha|A1"),
                         KXProperty::Of("b", &Keyed::b).With(JsonKeyInAttribute, "beta"),
                         KXProperty::Of("c", &Keyed::c).With(JsonKeyOutAttribute, "gamma|G"),
                         KXProperty::Of("d", &Keyed::d).With(JsonKeyIgnoreAttribute),
                         KXProperty::Of("e", &Keyed::e).With(JsonKeyOutIgnoreAttribute),
                         KXProperty::Of("f", &Keyed::f).With(StudioKey, "studio_f"))
};

// Console lines written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() : m_subscription([this](const ConsoleLine& line) { m_lines.push_back(line); }) {}

    [[nodiscard]] std::vector<std::string> Lines(ConsoleKind kind, std::string_view part = {}) const {
        std::vector<std::string> texts;
        for (const auto& line : m_lines) {
            if (line.kind == kind && line.text.find(part) != std::string::npos) texts.push_back(line.text);
        }
        return texts;
    }
    [[nodiscard]] bool Has(ConsoleKind kind, std::string_view part) const { return !Lines(kind, part).empty(); }

private:
    std::vector<ConsoleLine> m_lines;
    ScopedConsoleSubscription m_subscription;
};

}  // namespace moon::test
