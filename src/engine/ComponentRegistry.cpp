/*
 * Fills a table that maps a component's type name to its factory and its fields, and checks JSON
 * values against the kind a field declares. The first call to Instance() builds the table: the
 * constructor runs RegisterEngineComponents, which chains Register and AddField for each type. A
 * value has to pass CheckFieldValue before it reaches a setter, because the conversion helpers do
 * not test the JSON type and nlohmann's get throws on a mismatch. Setters downcast with
 * static_cast, so the component handed to one must be of the type the field was registered under.
 */
#include "engine/ComponentRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/RectTransform.h"
#include "engine/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace moon {

namespace {

using nlohmann::json;

// Both bounds are inclusive: with 3 and 4, [1,0,0] and [1,0,0,0.5] pass and [1,0] does not. The
// array test is needed because size() also answers for other JSON, giving 1 for a plain number and
// the member count for an object.
bool NumbersBetween(const json& value, std::size_t least, std::size_t most) {
    if (!value.is_array() || value.size() < least || value.size() > most) return false;
    return std::all_of(value.begin(), value.end(), [](const json& item) { return item.is_number(); });
}

// Requiring exactly two members as well as both names rejects an object with an extra key. The
// order of the tests matters: operator[] on a const object needs the key to exist, and get_ref
// throws unless the value is a string.
bool IsAssetReference(const json& value) {
    return value.is_object() && value.size() == 2 && value.contains("bundle") && value.contains("asset") &&
           value["bundle"].is_string() && value["asset"].is_string() &&
           !value["bundle"].get_ref<const std::string&>().empty() && !value["asset"].get_ref<const std::string&>().empty();
}

// The fallback stands in for an entry the array is too short to hold, such as the alpha of a
// three-number color.
float At(const json& value, std::size_t index, float fallback = 0) {
    return index < value.size() ? value[index].get<float>() : fallback;
}

// What a checked value of each member type reads as.
void Read(const json& value, bool& out) { out = value.get<bool>(); }
// get<int> narrows without a range check, so this relies on CheckFieldValue having refused
// integers outside int.
void Read(const json& value, int& out) { out = value.get<int>(); }
void Read(const json& value, float& out) { out = value.get<float>(); }
void Read(const json& value, std::string& out) { out = value.get<std::string>(); }
void Read(const json& value, Vector2& out) { out = {At(value, 0), At(value, 1)}; }
void Read(const json& value, Vector3& out) { out = {At(value, 0), At(value, 1), At(value, 2)}; }

// A Color value packed the way Text keeps its color: RGBA, red in the high byte.
std::uint32_t PackedRgba(const json& value) {
    auto channel = [&](std::size_t index, float fallback) {
        // Without the clamp a channel above 1 would spill into its neighbor: 2.0 would give 510,
        // which needs nine bits.
        float c = std::clamp(At(value, index, fallback), 0.0f, 1.0f);
        return static_cast<std::uint32_t>(std::lround(c * 255.0f));
    };
    // Alpha alone falls back to 1, so a color without it is opaque. For example [1, 0.5, 0] gives
    // 255, 128 (127.5 rounds away from zero), 0 and 255, packed as 0xFF8000FF.
    return channel(0, 0) << 24 | channel(1, 0) << 16 | channel(2, 0) << 8 | channel(3, 1);
}

// The setter of a plain data member; its kind comes from the member's type.
template <class C, class T>
ComponentRegistry::Setter Member(T C::*member) {
    // The member's type picks the Read overload at compile time, while the FieldKind is passed to
    // AddField separately. The two must agree, or values that pass the check would make Read throw
    // or lose entries.
    return [member](Component& component, const json& value, std::span<const std::shared_ptr<const Asset>>) {
        Read(value, static_cast<C&>(component).*member);
    };
}

// The setter of a component's sprite.
template <class C>
ComponentRegistry::Setter SpriteField(std::shared_ptr<const SpriteAsset> C::*member) {
    // The JSON value is ignored, since the caller has already turned it into an asset. An empty
    // span, or an asset that is not a SpriteAsset, sets the sprite to null rather than keeping the
    // earlier one.
    return [member](Component& component, const json&, std::span<const std::shared_ptr<const Asset>> resolved) {
        static_cast<C&>(component).*member =
            resolved.empty() ? nullptr : std::dynamic_pointer_cast<const SpriteAsset>(resolved[0]);
    };
}

// Shared by Transform and RectTransform, because Find matches one exact name and knows nothing of
// inheritance: a field added to one type is not found under the other.
template <class C>
void AddTransformFields(ComponentRegistry::Type& type) {
    type.AddField("localPosition", FieldKind::Vector3, Member(&C::localPosition))
        .AddField("localScale", FieldKind::Vector3, Member(&C::localScale))
        .AddField("localRotation", FieldKind::Vector3, [](Component& component, const json& value, const auto&) {
            // Authored as Euler degrees, which is how people think of rotations.
            static_cast<Transform&>(component).localRotation =
                Quaternion::Euler(At(value, 0), At(value, 1), At(value, 2));
        });
}

// The registry comes in as a parameter because this runs inside its constructor. Calling
// Instance() from here would re-enter the initialization of its own static, which is undefined.
void RegisterEngineComponents(ComponentRegistry& registry) {
    AddTransformFields<Transform>(registry.Register("Transform", {}));
    // std::map does not move its entries, so this reference stays valid even when more types are
    // registered later.
    auto& rect = registry.Register("RectTransform", {});
    AddTransformFields<RectTransform>(rect);
    rect.AddField("anchorMin", FieldKind::Vector2, Member(&RectTransform::anchorMin))
        .AddField("anchorMax", FieldKind::Vector2, Member(&RectTransform::anchorMax))
        .AddField("anchoredPosition", FieldKind::Vector2, Member(&RectTransform::anchoredPosition))
        .AddField("sizeDelta", FieldKind::Vector2, Member(&RectTransform::sizeDelta))
        .AddField("pivot", FieldKind::Vector2, Member(&RectTransform::pivot));

    registry.Register("Text", ComponentRegistry::FactoryOf<Text>())
        .AddField("text", FieldKind::String, Member(&Text::text))
        .AddField("fontSize", FieldKind::Int, Member(&Text::fontSize))
        .AddField("color", FieldKind::Color, [](Component& component, const json& value, const auto&) {
            // Member cannot serve here: the JSON is an array and the text keeps one packed
            // integer.
            static_cast<Text&>(component).color = PackedRgba(value);
        });
    registry.Register("Button", ComponentRegistry::FactoryOf<Button>())
        .AddField("interactable", FieldKind::Bool, Member(&Button::interactable));
    // The fields are set in name order, so "value" comes after the bounds it is kept in.
    registry.Register("Slider", ComponentRegistry::FactoryOf<Slider>())
        .AddField("minValue", FieldKind::Float, Member(&Slider::minValue))
        .AddField("maxValue", FieldKind::Float, Member(&Slider::maxValue))
        .AddField("value", FieldKind::Float, [](Component& component, const json& value, const auto&) {
            // The table is a std::map, so its order is maxValue, minValue, value, whatever the
            // order of the AddField calls. Renaming a field can therefore change when it is set.
            static_cast<Slider&>(component).SetValue(value.get<float>());
        });
    registry.Register("Toggle", ComponentRegistry::FactoryOf<Toggle>())
        .AddField("interactable", FieldKind::Bool, Member(&Toggle::interactable))
        .AddField("isOn", FieldKind::Bool, [](Component& component, const json& value, const auto&) {
            static_cast<Toggle&>(component).SetIsOn(value.get<bool>());
        });
    registry.Register("ToggleGroup", ComponentRegistry::FactoryOf<ToggleGroup>())
        .AddField("allowSwitchOff", FieldKind::Bool, Member(&ToggleGroup::allowSwitchOff));
    // A template writes the options' texts; their pictures come from the scripts. "options"
    // comes before "value" in name order, so the value finds its options in place.
    registry.Register("Dropdown", ComponentRegistry::FactoryOf<Dropdown>())
        .AddField("options", FieldKind::StringList, [](Component& component, const json& value, const auto&) {
            auto& dropdown = static_cast<Dropdown&>(component);
            // Clearing first makes the template's list replace the options instead of adding to
            // them.
            dropdown.ClearOptions();
            dropdown.AddOptions(value.get<std::vector<std::string>>());
        })
        .AddField("value", FieldKind::Int, [](Component& component, const json& value, const auto&) {
            static_cast<Dropdown&>(component).SetValue(value.get<int>());
        });
    // The AssetKind is only recorded with the field for callers to consult. The setter does not
    // read it and relies on its own dynamic cast.
    registry.Register("Image", ComponentRegistry::FactoryOf<Image>())
        .AddField("sprite", FieldKind::AssetReference, SpriteField(&Image::sprite), AssetKind::Sprite);
    registry.Register("SpriteRenderer", ComponentRegistry::FactoryOf<SpriteRenderer>())
        .AddField("sprite", FieldKind::AssetReference, SpriteField(&SpriteRenderer::sprite), AssetKind::Sprite);
    registry.Register("RawImage", ComponentRegistry::FactoryOf<RawImage>())
        .AddField(
            "texture", FieldKind::AssetReference,
            [](Component& component, const json&, std::span<const std::shared_ptr<const Asset>> resolved) {
                // The image shares the texture asset's lifetime through the aliasing
                // pointer, so the pixels live as long as either holds them.
                auto texture = resolved.empty() ? nullptr : std::dynamic_pointer_cast<const TextureAsset>(resolved[0]);
                // The null test has to come first, because taking the texture's address goes
                // through the asset pointer.
                static_cast<RawImage&>(component).texture =
                    texture ? std::shared_ptr<const Texture2D>(texture, &texture->texture()) : nullptr;
            },
            AssetKind::Texture);
}

}  // namespace

// Each phrase carries its own article because CheckFieldValue puts it straight after "expects ".
std::string_view ToString(FieldKind kind) {
    switch (kind) {
        case FieldKind::Bool: return "a bool";
        case FieldKind::Int: return "an int";
        case FieldKind::Float: return "a number";
        case FieldKind::String: return "a string";
        case FieldKind::StringList: return "a list of strings";
        case FieldKind::Vector2: return "a Vector2 (two numbers)";
        case FieldKind::Vector3: return "a Vector3 (three numbers)";
        case FieldKind::Color: return "a Color (three or four numbers)";
        case FieldKind::AssetReference: return "an asset reference ({\"bundle\": ..., \"asset\": ...})";
        case FieldKind::AssetReferenceList: return "a list of asset references";
    }
    // Reached only by a number outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new kind has no phrase.
    return "a value";
}

std::optional<std::string> CheckFieldValue(FieldKind kind, const json& value) {
    bool fits = false;
    switch (kind) {
        case FieldKind::Bool: fits = value.is_boolean(); break;
        case FieldKind::Int:
            // is_number_integer is also true for unsigned values, so this test goes first; read as
            // int64, a number above its range would turn negative and could slip through.
            // 2147483647 fits and 2147483648 does not. A number written as 1.0 is a float in JSON
            // terms and matches neither branch.
            if (value.is_number_unsigned()) {
                fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
            } else if (value.is_number_integer()) {
                // Negative numbers from parsed JSON arrive here. The comparison runs in 64 bits,
                // so -2147483649 is seen as too small instead of wrapping.
                auto number = value.get<std::int64_t>();
                fits = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
            }
            break;
        // Whole numbers pass too, so a template may write 3 for 3.0.
        case FieldKind::Float: fits = value.is_number(); break;
        case FieldKind::String: fits = value.is_string(); break;
        case FieldKind::StringList:
            // An empty list fits, as all_of is true for an empty range; the same holds for a list
            // of asset references.
            fits = value.is_array() &&
                   std::all_of(value.begin(), value.end(), [](const json& item) { return item.is_string(); });
            break;
        case FieldKind::Vector2: fits = NumbersBetween(value, 2, 2); break;
        case FieldKind::Vector3: fits = NumbersBetween(value, 3, 3); break;
        case FieldKind::Color: fits = NumbersBetween(value, 3, 4); break;
        case FieldKind::AssetReference: fits = IsAssetReference(value); break;
        case FieldKind::AssetReferenceList:
            fits = value.is_array() && std::all_of(value.begin(), value.end(), IsAssetReference);
            break;
    }
    if (fits) return std::nullopt;
    // dump() writes the value back as JSON, so the text "5" given for an int reads: expects an
    // int, not "5".
    return "expects " + std::string(ToString(kind)) + ", not " + value.dump();
}

ComponentRegistry::Type& ComponentRegistry::Type::AddField(std::string name, FieldKind kind, Setter set,
                                                           std::optional<AssetKind> assetKind) {
    // Adding a name a second time replaces the whole field, including its kind and asset kind.
    fields[std::move(name)] = Field{kind, assetKind, std::move(set)};
    return *this;
}

// The registry is built on the first call and the same object is returned from then on, so types
// registered later are seen by later callers.
ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry registry;
    return registry;
}

ComponentRegistry::ComponentRegistry() { RegisterEngineComponents(*this); }

// A known name keeps its fields. A non-empty factory replaces the earlier one, while an empty one
// leaves it alone, so Register("Text", {}) is a way to extend Text without disturbing how it is
// made.
ComponentRegistry::Type& ComponentRegistry::Register(std::string name, Factory add) {
    Type& type = m_types[std::move(name)];
    if (add) type.add = std::move(add);
    return type;
}

// The map's std::less<> comparator lets a string_view be looked up without building a string. An
// unknown name gives nullptr; a found pointer stays valid, as entries are not erased.
const ComponentRegistry::Type* ComponentRegistry::Find(std::string_view name) const {
    auto found = m_types.find(name);
    return found == m_types.end() ? nullptr : &found->second;
}

}  // namespace moon
