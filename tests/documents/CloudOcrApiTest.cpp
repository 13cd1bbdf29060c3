// Requests of the cloud OCR client as the loopback service receives them.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>
#include <vector>

#include "documents/Cloud_ocr_api.h"
#include "support/OcrServerFixture.h"
#include "ui/Temp.h"

namespace {

using CloudOcrApi = OcrServerFixture;

// Each expected body comes from Base64 first and percent-encoding second, the order the service
// has to undo in reverse. The cases are chosen so that the three Base64 characters with a meaning
// of their own in a form ('+', '/' and '=') all turn up.
TEST_F(CloudOcrApi, PictureBodyIsUrlEncodedBase64) {
  struct Case {
    std::string bytes;
    std::string body;
  };
  // One byte 0xFB is 11111011: its top six bits are 62, '+', and the remaining 11 padded with
  // zeros is 48, 'w'. That gives "+w==" and, form-encoded, "%2Bw%3D%3D".
  const Case cases[] = {
      {std::string("\0\0\0", 3), "image=AAAA"},
      {"\xFB", "image=%2Bw%3D%3D"},
      {"\xFF\xFF", "image=%2F%2F8%3D"},
      {"", "image="},
  };
  for (const Case& c : cases) {
    auto body = LoadImageRequestBody(WritePicture(c.bytes));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, c.body);
  }
  // An unreadable file gives no body at all, which callers can tell from an empty picture: that
  // one still gives "image=".
  EXPECT_FALSE(LoadImageRequestBody(dir.file("missing.jpg")).has_value());
}

// The body is encoded through look-up tables: every pair of Base64
// characters and every ending must match Base64 then form encoding.
TEST_F(CloudOcrApi, PictureBodyMatchesBase64ThenFormEncodingForEveryCharacterPair) {
  std::string pairs;
  for (std::uint32_t v = 0; v < 4096; ++v) {
    // The upper 12 bits run through every pair of Base64 characters and the lower 12 through the
    // same pairs backwards, so each pair is met in both halves of a group. For v = 1 the group is
    // 0x001FFE, bytes 00 1F FE, which encode as "AB/+".
    const std::uint32_t group = (v << 12) | (4095 - v);
    pairs += {static_cast<char>(group >> 16), static_cast<char>(group >> 8), static_cast<char>(group)};
  }
  std::vector<std::string> inputs = {pairs};
  // pairs holds 4096 * 3 bytes, a whole number of groups, so whatever is appended becomes the
  // incomplete last group: one byte ends in "==", two bytes end in "=".
  for (int b = 0; b < 256; ++b) {
    inputs.push_back(pairs + static_cast<char>(b));
    inputs.push_back(pairs + static_cast<char>(b) + static_cast<char>(255 - b));
  }
  for (const std::string& bytes : inputs) {
    const QByteArray base64 = QByteArray::fromStdString(bytes).toBase64();
    const std::string expected = "image=" + UrlEncode({base64.constData(), static_cast<size_t>(base64.size())});
    // Compared as a whole: a mismatch would print some 16 KB of text.
    ASSERT_TRUE(ImageRequestBody(bytes) == expected) << bytes.size() << " bytes";
  }
  // The last input ends in FF 00 and has zero bytes inside, so a file read as text or cut at a NUL
  // would differ from the body built in memory.
  EXPECT_EQ(LoadImageRequestBody(WritePicture(inputs.back())), ImageRequestBody(inputs.back()));
}

TEST_F(CloudOcrApi, TokenRequestIsAGetWithTheClientCredentials) {
  server.PushJson("{\"access_token\":\"24.abc-1\",\"expires_in\":2592000}");
  std::string token;
  EXPECT_EQ(GetAccessToken(client, token, "K", "S"), OcrReplyReceived);
  EXPECT_EQ(token, "24.abc-1");
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target,
            "/oauth/2.0/token?grant_type=client_credentials&client_id=K&client_secret=S");
  EXPECT_EQ(log[0].headers["accept"],
            "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(log[0].headers["user-agent"], "Mozilla/3.0 (compatible; Indy Library)");
}

// OcrReplyReceived only says that an HTTP reply came, not that it held a token. A reply that
// parses as JSON overwrites the token, with an empty string if there is no usable one; a reply
// that does not parse, or a lost connection, leaves the old value.
TEST_F(CloudOcrApi, TokenReplies) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string before, token;
    int result;
  };
  // The explicit length 24 in the NUL case keeps what follows the first NUL: 20 bytes of JSON, the
  // NUL, "zz" and the literal's own terminator.
  const Case cases[] = {
      {"error object", {ScriptedReply::kReply, 200, "{\"error\":\"invalid_client\"}", {}}, "x", "",
       OcrReplyReceived},
      {"token of the wrong type", {ScriptedReply::kReply, 200, "{\"access_token\":5}", {}}, "x",
       "", OcrReplyReceived},
      {"not JSON", {ScriptedReply::kReply, 200, "<html>", {}}, "x", "x", OcrReplyReceived},
      {"HTTP error", {ScriptedReply::kReply, 500, "{\"access_token\":\"t\"}", {}}, "", "",
       OcrReplyReceived},
      {"NUL after the JSON", {ScriptedReply::kReply, 200, std::string("{\"access_token\":\"t\"}\0zz", 24), {}},
       "", "t", OcrReplyReceived},
      {"connection closed", ScriptedReply::Close(), "x", "x", OcrStringsFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Push(c.reply);
    std::string token = c.before;
    EXPECT_EQ(GetAccessToken(client, token, "K", "S"), c.result);
    EXPECT_EQ(token, c.token);
  }
}

TEST_F(CloudOcrApi, RecognitionRequestsCarryTokenBodyAndFormType) {
  // Replies are queued before the calls and handed out in order, one per request, so the log
  // entries below follow the order of the three calls.
  server.PushJson("{\"words_result\":[]}");
  server.PushJson("{\"result\":[{\"request_id\":\"12345\"}]}");
  server.PushJson("{\"result\":{\"ret_code\":3}}");
  std::string reply;
  EXPECT_EQ(OcrGeneral(client, reply, "image=AAAA", "T1"), OcrReplyReceived);
  EXPECT_EQ(reply, "{\"words_result\":[]}");
  EXPECT_EQ(FormOcrRequest(client, reply, "image=AAAA", "T1"), OcrReplyReceived);
  EXPECT_EQ(FormOcrGetRequestResult(client, reply, "T1", "12345"), OcrReplyReceived);
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].target, "/rest/2.0/ocr/v1/general?access_token=T1");
  EXPECT_EQ(log[0].body, "image=AAAA");
  EXPECT_EQ(log[0].headers["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(log[1].target, "/rest/2.0/solution/v1/form_ocr/request?access_token=T1");
  EXPECT_EQ(log[2].target, "/rest/2.0/solution/v1/form_ocr/get_request_result?access_token=T1");
  EXPECT_EQ(log[2].body, "request_id=12345&result_type=json");
}

// Values the service hands back cannot add form fields or query members.
TEST_F(CloudOcrApi, ServiceValuesAreEncodedWhereTheyAreSentBack) {
  server.PushJson("{}");
  std::string reply;
  // Sent unencoded, this id would put a result_type=xml field in front of the client's own
  // result_type=json.
  FormOcrGetRequestResult(client, reply, "a&b=c", "1&result_type=xml");
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target,
            "/rest/2.0/solution/v1/form_ocr/get_request_result?access_token=a%26b%3Dc");
  EXPECT_EQ(log[0].body, "request_id=1%26result_type%3Dxml&result_type=json");
}

// An error status empties the reply yet still returns OcrReplyReceived, so a caller has to check
// for an empty reply too. A transport failure keeps the old reply and is told by its code, which
// differs between the two functions.
TEST_F(CloudOcrApi, ErrorStatusGivesAnEmptyReplyAndTransportFailuresTheirCodes) {
  server.Push({ScriptedReply::kReply, 500, "{\"error_code\":17}", {}});
  std::string reply = "old";
  EXPECT_EQ(OcrGeneral(client, reply, "image=", "T"), OcrReplyReceived);
  EXPECT_EQ(reply, "");
  server.Push(ScriptedReply::Close());
  server.Push(ScriptedReply::Close());
  reply = "old";
  EXPECT_EQ(OcrGeneral(client, reply, "image=", "T"), OcrStreamFailed);
  EXPECT_EQ(FormOcrGetRequestResult(client, reply, "T", "1"), OcrStringsFailed);
  EXPECT_EQ(reply, "old");
}

// Only an https host makes endpoints; anything else fails every request
// before it is sent.
TEST_F(CloudOcrApi, HostSettingMustBeHttps) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.Port());
  for (const std::string& host : {std::string(), plain, server.Url("/path")}) {
    SCOPED_TRACE(host);
    InitOcrEndpoints(host);
    std::string token = "x", reply = "old";
    EXPECT_EQ(GetAccessToken(client, token, "K", "S"), OcrStringsFailed);
    EXPECT_EQ(OcrGeneral(client, reply, "image=", "T"), OcrStreamFailed);
    EXPECT_EQ(token, "x");
  }
  // The codes above are the same as for a dropped connection, so only the empty log shows that
  // nothing was sent.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
