// The HTTPS client against a scripted loopback server with a test CA.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/http/Http.h"
#include "support/HttpsServer.h"

namespace {

// Gives each test a new client that trusts the test CA and sends known headers, which the tests
// then look for in the server's log.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, where missing certificates would show
    // up as unrelated request errors.
    ASSERT_TRUE(TestPki::Get().ok) << "openssl could not make the test certificates";
    client.SetCaFile(TestPki::Get().caFile);
    client.SetAccept("text/html");
    client.SetUserAgent("TestAgent/1");
    client.SetContentType("application/x-www-form-urlencoded");
  }
  platform::THttpClient client;
};

// A port nothing listens on: bound once to learn a free number, then closed.
int RefusedPort() {
  // The port in the address stays zero, so bind picks a free one and getsockname reads back which.
  // The socket never listens, and once it is closed a connection to that number is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST_F(HttpClientTest, PostSendsHeadersAndBodyAndReturnsTheReply) {
  HttpsServer server;
  server.PushJson("{\"a\":1}");
  // Starts with old text to show that the reply is replaced, not appended to.
  std::string reply = "old";
  ASSERT_TRUE(client.Post(server.Url("/p?x=1"), "image=AAAA", &reply, false));
  EXPECT_EQ(reply, "{\"a\":1}");
  EXPECT_EQ(client.LastStatus(), 200);
  auto log = server.Requests();
  // Fatal, because the lines below index the log.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].target, "/p?x=1");
  EXPECT_EQ(log[0].body, "image=AAAA");
  EXPECT_EQ(log[0].headers["accept"], "text/html");
  EXPECT_EQ(log[0].headers["user-agent"], "TestAgent/1");
  EXPECT_EQ(log[0].headers["content-type"], "application/x-www-form-urlencoded");
}

// One handle serves every request: nothing of a request is carried into the next.
TEST_F(HttpClientTest, RequestsOnOneClientDoNotInheritEachOthersSettings) {
  HttpsServer server;
  for (const char* r : {"1", "2", "3"}) server.PushJson(r);
  std::string reply;
  ASSERT_TRUE(client.Post(server.Url("/a"), "image=AAAA", &reply));
  ASSERT_TRUE(client.Get(server.Url("/b"), &reply));
  // An empty user agent removes the header from later requests: the second request still carries
  // it, the third does not.
  client.SetUserAgent("");
  ASSERT_TRUE(client.Post(server.Url("/c"), "x", &reply));
  EXPECT_EQ(reply, "3");
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].method, "GET");
  EXPECT_EQ(log[1].body, "");
  // Counting tells a header that was not sent from one sent empty, which reading it by name would
  // not.
  EXPECT_EQ(log[1].headers.count("content-type"), 0u);
  EXPECT_EQ(log[1].headers["user-agent"], "TestAgent/1");
  EXPECT_EQ(log[2].method, "POST");
  EXPECT_EQ(log[2].body, "x");
  EXPECT_EQ(log[2].headers.count("user-agent"), 0u);
}

// An HTTP error still counts as an answered request: Get returns true, the scripted body is
// dropped and the old text cleared, so a caller has to look at LastStatus to tell 404 from
// success.
TEST_F(HttpClientTest, ErrorStatusIsAReplyWithAnEmptyBody) {
  HttpsServer server;
  for (int status : {404, 500}) {
    server.Push({ScriptedReply::kReply, status, "{\"error_code\":1}", {}});
    std::string reply = "old";
    EXPECT_TRUE(client.Get(server.Url("/t"), &reply)) << status;
    EXPECT_EQ(reply, "") << status;
    EXPECT_EQ(client.LastStatus(), status);
  }
}

TEST_F(HttpClientTest, HttpsRedirectIsFollowedAndCookiesComeBack) {
  HttpsServer server;
  // The cookie comes with the redirect itself, not with the final page. Its path is /, so it also
  // applies to /later, which a separate call on the same client asks for.
  server.Push({ScriptedReply::kReply, 302, "", {"Location: " + server.Url("/next"),
                                                "Set-Cookie: sid=abc; Path=/"}});
  server.PushJson("done");
  server.PushJson("again");
  std::string reply;
  ASSERT_TRUE(client.Get(server.Url("/first"), &reply));
  EXPECT_EQ(reply, "done");
  ASSERT_TRUE(client.Post(server.Url("/later"), "a=b", &reply));
  auto log = server.Requests();
  // Two calls make three requests, since the client follows the redirect on its own.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].target, "/next");
  EXPECT_EQ(log[2].headers["cookie"], "sid=abc");
}

// Every way a request can fail leaves the reply as it was.
TEST_F(HttpClientTest, TransportFailuresLeaveTheReplyUnchanged) {
  struct Case {
    const char* name;
    HttpsServer::CertKind cert;
    // The client is given a CA file other than the one the fixture uses, so the server's
    // certificate does not verify.
    bool otherCa;
    bool refused;
    ScriptedReply reply;
    // Largest reply the client may take, in bytes; the last case sends 2048 against 1024.
    std::size_t cap;
  };
  const Case cases[] = {
      {"untrusted CA", HttpsServer::kLocalhost, true, false, ScriptedReply::Close(), 1024},
      {"wrong host name", HttpsServer::kWrongHost, false, false, ScriptedReply::Close(), 1024},
      {"refused port", HttpsServer::kLocalhost, false, true, ScriptedReply::Close(), 1024},
      {"silent server", HttpsServer::kLocalhost, false, false, ScriptedReply::Hold(), 1024},
      {"closed without answer", HttpsServer::kLocalhost, false, false,
       ScriptedReply::Close(), 1024},
      {"redirect to http", HttpsServer::kLocalhost, false, false,
       {ScriptedReply::kReply, 302, "", {"Location: http://127.0.0.1:1/x"}}, 1024},
      {"reply over the cap", HttpsServer::kLocalhost, false, false,
       {ScriptedReply::kReply, 200, std::string(2048, 'x'), {}}, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpsServer server(c.cert);
    server.Push(c.reply);
    // A client for each case, so that the other CA and the short time-outs do not reach the next
    // one.
    platform::THttpClient cl;
    cl.SetCaFile(c.otherCa ? TestPki::Get().otherCaFile : TestPki::Get().caFile);
    cl.SetConnectTimeout(2000);
    // The silent server case lasts until this runs out, so a larger value slows the test.
    cl.SetReadTimeout(300);
    cl.SetReplyCap(c.cap);
    const std::string url =
        c.refused ? "https://127.0.0.1:" + std::to_string(RefusedPort()) + "/" : server.Url("/x");
    std::string reply = "old";
    EXPECT_FALSE(cl.Post(url, "a=b", &reply));
    EXPECT_EQ(reply, "old");
    // Stays 0 even where the server did answer, with the 302 to plain http or the 200 that is too
    // long.
    EXPECT_EQ(cl.LastStatus(), 0);
    EXPECT_FALSE(cl.LastError().empty());
    // The refused URL contains this address, and the error text must not repeat it.
    EXPECT_EQ(cl.LastError().find("127.0.0.1"), std::string::npos);
  }
}

TEST_F(HttpClientTest, PlainHttpIsRefused) {
  std::string reply = "old";
  EXPECT_FALSE(client.Get("http://127.0.0.1:1/", &reply));
  EXPECT_EQ(reply, "old");
}

// The owner shortens the time-out while the request waits: the request ends
// on the new value rather than the one it started with.
TEST_F(HttpClientTest, ShortenedTimeoutEndsARunningRequest) {
  HttpsServer server;
  server.Push(ScriptedReply::Hold());
  // Far longer than the test should take, so only the later, shorter value can end the request in
  // time.
  client.SetReadTimeout(600000);
  // Starts true, so the check below passes only if Post really returned false. The worker writes
  // it and the reply, and they are read only after the join.
  bool ok = true;
  std::string reply = "old";
  std::thread worker([&] { ok = client.Post(server.Url("/slow"), "a=b", &reply); });
  // Waits until the server has the request; otherwise the new time-out could be set before the
  // request starts and prove nothing about a running one.
  ASSERT_TRUE(server.WaitForRequests(1));
  client.SetReadTimeout(100);
  worker.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(reply, "old");
  EXPECT_EQ(client.LastError(), "timed out");
}

TEST_F(HttpClientTest, ShutdownAbortsTheRunningRequestAndEveryLaterOne) {
  HttpsServer server;
  server.Push(ScriptedReply::Hold());
  client.SetReadTimeout(600000);
  bool ok = true;
  std::string reply;
  std::thread worker([&] { ok = client.Get(server.Url("/slow"), &reply); });
  ASSERT_TRUE(server.WaitForRequests(1));
  // Called from this thread while the worker is still blocked in Get on the same client.
  client.Shutdown();
  worker.join();
  EXPECT_FALSE(ok);
  // Queues an answer, so the next Get cannot fail for want of one. The count staying at 1 shows
  // that the request never reached the server.
  server.PushJson("x");
  EXPECT_FALSE(client.Get(server.Url("/after"), &reply));
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
