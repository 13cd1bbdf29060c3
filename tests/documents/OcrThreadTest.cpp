// Recognition jobs of the OCR job thread against the loopback service, with a
// plain message window receiving WM_OCR_RESULT.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "documents/Ocrthread.h"
#include "platform/messages/Messages.h"
#include "support/OcrServerFixture.h"

namespace {

const std::string kToken = "{\"access_token\":\"TOKEN-123\"}";
const std::string kRequestId = "{\"result\":[{\"request_id\":\"12345\"}]}";
// retCode is pasted in unquoted, so the caller picks its JSON type: "3" gives a number, "3.5" a
// fraction, and "\"3\"" a string.
std::string Poll(const std::string& retCode) {
  return "{\"result\":{\"ret_code\":" + retCode + ",\"result_data\":\"{}\"}}";
}

// Records what the job reported, read during the send as the window does.
class ResultWindow : public MessageWindow {
 public:
  ResultWindow() : MessageWindow("TOcrResultProbe", "", false) {}
  ~ResultWindow() override { UnregisterWindow(); }
  // Copies the outcome out of the thread while its send is being handled. results is raised last,
  // so a waiter that sees the new count also finds mode, error, text and stopped filled in.
  void Dispatch(TMessage& m) override {
    if (m.Msg != WM_OCR_RESULT) return MessageWindow::Dispatch(m);
    mode = static_cast<int>(m.WParam);
    error = thread->GetErrorCode();
    text = thread->GetResultText();
    stopped = thread->IsStopRequested();
    results.fetch_add(1);
  }
  // Borrowed from the fixture, and must be set before a job can report, because Dispatch uses it
  // without a null check.
  OcrThread* thread = nullptr;
  std::atomic<int> results{0};
  int mode = -1, error = -1;
  bool stopped = false;
  std::string text;
};

class OcrJob : public OcrServerFixture {
 protected:
  void SetUp() override {
    OcrServerFixture::SetUp();
    // The callback stands in for the real pause between polls: it returns at once, counts the call
    // and checks that one second was asked for. Table jobs therefore run without delay, and the
    // tests can compare the number of pauses exactly.
    thread = std::make_unique<OcrThread>(&client, window.Handle(),
                                         OcrAccount{"API-KEY-1", "SECRET-KEY-1", "12345678"},
                                         [this](int ms) {
                                           ++sleeps;
                                           EXPECT_EQ(ms, 1000);
                                         });
    window.thread = thread.get();
  }
  void TearDown() override {
    // The thread goes first because it was given a pointer to client and a callback that uses this
    // fixture, so it must not outlive either.
    thread.reset();
    OcrServerFixture::TearDown();
  }
  // Runs one job and waits, serving the thread's send, until it reported and
  // parked again.
  void Run(int mode, const std::string& picture) {
    // Read before the thread is resumed, so that the wait looks for a new result and not one left
    // by an earlier job in the same test.
    const int before = window.results.load();
    thread->SetJob(picture, mode);
    thread->Resume();
    ASSERT_TRUE(WaitServing([&] { return window.results.load() > before; }, 60000));
    // The result arrives before the thread has parked. Without this second wait, a test that loops
    // over cases could set the next job while the previous one is still finishing.
    ASSERT_TRUE(WaitServing([&] { return thread->Suspended(); }, 60000));
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> t;
    for (const auto& r : server.Requests()) t.push_back(r.target.substr(0, r.target.find('?')));
    return t;
  }

  ResultWindow window;
  std::unique_ptr<OcrThread> thread;
  int sleeps = 0;
};

TEST_F(OcrJob, GeneralJobHandsTheReplyToTheWindow) {
  const std::string reply = "{\"words_result\":[{\"words\":\"中文\"}]}";
  server.PushJson(kToken);
  server.PushJson(reply);
  Run(OcrModeGeneral, WritePicture());
  EXPECT_EQ(window.error, ocrOk);
  EXPECT_EQ(window.text, reply);
  EXPECT_EQ(window.mode, OcrModeGeneral);
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].target, "/rest/2.0/ocr/v1/general?access_token=TOKEN-123");
  // The Base64 text is sent as a form value, so its reserved characters are percent-encoded: /
  // becomes %2F and = becomes %3D.
  EXPECT_EQ(log[1].body, "image=%2F9j%2F2Q%3D%3D");
}

// Early failures: the code, the no-result text, and no request after the one
// that failed.
TEST_F(OcrJob, FailedStepsEndTheJobWithTheirCode) {
  struct Case {
    const char* name;
    int mode;
    std::vector<ScriptedReply> replies;
    bool picture;
    int code;
    std::size_t requests;
  };
  auto json = [](const std::string& b) { return ScriptedReply{ScriptedReply::kReply, 200, b, {}}; };
  // The code depends on the step and on the kind of failure. A lost connection gives ocrNetwork
  // both for the token and for the request that follows, while a table request that is answered
  // without a usable request_id gives ocrRequest. The HTTP 500 case carries a valid request_id,
  // which shows that the status alone is enough to reject a reply.
  const Case cases[] = {
      {"token without access_token", OcrModeGeneral, {json("{\"error\":\"x\"}")}, true, ocrNetwork, 1},
      {"token not JSON", OcrModeGeneral, {json("nonsense")}, true, ocrNetwork, 1},
      {"token connection lost", OcrModeGeneral, {ScriptedReply::Close()}, true, ocrNetwork, 1},
      {"no picture", OcrModeGeneral, {json(kToken)}, false, ocrEncoding, 1},
      {"general request lost", OcrModeGeneral, {json(kToken), ScriptedReply::Close()}, true,
       ocrNetwork, 2},
      {"table request without request_id", OcrModeForm, {json(kToken), json("{\"result\":[{}]}")},
       true, ocrRequest, 2},
      {"table request result empty", OcrModeForm, {json(kToken), json("{\"result\":[]}")}, true,
       ocrRequest, 2},
      {"table request HTTP error", OcrModeForm,
       {json(kToken), {ScriptedReply::kReply, 500, kRequestId, {}}}, true, ocrRequest, 2},
      {"table request lost", OcrModeForm, {json(kToken), ScriptedReply::Close()}, true,
       ocrNetwork, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's log keeps growing over all cases, so each case is judged by the difference.
    const std::size_t before = server.Requests().size();
    for (const auto& r : c.replies) server.Push(r);
    // The token is fetched before the picture is read, which is why a missing picture still costs
    // one request.
    Run(c.mode, c.picture ? WritePicture() : dir.file("missing.jpg"));
    EXPECT_EQ(window.error, c.code);
    EXPECT_EQ(window.text, "0");
    EXPECT_EQ(server.Requests().size() - before, c.requests);
  }
}

TEST_F(OcrJob, TablePollsUntilTheResultIsReady) {
  server.PushJson(kToken);
  server.PushJson(kRequestId);
  server.PushJson(Poll("1"));
  server.PushJson(Poll("1"));
  server.PushJson(Poll("3"));
  Run(OcrModeForm, WritePicture());
  EXPECT_EQ(window.error, ocrOk);
  EXPECT_EQ(window.text, Poll("3"));
  // Only an unfinished poll is followed by a pause: ret_code 1 twice gives two pauses, and 3 ends
  // the job. With the token and the table request, the three polls make five requests.
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(OcrJob, TenUnfinishedPollsAreANetworkFailure) {
  server.PushJson(kToken);
  server.PushJson(kRequestId);
  // Two more replies than the job may use, so the limit and not an empty queue ends it. One token
  // request, one table request and ten polls make twelve requests, and the tenth poll is followed
  // by a pause too.
  for (int i = 0; i < 12; ++i) server.PushJson(Poll("1"));
  Run(OcrModeForm, WritePicture());
  EXPECT_EQ(window.error, ocrNetwork);
  EXPECT_EQ(sleeps, 10);
  EXPECT_EQ(server.Requests().size(), 12u);
}

// Each case gets one good unfinished poll and then a bad one, hence four requests and one pause. A
// connection lost at this stage counts as ocrResult, unlike in the earlier steps, where it is
// ocrNetwork.
TEST_F(OcrJob, BadPollRepliesAreResultErrors) {
  struct Case {
    const char* name;
    ScriptedReply last;
  };
  const Case cases[] = {
      {"ret_code as text", {ScriptedReply::kReply, 200, Poll("\"3\""), {}}},
      {"ret_code not whole", {ScriptedReply::kReply, 200, Poll("3.5"), {}}},
      {"no ret_code", {ScriptedReply::kReply, 200, "{\"result\":{}}", {}}},
      {"not JSON", {ScriptedReply::kReply, 200, "{\"result\":", {}}},
      {"server gone", ScriptedReply::Close()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the count must restart for each.
    sleeps = 0;
    const std::size_t before = server.Requests().size();
    server.PushJson(kToken);
    server.PushJson(kRequestId);
    server.PushJson(Poll("1"));
    server.Push(c.last);
    Run(OcrModeForm, WritePicture());
    EXPECT_EQ(window.error, ocrResult);
    EXPECT_EQ(server.Requests().size() - before, 4u);
    EXPECT_EQ(sleeps, 1);
  }
}

// The window's stop: a stop flag and the short time-out while the token
// reply is held. The job ends on the time-out with code 2 and never sends the
// picture.
TEST_F(OcrJob, StopWhileTheTokenIsPendingSendsNoPicture) {
  server.Push(ScriptedReply::Hold());
  // Long time-outs at first, so that the token request is still waiting when the stop is made.
  client.SetConnectTimeout(10000);
  client.SetReadTimeout(10000);
  const int before = window.results.load();
  thread->SetJob(WritePicture(), OcrModeGeneral);
  thread->Resume();
  // The stop has to come after the request has reached the server; otherwise the job could end
  // before it ever asked for a token. Run cannot be used here, because it returns only once the
  // job is over.
  ASSERT_TRUE(server.WaitForRequests(1));
  client.SetConnectTimeout(1000);
  client.SetReadTimeout(1000);
  thread->RequestStop();
  ASSERT_TRUE(WaitServing([&] { return window.results.load() > before; }, 60000));
  EXPECT_EQ(window.error, ocrStopped);
  EXPECT_TRUE(window.stopped);
  EXPECT_TRUE(WaitServing([&] { return thread->Suspended(); }, 60000));
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(OcrJob, NothingSecretIsWrittenToTheOutput) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  server.PushJson(kToken);
  server.PushJson(kRequestId);
  // Losing the first poll makes the job fail after both keys and the token have been used, so
  // output from the failure path is checked as well.
  server.Push(ScriptedReply::Close());
  Run(OcrModeForm, WritePicture());
  const std::string out = testing::internal::GetCapturedStdout() +
                          testing::internal::GetCapturedStderr();
  for (const char* secret : {"API-KEY-1", "SECRET-KEY-1", "TOKEN-123", "12345678"})
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
}

}  // namespace
