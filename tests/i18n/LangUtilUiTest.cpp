// UI trees built from a template, inactive parts included: their texts and dropdown
// options translated, their sprites and textures swapped for PNG and JPEG pictures from a
// folder, and both at once from a translated zip package.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LangTest.h"
#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/TemplateInstantiate.h"
#include "engine/Transform.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "i18n/LangUtil.h"

namespace moon {
namespace {

// Each node sets up one case. In "Hidden" the ASCII comma has to meet a full-width comma in the
// dictionary, "Empty" has an empty translation, "Missing" has none, and "Deep" holds ASCII that
// the dictionary also lists. \r stays two characters in the raw string and becomes a carriage
// return when the JSON is read. The inactive nodes show that the walk does not skip them. "Ok"
// starts at sizeDelta 8 x 8 so that a resize can be seen, and "Blank" has no texture at all.
constexpr const char* PANEL = R"({"name": "Panel", "rect": true,
    "components": [{"type": "Text", "fields": {"text": "欢迎"}}],
    "children": [
      {"name": "Hidden", "active": false, "rect": true,
       "components": [{"type": "Text", "fields": {"text": "你好,世界"}},
                      {"type": "Dropdown", "fields": {"options": ["选项一", "选项,二", "plain", "换\r行"], "value": 1}}],
       "children": [{"name": "Deep", "components": [{"type": "Text", "fields": {"text": "ASCII"}}]}]},
      {"name": "Empty", "components": [{"type": "Text", "fields": {"text": "空译"}}]},
      {"name": "Missing", "components": [{"type": "Text", "fields": {"text": "没有"}}]},
      {"name": "Return", "components": [{"type": "Text", "fields": {"text": "回\r车"}}]},
      {"name": "Ok", "rect": true, "transform": {"sizeDelta": [8, 8]},
       "components": [{"type": "Image", "fields": {"sprite": {"bundle": "ui/common.ab", "asset": "btn_ok"}}}]},
      {"name": "Icon", "rect": true, "active": false,
       "components": [{"type": "Image", "fields": {"sprite": {"bundle": "ui/common.ab", "asset": "icon_jpg"}}}]},
      {"name": "NoFile", "rect": true,
       "components": [{"type": "Image", "fields": {"sprite": {"bundle": "ui/common.ab", "asset": "no_file"}}}]},
      {"name": "Broken", "rect": true,
       "components": [{"type": "Image", "fields": {"sprite": {"bundle": "ui/common.ab", "asset": "broken"}}}]},
      {"name": "Background", "rect": true,
       "components": [{"type": "RawImage", "fields": {"texture": {"bundle": "ui/common.ab", "asset": "bg"}}}]},
      {"name": "Blank", "rect": true, "components": [{"type": "RawImage"}]}]})";

// A picture of `width` x `height` whose every pixel is `rgba`.
Texture2D Plain(int width, int height, std::uint32_t rgba) {
    Texture2D picture{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        // Bytes go in from the highest down, so 0x10203040 becomes 16, 32, 48, 64 for red, green,
        // blue and alpha.
        for (int shift : {24, 16, 8, 0}) picture.pixels.push_back(static_cast<std::uint8_t>(rgba >> shift));
    }
    return picture;
}

// A failed encoding comes back as text, which is then written as the picture file, so the test
// fails on its picture checks instead of stopping here.
std::string Encoded(const std::expected<std::vector<std::uint8_t>, std::string>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "encoding failed: " + bytes.error();
}

class LangUtilUiTest : public test::LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        // Keys are written in the form the lookup has to arrive at: full-width commas, and no
        // carriage return in 换行 and 回车. "WRONG" would show up if ASCII text were looked up and
        // replaced.
        LangUtil::_tranlateMap = test::Dictionary({{"欢迎", "Welcome"}, {"你好，世界", "Hello, world"}, {"选项一", "Option 1"},
                                  {"选项，二", "Option 2"}, {"换行", "Wrap"},           {"ASCII", "WRONG"},
                                  {"空译", ""},            {"回车", "Back"}});
        // The four sprites share this one grey texture, so a sprite that was not swapped can be
        // recognised by its texture name "atlas".
        auto atlas = std::make_shared<const TextureAsset>("atlas", Plain(16, 16, 0x808080ff));
        for (const char* name : {"btn_ok", "icon_jpg", "no_file", "broken"}) {
            // The 8 x 8 cut differs in size from each replacement picture, so the rectangle alone
            // tells whether a swap took place.
            SpriteData inAtlas{"atlas", {0, 0, 8, 8}, {0, 0}, {}};
            assets[name] = std::make_shared<const SpriteAsset>(name, inAtlas, atlas);
        }
        assets["bg"] = std::make_shared<const TextureAsset>("bg", Plain(2, 2, 0x000000ff));
    }

    SceneObject& Panel() {
        TemplateAsset panel("Panel", PANEL);
        // The bundle name is ignored and assets are found by asset name alone, so names must be
        // unique across bundles. An unknown name gives a null asset.
        auto made = Instantiate(panel, nullptr, [this](std::string_view, std::string_view asset) {
            auto found = assets.find(std::string(asset));
            return found == assets.end() ? nullptr : found->second;
        });
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return made->get();
    }

    // The path is relative to `root`, with "/" between levels. The result refers to the live
    // component, so a test must call it again, or read the field again, to see what a later
    // handler did.
    template <class C>
    static C& Get(SceneObject& root, std::string_view path) {
        Transform* found = root.transform().Find(path);
        EXPECT_NE(found, nullptr) << path;
        C* component = found->sceneObject().GetComponent<C>();
        EXPECT_NE(component, nullptr) << path;
        return *component;
    }

    // The pictures of the replacement folder `folder`: a PNG, a JPEG under a .png name,
    // a file that is no picture, and a texture's replacement.
    void WritePictures(const std::string& folder, int okWidth) {
        // The width is a parameter so that one test can write two versions of the same picture and
        // tell by the rectangle which folder was used.
        dir.Write(folder + "btn_ok.png", Encoded(Plain(okWidth, 3, 0x10203040).EncodeToPNG()));
        // The content is JPEG although the name ends in .png, so the decoder has to go by the
        // bytes and not by the extension.
        dir.Write(folder + "icon_jpg.png", Encoded(Plain(4, 4, 0xff0000ff).EncodeToJPG()));
        dir.Write(folder + "broken.png", "not a picture");
        dir.Write(folder + "bg.png", Encoded(Plain(5, 7, 0x00ff00ff).EncodeToPNG()));
    }

    Engine engine;
    // Sprites and textures in one map, keyed by the asset name that PANEL uses. Its shared
    // pointers keep the originals alive while components are switched to other pictures.
    std::map<std::string, std::shared_ptr<const Asset>> assets;
};

TEST_F(LangUtilUiTest, TextsAndDropdownOptionsOfTheWholeTreeAreTranslated) {
    SceneObject& panel = Panel();
    LangUtil::HandlerText(&panel);
    struct Case {
        const char* path;
        const char* text;
    } texts[] = {{"", "Welcome"},          {"Hidden", "Hello, world"}, {"Hidden/Deep", "ASCII"},
                 {"Empty", "空译"},        {"Missing", "没有"},        {"Return", "Back"}};
    for (const Case& c : texts) {
        // The empty path stands for the panel itself, which is taken directly instead of being
        // searched for among its children.
        Transform* found = *c.path ? panel.transform().Find(c.path) : &panel.transform();
        ASSERT_NE(found, nullptr) << c.path;
        EXPECT_EQ(found->sceneObject().GetComponent<Text>()->text, c.text) << c.path;
    }
    // Options drop carriage returns but do not try full-width commas.
    auto& dropdown = Get<Dropdown>(panel, "Hidden");
    std::vector<std::string> options;
    for (const auto& option : dropdown.options) options.push_back(option->text);
    EXPECT_EQ(options, (std::vector<std::string>{"Option 1", "选项,二", "plain", "Wrap"}));
    // Translating the options must not move the selection: index 1 was chosen in the template and
    // still is.
    EXPECT_EQ(dropdown.value(), 1);

    // A null root is accepted and does nothing.
    LangUtil::HandlerText(nullptr);
}

TEST_F(LangUtilUiTest, PicturesAreSwappedByNameFromAFolder) {
    WritePictures("pictures/", 6);
    SceneObject& panel = Panel();
    // Holding the old pointer lets the check below compare identity: the very same sprite object
    // must remain, not an equal copy.
    std::shared_ptr<const SpriteAsset> untouched = Get<Image>(panel, "NoFile").sprite;
    LangUtil::HandlerPic(&panel, dir.str() + "pictures/");

    const SpriteAsset& ok = *Get<Image>(panel, "Ok").sprite;
    EXPECT_EQ(ok.name(), "btn_ok");
    // The new sprite covers its whole picture, 6 x 3, and no longer the 8 x 8 cut of the atlas.
    EXPECT_EQ(ok.rect(), (Rect{0, 0, 6, 3}));
    EXPECT_EQ(ok.pivot(), (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(ok.texture()->texture().pixels, Plain(6, 3, 0x10203040).pixels);
    // The element is resized to the picture, from 8 x 8 to 6 x 3. The cast is unchecked and relies
    // on "Ok" having "rect": true in the template.
    EXPECT_EQ(static_cast<RectTransform&>(Get<Image>(panel, "Ok").transform()).sizeDelta, (Vector2{6, 3}));

    const SpriteAsset& icon = *Get<Image>(panel, "Icon").sprite;
    EXPECT_EQ(icon.name(), "icon_jpg");
    EXPECT_EQ(icon.rect(), (Rect{0, 0, 4, 4}));
    // The first byte is red, written as 255. JPEG is lossy, so it is compared with a tolerance
    // where the PNG pixels are compared exactly.
    EXPECT_NEAR(icon.texture()->texture().pixels[0], 255, 8) << "decoded as a JPEG";

    EXPECT_EQ(Get<Image>(panel, "NoFile").sprite, untouched);
    EXPECT_EQ(Get<Image>(panel, "Broken").sprite->texture()->name(), "atlas");
    // A single warning for the whole tree: a file that cannot be decoded is reported, while a
    // picture with no replacement file, such as "no_file", is passed over silently.
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("broken.png"), std::string::npos) << Warnings()[0];

    const Texture2D& background = *Get<RawImage>(panel, "Background").texture;
    // The replacement takes over the old texture's name, which is also the name its file was found
    // by.
    EXPECT_EQ(background.name, "bg");
    EXPECT_EQ(background.pixels, Plain(5, 7, 0x00ff00ff).pixels);
    EXPECT_EQ(Get<RawImage>(panel, "Blank").texture, nullptr);

    LangUtil::HandlerPic(nullptr, dir.str() + "pictures/");
}

TEST_F(LangUtilUiTest, ATranslatedZipPackageTranslatesAndSwapsAWholeTemplate) {
    // Emptied so that "Welcome" below can come from nowhere but the package's dict.dict.
    LangUtil::_tranlateMap.Clear();
    UseZipPackage({{"dict.dict", "欢迎\tWelcome\n"},
                   {"replacePic/btn_ok.png", Encoded(Plain(6, 3, 0x10203040).EncodeToPNG())}});
    // Must follow UseZipPackage, since the dictionary is read from the package here.
    LangUtil::Init();
    SceneObject& panel = Panel();
    LangUtil::HandlerPrefab(&panel);
    EXPECT_EQ(panel.GetComponent<Text>()->text, "Welcome");
    EXPECT_EQ(Get<Image>(panel, "Ok").sprite->rect(), (Rect{0, 0, 6, 3}));

    // The scripts' own picture folder takes over from the package's.
    WritePictures("hw/PicLib/", 9);
    LangUtil::IsHandlerResPic = true;
    // No trailing slash: the pictures are looked for in "/PicLib/" below this folder.
    LangUtil::HWResLangName = dir.str() + "hw";
    // The same panel can be handled twice because the sprite from the first pass is still named
    // "btn_ok". The width then goes from the package's 6 to the folder's 9.
    LangUtil::HandlerPrefab(&panel);
    EXPECT_EQ(Get<Image>(panel, "Ok").sprite->rect(), (Rect{0, 0, 9, 3}));

    // Without a dictionary the texts stay; the pictures are still swapped.
    LangUtil::IsHandler = false;
    // A new tree is needed, as the first panel's text is already translated and could not show
    // that texts are left alone.
    SceneObject& other = Panel();
    LangUtil::HandlerPrefab(&other);
    EXPECT_EQ(other.GetComponent<Text>()->text, "欢迎");
    EXPECT_EQ(Get<Image>(other, "Ok").sprite->rect(), (Rect{0, 0, 9, 3}));
}

}  // namespace
}  // namespace moon
