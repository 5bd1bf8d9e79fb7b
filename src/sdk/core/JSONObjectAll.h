#pragma once
// An array element that writes its value's text form into the JSON text as it stands,
// without quotes or escaping. listToString builds its array of these, which is why a
// list of entities comes out as an array of objects and a list of texts as bare texts.
// It reports itself as an object node, as the node library's own objects do.

#include <span>
#include <string>

namespace moon {

class JSONObjectAll {
public:
    explicit JSONObjectAll(std::string value) : m_value(std::move(value)) {}

    [[nodiscard]] bool IsObject() const { return true; }
    [[nodiscard]] const std::string& ToString() const { return m_value; }

    // "[" + the elements' texts joined by "," + "]".
    [[nodiscard]] static std::string ArrayText(std::span<const JSONObjectAll> elements);

private:
    std::string m_value;
};

}  // namespace moon
