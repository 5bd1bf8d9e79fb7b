/*
 * Requests a path that a local HTTP server answers with 404 and checks the multi-line error text
 * that GetErrorInfo2 builds from the finished request.
 */
#include "launcher/ErrorInfo.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/WebRequest.h"
#include "support/StepUntilDone.h"
#include "support/TestHttpServer.h"

namespace moon {
namespace {

TEST(ErrorInfoTest, HeadingUrlErrorStatusAndEveryHeaderOnTheirOwnLines) {
    test::TestHttpServer http;
    http.server.Get("/1.0.1/Android/a.ab", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_header("X-Cache", "MISS");
        // The empty body is what makes the server send the Content-Length of 0 looked for below.
        res.set_content("", "text/plain");
    });
    http.Start();
    Engine engine;
    auto request = WebRequest::Get(http.Url("/1.0.1/Android/a.ab?1a2b"));
    request->Send();
    ASSERT_TRUE(test::StepUntilDone(engine, *request));

    std::string text = GetErrorInfo2(*request, "Host Update Res:");
    std::string expectedStart = "Host Update Res:\nurl:" + request->url() +
                                "\nerrorInfo:HTTP/1.1 404 Not Found\nresponseCode:404\nResponseHeaders:\n";
    // Just the fixed opening is compared in full, because the headers after it may come in a
    // different order.
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    // The leading line break in the pattern proves that the header starts its own line.
    EXPECT_NE(text.find("\nX-Cache:MISS\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nContent-Length:0\n"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace moon
