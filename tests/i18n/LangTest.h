#pragma once
// The fixture of the language suites: LangUtil at its start-of-process state, the
// application package in a fresh directory (a development folder or a zip file, with
// the streaming-assets files a test gives), and the console lines kept so a test can
// assert the warnings it expects.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "engine/Paths.h"
#include "i18n/LangUtil.h"
#include "lua/LuaTestSupport.h"
#include "support/TempDir.h"

namespace moon::test {

using Entries = std::map<std::string, std::string>;

// A dictionary of the given entries, and the entries of a dictionary, to compare.
inline LangUtil::Dictionary Dictionary(const Entries& entries) {
    LangUtil::Dictionary dictionary;
    for (const auto& [key, value] : entries) dictionary.Set(key, value);
    return dictionary;
}
inline Entries EntriesOf(const LangUtil::Dictionary& dictionary) {
    Entries entries;
    for (auto [key, value] : dictionary) entries.emplace(key, value);
    return entries;
}

class LangTest : public testing::Test {
protected:
    // A streaming-assets file: its path below the package root and its bytes.
    using Files = std::vector<std::pair<std::string, std::string>>;

    void SetUp() override { LangUtil::Reset(); }
    void TearDown() override {
        LangUtil::Reset();
        Paths::SetApplicationDataPath("");
    }

    [[nodiscard]] static std::string Entry(const std::string& name) { return "assets/" + name; }

    // The package as a development folder holding `files`, made the application's.
    void UseFolderPackage(const Files& files) {
        for (const auto& [name, content] : files) dir.Write("app/" + Entry(name), content);
        Paths::SetApplicationDataPath((dir.path() / "app").string());
    }

    // The package as a zip file holding `files`, made the application's.
    void UseZipPackage(const Files& files) {
        std::string file = (dir.path() / "app.zip").string();
        int error = 0;
        zip* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        for (const auto& [name, content] : files) {
            zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
            ASSERT_GE(zip_file_add(archive, Entry(name).c_str(), source, ZIP_FL_ENC_UTF_8), 0);
        }
        ASSERT_EQ(zip_close(archive), 0);
        Paths::SetApplicationDataPath(file);
    }

    // Texts of the console warnings written so far.
    [[nodiscard]] std::vector<std::string> Warnings() const {
        std::vector<std::string> texts;
        for (const ConsoleLine& line : console.OfKind(ConsoleKind::Warning)) texts.push_back(line.text);
        return texts;
    }

    TempDir dir;
    ConsoleCapture console;
};

}  // namespace moon::test
