// Object templates: checked against the component registry, built into the scene with
// their fields and resolved asset references, and refused whole when anything is wrong.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/TemplateInstantiate.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace moon {
namespace {

// Records what it saw when it awoke, to show the tree is complete by then.
class TreeProbe : public Component {
public:
    int label = 0;
    // The value -1 cannot be a child count, so it shows that Awake has not run.
    int childrenAtAwake = -1;

protected:
    void Awake() override { childrenAtAwake = transform().childCount(); }
};

// An object refuses this one, the way a component with a failing OnAttach is refused.
class Refused : public Component {
protected:
    void OnAttach() override { throw std::runtime_error("refused in a test"); }
};

// Runs before each test although the registry is one shared instance, so registering the same
// names again must be harmless.
void RegisterTestComponents() {
    auto& registry = ComponentRegistry::Instance();
    registry.Register("TreeProbe", ComponentRegistry::FactoryOf<TreeProbe>())
        .AddField("label", FieldKind::Int, [](Component& c, const nlohmann::json& v, const auto&) {
            // The cast is sound because this setter belongs to the type whose factory makes
            // TreeProbe objects.
            static_cast<TreeProbe&>(c).label = v.get<int>();
        });
    // Registered under a known name so that a template naming it passes the check, and the failure
    // comes only when the object is being built.
    registry.Register("Refused", ComponentRegistry::FactoryOf<Refused>());
}

// A texture of 2 x 1 pixels at four bytes each, hence eight bytes, all different so that a mix-up
// would show.
std::shared_ptr<const TextureAsset> Emblem() {
    return std::make_shared<TextureAsset>("emblem", Texture2D{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
}

// One tree that touches each part of the format: layer, plain and rect transforms, numeric, text,
// colour and bool fields, an asset reference and an inactive grandchild. The slider's value 9 lies
// above its maximum 5 on purpose. The expected numbers in the tests below are taken from here, so
// both must change together.
const char* SQUARE = R"({"name": "Square", "layer": 3, "transform": {"localPosition": [1, 2, 3],
        "localRotation": [0, 90, 0], "localScale": [2, 2, 2]},
    "components": [{"type": "TreeProbe", "fields": {"label": 7}}],
    "children": [
      {"name": "Sign", "rect": true,
       "transform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [10, 20], "pivot": [0, 1],
                     "anchoredPosition": [4, 5]},
       "components": [
         {"type": "Text", "fields": {"text": "Village square", "fontSize": 18, "color": [1, 0, 0]}},
         {"type": "RawImage", "fields": {"texture": {"bundle": "common/shared.ab", "asset": "emblem"}}},
         {"type": "Button", "fields": {"interactable": false}},
         {"type": "Slider", "fields": {"minValue": 1, "maxValue": 5, "value": 9}}],
       "children": [{"name": "Hidden", "active": false}]},
      {"name": "Empty"}]})";

class TemplateTest : public testing::Test {
protected:
    void SetUp() override { RegisterTestComponents(); }

    // A resolver over a table, counting its calls.
    TemplateAssetResolver Table() {
        // The returned function captures the fixture, so it always looks into the current table
        // and must not outlive the test. An unknown pair gives null, which Instantiate reports as
        // a missing asset.
        return [this](std::string_view bundle, std::string_view asset) -> std::shared_ptr<const Asset> {
            ++resolves;
            auto found = assets.find({std::string(bundle), std::string(asset)});
            return found == assets.end() ? nullptr : found->second;
        };
    }

    // Declared before the table and so destroyed after it; components still in the scene then rely
    // on their own share of an asset.
    Engine engine;
    // The second entry is a text asset, there to be named where a texture is expected.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const Asset>> assets{
        {{"common/shared.ab", "emblem"}, Emblem()},
        {{"common/shared.ab", "greeting"}, std::make_shared<TextAsset>("greeting", AssetKind::Text, ToBytes("hi"))}};
    int resolves = 0;
};

TEST_F(TemplateTest, InstantiatesTheTreeWithItsComponentsAndFields) {
    SceneObject& holder = SceneObject::Create("Holder");
    auto made = Instantiate(TemplateAsset("square", SQUARE), &holder.transform(), Table());
    ASSERT_TRUE(made) << made.error();
    // The result wraps a reference and does not own the object, so dropping the result does not
    // remove the tree.
    SceneObject& square = *made;
    EXPECT_EQ(square.name(), "Square");
    EXPECT_EQ(square.transform().parent(), &holder.transform());
    EXPECT_EQ(square.layer(), 3);
    EXPECT_TRUE(square.activeInHierarchy());
    EXPECT_EQ(square.transform().localPosition, (Vector3{1, 2, 3}));
    EXPECT_EQ(square.transform().localRotation, Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(square.transform().localScale, (Vector3{2, 2, 2}));
    auto* probe = square.GetComponent<TreeProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->label, 7);
    // The probe sits on the root and still counts both children, "Sign" and "Empty". Had Awake run
    // while the root's components were being added, it could have seen none.
    EXPECT_EQ(probe->childrenAtAwake, 2) << "components awake once the whole tree is there";

    ASSERT_EQ(square.transform().childCount(), 2);
    Transform* signTransform = square.transform().Find("Sign");
    ASSERT_NE(signTransform, nullptr);
    // Only an object marked "rect" gets a RectTransform, so this cast also proves that the mark
    // was honoured.
    auto* rect = dynamic_cast<RectTransform*>(signTransform);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->anchorMin, (Vector2{0, 0}));
    EXPECT_EQ(rect->anchorMax, (Vector2{1, 1}));
    EXPECT_EQ(rect->sizeDelta, (Vector2{10, 20}));
    EXPECT_EQ(rect->pivot, (Vector2{0, 1}));
    EXPECT_EQ(rect->anchoredPosition, (Vector2{4, 5}));
    SceneObject& sign = rect->sceneObject();
    auto* text = sign.GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Village square");
    EXPECT_EQ(text->fontSize, 18);
    // The template gives just red, green and blue as 1, 0, 0. Red becomes 255, and the alpha left
    // out is taken as 255, fully opaque.
    EXPECT_EQ(text->color, 0xff0000ffu);
    auto* image = sign.GetComponent<RawImage>();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->texture);
    EXPECT_EQ(image->texture->width, 2);
    EXPECT_EQ(image->texture->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    auto* button = sign.GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->interactable);
    auto* slider = sign.GetComponent<Slider>();
    ASSERT_NE(slider, nullptr);
    // The bounds 1 and 5 must be applied before the value; only then does 9 come out as 5.
    EXPECT_EQ(slider->value(), 5.0f) << "the value is kept within the bounds set before it";

    Transform* hidden = square.transform().Find("Sign/Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->sceneObject().activeSelf());
    // Being below a rect object is not enough: without its own mark "Hidden" has a plain
    // transform.
    EXPECT_EQ(dynamic_cast<RectTransform*>(hidden), nullptr);
}

TEST_F(TemplateTest, TheRawImageKeepsItsTextureAfterTheResolverLetsGo) {
    auto made = Instantiate(TemplateAsset("square", SQUARE), nullptr, Table());
    ASSERT_TRUE(made) << made.error();
    // Releases the table's share of the texture, so from here on the image must be keeping it
    // alive by itself.
    assets.clear();
    auto* image = made->get().transform().Find("Sign")->sceneObject().GetComponent<RawImage>();
    ASSERT_TRUE(image && image->texture);
    EXPECT_EQ(image->texture->height, 1);
    // The template holds a single asset reference, and it is looked up once, not once for checking
    // and again for building.
    EXPECT_EQ(resolves, 1);
}

TEST_F(TemplateTest, ACheckedTemplateListsItsAssetReferences) {
    // Works on the JSON text alone, with no resolver, so it reports which assets are wanted
    // without saying whether they exist.
    auto references = CheckTemplate(SQUARE);
    ASSERT_TRUE(references) << references.error();
    ASSERT_EQ(references->size(), 1u);
    const TemplateAssetReference& reference = references->front();
    // The path joins the object names from the root with slashes, and the field is given as
    // component type and field name, the same form the refusal messages use.
    EXPECT_EQ(reference.objectPath, "Square/Sign");
    EXPECT_EQ(reference.field, "RawImage.texture");
    EXPECT_EQ(reference.bundle, "common/shared.ab");
    EXPECT_EQ(reference.asset, "emblem");
    EXPECT_EQ(reference.assetKind, AssetKind::Texture);
}

TEST_F(TemplateTest, RefusedTemplatesLeaveNothingBehind) {
    // The rows follow the stages at which a template can fail: parsing, checking keys and kinds,
    // resolving assets and finally building. The font size 3000000000 is a whole number, yet above
    // 2147483647, the largest 32-bit int, so it must be refused and not wrapped. "fontsize" shows
    // that field names are matched by exact case.
    struct Case {
        const char* name;
        const char* json;
        const char* reason;  // found in the refusal
    } cases[] = {
        {"not JSON", "{", "not JSON"},
        {"not an object", "[1]", "(root): an object must be a JSON object"},
        {"no name", R"({"layer": 1})", "\"name\" must be a non-empty string"},
        {"unknown key", R"({"name": "A", "colour": 1})", "A: unknown key \"colour\""},
        {"layer not an int", R"({"name": "A", "layer": 1.5})", "A: \"layer\" expects an int"},
        {"active not a bool", R"({"name": "A", "active": "yes"})", "A: \"active\" expects a bool"},
        {"unknown component", R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Txt"}]}]})",
         "A/B: unknown component type \"Txt\""},
        {"a transform is no component", R"({"name": "A", "components": [{"type": "Transform"}]})",
         "A: unknown component type \"Transform\""},
        {"unknown field", R"({"name": "A", "components": [{"type": "Text", "fields": {"fontsize": 3}}]})",
         "A: Text has no field \"fontsize\""},
        {"wrong kind", R"({"name": "A", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]})",
         "A: field Text.fontSize expects an int, not \"big\""},
        {"int out of range", R"({"name": "A", "components": [{"type": "Text", "fields": {"fontSize": 3000000000}}]})",
         "field Text.fontSize expects an int"},
        {"short vector", R"({"name": "A", "transform": {"localPosition": [1, 2]}})",
         "A: field Transform.localPosition expects a Vector3"},
        {"rect field on a plain transform", R"({"name": "A", "transform": {"sizeDelta": [1, 2]}})",
         "A: Transform has no field \"sizeDelta\""},
        {"reference not an object",
         R"({"name": "A", "components": [{"type": "RawImage", "fields": {"texture": "emblem"}}]})",
         "A: field RawImage.texture expects an asset reference"},
        {"missing asset",
         R"({"name": "A", "children": [{"name": "B", "components": [{"type": "RawImage", "fields":
             {"texture": {"bundle": "common/shared.ab", "asset": "nothing"}}}]}]})",
         "A/B: field RawImage.texture names asset \"nothing\" of common/shared.ab, which is not there"},
        {"asset of the wrong kind",
         R"({"name": "A", "components": [{"type": "RawImage", "fields":
             {"texture": {"bundle": "common/shared.ab", "asset": "greeting"}}}]})",
         "which is a Text, not a Texture"},
        {"refused component", R"({"name": "A", "children": [{"name": "B"}, {"name": "C",
             "components": [{"type": "Text"}, {"type": "Refused"}]}]})",
         "A/C: the object refused component \"Refused\""},
    };
    ScopedConsoleSubscription quiet([](const ConsoleLine&) {});
    // The echo setting belongs to the whole Console, so its present value is remembered and put
    // back after the loop.
    bool echo = Console::Echo();
    Console::SetEcho(false);
    // One holder serves all rows, so anything left by one refusal would also be seen by the rows
    // after it.
    SceneObject& holder = SceneObject::Create("Holder");
    for (const Case& c : cases) {
        auto made = Instantiate(TemplateAsset("bad", c.json), &holder.transform(), Table());
        ASSERT_FALSE(made) << c.name;
        // Searches for the reason anywhere in the message, so a row may give only the telling part
        // of a longer text.
        EXPECT_NE(made.error().find(c.reason), std::string::npos) << c.name << ": " << made.error();
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the template's name.
        EXPECT_EQ(made.error().rfind("template \"bad\": ", 0), 0u) << c.name << ": " << made.error();
        // No engine step lies between the refusal and this count, so nothing may be left waiting
        // for the end of a frame. The last row matters most: its component is refused while the
        // tree is being built.
        EXPECT_EQ(holder.transform().childCount(), 0) << c.name;
    }
    Console::SetEcho(echo);
}

}  // namespace
}  // namespace moon
