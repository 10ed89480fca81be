/*
 * Checks the start-up request: a configured check address gets a single GET and the component
 * finishes, while an empty address sends nothing.
 */
#include "update/HttpRequest.h"

#include "UpdateFixture.h"
#include "core/AppConst.h"
#include "hallserve/TestHttpServer.h"

#include <gtest/gtest.h>

namespace {

class HttpRequestTest : public updatetest::EngineFixture {
protected:
    void TearDown() override {
        // The address is global, so it is cleared to keep one test's server out of the next.
        hall::AppConst::CheckWebUrl.clear();
        EngineFixture::TearDown();
    }
    /// Runs frames until the start-up request ended (bounded by a safety limit).
    bool RunUntilFinished(hall::HttpRequest* request) {
        return updatetest::WaitFor([&] {
            Frame(0.016);
            return request->Finished();
        });
    }
    updatetest::ScratchFolder m_scratch;
};

TEST_F(HttpRequestTest, SendsOneRequestToTheCheckAddressAndEnds) {
    // Answers with 404 on purpose: an error status must also end the request.
    hall::TestHttpServer server(m_scratch.Path(), {"check fail status=404"});
    hall::AppConst::CheckWebUrl = server.Url("check");
    auto* request = m_host->AddComponent<hall::HttpRequest>();
    ASSERT_TRUE(RunUntilFinished(request));
    ASSERT_EQ(server.Log().size(), 1u);
    EXPECT_EQ(server.Log()[0].method, "GET");
}

TEST_F(HttpRequestTest, AnEmptyCheckAddressSendsNothing) {
    hall::TestHttpServer server(m_scratch.Path());
    hall::AppConst::CheckWebUrl.clear();
    auto* request = m_host->AddComponent<hall::HttpRequest>();
    // Holds right after creation, before a frame has run.
    EXPECT_TRUE(request->Finished());
    Frame();
    EXPECT_TRUE(server.Log().empty());
}

} // namespace
