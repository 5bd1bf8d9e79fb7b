// scripts/nginx-origin.sh: Debian's nginx serving a content root under both prefixes,
// as a deployment would, started and stopped by the script; the client's own web
// requests fetch a file list from it.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "common/FirstResource.h"
#include "engine/Engine.h"
#include "engine/WebRequest.h"
#include "support/StepUntilDone.h"
#include "support/TempDir.h"

namespace moon::test {
namespace {

// The script's exit status when nginx is not installed.
constexpr int NOT_INSTALLED = 77;

struct ShellResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

ShellResult Shell(const std::string& command) {
    ShellResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, got);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Script(const std::string& arguments) {
    return std::string("'") + MOON_NGINX_ORIGIN_SCRIPT + "' " + arguments;
}

class NginxOriginTest : public testing::Test {
protected:
    void TearDown() override { (void)Shell(Script("stop '" + state() + "'")); }

    [[nodiscard]] std::string root() const { return (dir.path() / "root").string(); }
    [[nodiscard]] std::string state() const { return (dir.path() / "state").string(); }

    TempDir dir;
};

TEST_F(NginxOriginTest, ServesTheRootUnderBothPrefixesUntilStopped) {
    const std::string list = "Android/a.ab\t1a2b\t12\nAndroid/lua/lua_main.ab\tcbf43926\t3\n";
    dir.Write("root/1.0.0/filelist.txt", list);

    auto started = Shell(Script("start '" + root() + "' '" + state() + "'"));
    if (started.status == NOT_INSTALLED) GTEST_SKIP() << "nginx is not installed: " << started.output;
    ASSERT_EQ(started.status, 0) << started.output;
    int port = std::stoi(started.output);
    ASSERT_GT(port, 0) << started.output;

    Engine engine;
    auto fetch = [&](const std::string& path) {
        auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + path);
        request->Send();
        StepUntilDone(engine, *request);
        return request;
    };
    for (const std::string prefix : {"/cdnres/", "/cdnres-bak/"}) {
        auto answer = fetch(prefix + "1.0.0/filelist.txt?13390000000");
        ASSERT_EQ(answer->result(), WebRequestResult::Success) << prefix << ": " << answer->error();
        EXPECT_EQ(answer->text(), list) << prefix;
        EXPECT_EQ(answer->GetResponseHeader("Content-Type"), "text/plain") << prefix;
        FileDicPtr parsed;
        FirstResource::_ReadFileList(parsed, std::string(answer->text()));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->size(), 2u);
        EXPECT_EQ(parsed->Find("Android/lua/lua_main.ab"), "cbf43926");
    }
    auto outside = fetch("/1.0.0/filelist.txt");
    EXPECT_EQ(outside->responseCode(), 404);

    auto stopped = Shell(Script("stop '" + state() + "'"));
    EXPECT_EQ(stopped.status, 0) << stopped.output;
    EXPECT_TRUE(fetch("/cdnres/1.0.0/filelist.txt")->isNetworkError());
}

}  // namespace
}  // namespace moon::test
