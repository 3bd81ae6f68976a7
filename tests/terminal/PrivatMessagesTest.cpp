// Message rules of the card-terminal client: request layout, reply gathering and reading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "terminal/UPrivat.h"

using nlohmann::json;
using namespace std::string_literals;

namespace {

// Joins the lines with CR LF between them and none after the last, the layout expected of built
// messages; an empty list gives "".
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) {
    if (!out.empty()) out += "\r\n";
    out += l;
  }
  return out;
}

TEST(PrivatMessages, JsonStringsEscapeQuotesSolidusBackslashAndControls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a/b", R"("a\/b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1f"s, R"("\u0001\u001F")"},
      {"x\0y"s, R"("x\u0000y")"},
      {"Київ", "\"Київ\""},  // passed on; the ASCII rule applies when sending
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

TEST(PrivatMessages, PaddingAddsCharactersOnlyUpToTheLength) {
  // Fill is added on one side only, until the length is reached. In the loop below, inputs already
  // at or past the length come back unchanged, including length 0.
  EXPECT_EQ(PadLeftChar('\0', "ab", 3), "\0ab"s);
  EXPECT_EQ(PadRightChar('\0', "ab", 3), "ab\0"s);
  EXPECT_EQ(PadLeftChar('*', "ab", 5), "***ab");
  for (size_t len : {0, 1, 2}) {
    EXPECT_EQ(PadLeftChar('\0', "ab", len), "ab");
    EXPECT_EQ(PadRightChar('\0', "ab", len), "ab");
  }
}

TEST(PrivatMessages, TimeoutCountsWholeSecondsAboveTheLimit) {
  struct Case {
    int64_t limit, elapsed_ms;
    bool expired;
  } cases[] = {
      {4, 0, false},          {4, 4999, false},      {4, 5000, true},    {4, 6000, true},
      {0, 999, false},        {0, 1000, true},       {10, 10999, false}, {10, 12000, true},
      {3000, 3000999, false}, {3000, 3001000, true}, {4, -5000, false},
  };
  // The cases fix the rule: expiry comes once elapsed time reaches (limit + 1) * 1000 ms. Limit 4
  // expires at 5000 ms but not at 4999, and a negative elapsed time, with the later reading before
  // the start, never expires. The second argument is the later clock reading and the third is the
  // start.
  for (const Case& c : cases) {
    // Start at an arbitrary clock reading: only the difference counts.
    EXPECT_EQ(TimeoutExpired(c.limit, 777000 + c.elapsed_ms, 777000), c.expired)
        << c.limit << " " << c.elapsed_ms;
  }
}

TEST(PrivatMessages, ServiceMessagesAreBuiltByNameInAnyLetterCase) {
  // The expected poll text has two-space indents, CR LF line breaks, step 0 and msgType in its
  // canonical letter case, whatever case the caller used.
  const std::string poll =
      Lines({"{", R"(  "method":"ServiceMessage",)", R"(  "step":0,)", R"(  "params":{)",
             R"(    "msgType":"getLastStatMsgCode")", "  }", "}"});
  EXPECT_EQ(TPrivat::BuildServiceMessage("GETLASTSTATMSGCODE"), poll);
  EXPECT_EQ(TPrivat::BuildServiceMessage("getLastStatMsgCode"), poll);

  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"Interrupt", Lines({"{", R"(  "method":"ServiceMessage",)", R"(  "step":0,)",
                           R"(  "params":{)", R"(    "msgType":"interrupt")", "  }", "}"})},
      {"getlastresult", Lines({"{", R"(  "method":"ServiceMessage",)", R"(  "step":0,)",
                               R"(  "params":{)", R"(    "msgType":"getLastResult")", "  }", "}"})},
      {"GetLastStatMsgDescription",
       Lines({"{", R"(  "method":"ServiceMessage",)", R"(  "step":0,)", R"(  "params":{)",
              R"(    "msgType":"getLastStatMsgDescription")", "  }", "}"})},
      {"getterminalinfo", Lines({"{", R"(  "method":"GetTerminalInfo",)", R"(  "step":0)", "}"})},
      {"READCARDDISCOUNT", Lines({"{", R"(  "method":"ReadCardDiscount",)", R"(  "step":0)", "}"})},
      {"readcardbank", Lines({"{", R"(  "method":"ReadCardBank",)", R"(  "step":0)", "}"})},
      {"GetMerchantList", Lines({"{", R"(  "method":"getMerchantList",)", R"(  "step":0)", "}"})},
      {"getMaskList", Lines({"{", R"(  "method":"getMaskList",)", R"(  "step":0)", "}"})},
      {"identify", ""},
      {"Purchase", ""},
      {"", ""},
      {"getLastStatMsgCode ", ""},
  };
  // Service types go inside params under method ServiceMessage, and the other requests are bare
  // methods with only a step. Names not in the table give "": identify, Purchase, the empty name
  // and a name with a trailing space all do, so matching ignores case only.
  for (const Case& c : cases) EXPECT_EQ(TPrivat::BuildServiceMessage(c.name), c.text) << c.name;
}

TEST(PrivatMessages, StatusTextsOfTheTerminalCodes) {
  struct Case {
    int code;
    std::string text;
  } cases[] = {
      {0, "Статус невідомий"},
      {1, "Картку прочитано"},
      {2, "Картка з чіпом"},
      {3, "Авторизація...."},
      {4, "Очікування дії касира"},
      {5, "Друк чеку"},
      {6, "Необхідно ввести PIN код"},
      {7, "Картка вийнята"},
      {8, "EMV multi aid\u2019s"},
      {9, "Очікую картку"},
      {10, "Процессінг... Зачекайте будь ласка"},
      {11, "correct transaction"},
      {12, "Pin input wait key"},
      {13, "Pin input backspace pressed"},
      {14, "Pin input key pressed"},
      {15, ""},
      {-1, ""},
      {1000000, ""},
  };
  // Codes 0–14 have fixed texts, and any other code, negative or huge, gives "". The string
  // overload must agree with the int overload, and text that is not a plain decimal number, such
  // as "abc" or "0x9", gives "".
  for (const Case& c : cases) {
    EXPECT_EQ(TPrivat::StatusText(c.code), c.text) << c.code;
    EXPECT_EQ(TPrivat::StatusText(std::to_string(c.code)), c.text) << c.code;
  }
  EXPECT_EQ(TPrivat::StatusText(std::string("abc")), "");
  EXPECT_EQ(TPrivat::StatusText(std::string("0x9")), "");
}

TEST(PrivatMessages, ErrorIsTheFlagOrANonBlankDescription) {
  // A description made only of blanks is not an error, but any other description is, even when the
  // flag is false.
  EXPECT_FALSE(TPrivat::IsError(false, ""));
  EXPECT_FALSE(TPrivat::IsError(false, " \t\r\n"));
  EXPECT_TRUE(TPrivat::IsError(true, ""));
  EXPECT_TRUE(TPrivat::IsError(false, "Відмова"));
}

TEST(PrivatMessages, ParseReadsTheFirstValueOnly) {
  struct Case {
    std::string raw;
    bool complete;
    std::string value;  // compact form of the value read
    size_t end = 0;     // offset just past it
  } cases[] = {
      {R"({"a":1})", true, R"({"a":1})", 7},
      {"{\"a\":1}\0\r\n"s, true, R"({"a":1})", 7},
      {"\0 \r\n{\"a\":1}"s, true, R"({"a":1})", 11},
      {R"({"a":1}{"b":)", true, R"({"a":1})", 7},
      {R"({"a":1} trailing text)", true, R"({"a":1})", 7},
      {R"({"a":"}{"})", true, R"({"a":"}{"})", 10},
      {R"({"a":"\"}"})", true, R"({"a":"\"}"})", 11},
      {R"([1,[2]] x)", true, "[1,[2]]", 7},
      {R"("text" more)", true, R"("text")", 6},
      {"12 ", true, "12", 2},
      {"true,", true, "true", 4},
      {"null", true, "null", 4},
      {"{", false, ""},
      {R"({"a":)", false, ""},
      {R"({"a":"})", false, ""},
      {"", false, ""},
      {"\0\r\n"s, false, ""},
      {R"({"a" 1})", false, ""},
      {R"({]})", false, ""},
      {"}", false, ""},
      {"tru", false, ""},
      // A control character inside a string is not JSON.
      {"{\"a\":\"x\ny\"}"s, false, ""},
  };
  // The cases fix the rules. A value is complete once its last character is read, and what follows
  // is ignored, even a second unfinished value. Braces and escaped quotes inside strings do not
  // count. end includes leading NULs and blanks: for "\0 \r\n" plus a 7-byte object, 4 + 7 = 11.
  for (const Case& c : cases) {
    json v;
    size_t end = 0;
    EXPECT_EQ(ParseAnswer(c.raw, v, &end), c.complete) << c.raw;
    if (c.complete) {
      EXPECT_EQ(v.dump(), c.value) << c.raw;
      EXPECT_EQ(end, c.end) << c.raw;
    }
  }
}

TEST(PrivatMessages, ParseDecodesUtf8AndReplacesInvalidBytes) {
  json v;
  ASSERT_TRUE(ParseAnswer(R"({"issuerName":"ПриватБанк"})", v));
  EXPECT_EQ(v["issuerName"], "ПриватБанк");

  // A stray byte and a cut sequence each become U+FFFD instead of failing the whole reply.
  ASSERT_TRUE(
      ParseAnswer("{\"n\":\"A\xFF"
                  "B\xD0\"}"s,
                  v));
  EXPECT_EQ(v["n"], "A\uFFFDB\uFFFD");

  // An escaped letter is decoded too.
  ASSERT_TRUE(ParseAnswer(R"({"n":"\u041f"})", v));
  EXPECT_EQ(v["n"], "П");
}

// 100000 nested arrays must be rejected as malformed instead of recursing until the stack runs
// out, while 50 levels still parse; the exact limit lies somewhere between and is not pinned here.
TEST(PrivatMessages, DeepNestingIsMalformedNotACrash) {
  json v;
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_FALSE(ParseAnswer(deep, v));
  std::string fair = std::string(50, '[') + std::string(50, ']');
  EXPECT_TRUE(ParseAnswer(fair, v));
}

// The reply text as the client gathers it from network pieces.
TEST(PrivatMessages, ReplyGatheredFromPieces) {
  const std::string reply = R"({"method":"Purchase","error":false})";
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<bool> complete_after;  // after each piece
    std::string text;                  // the reply text at the end
  } cases[] = {
      {"object, rest, lone NUL", {"{", reply.substr(1), "\0"s}, {false, true, true}, reply + "\0"s},
      {"NUL and blanks before the object",
       {"\0  \r\n"s, "\0 {\"a\":"s, "1}"},
       {false, false, true},
       "\0 {\"a\":1}"s},
      {"reply followed by CR LF, NUL and text",
       {reply + "\r\n\0{\"next\""s},
       {true},
       reply + "\r\n\0{\"next\""s},
      {"a blank cut out of a text inside the reply stays",
       {"{\"d\":\"EMV multi", " ", "aid\"}"},
       {false, false, true},
       "{\"d\":\"EMV multi aid\"}"},
      {"a letter split between two reads",
       {"{\"issuerName\":\"\xD0", "\x9F\"}"},
       {false, true},
       "{\"issuerName\":\"П\"}"},
      {"malformed text stays incomplete", {"{\"a\" 1}", "}"}, {false, false}, "{\"a\" 1}}"},
  };
  // Each case starts from a cleared client, checks completion after every piece and checks the
  // gathered text at the end. A piece holding only NUL and blanks before any content is dropped.
  // NUL and blanks inside a piece with content, or after the reply, are kept.
  for (const Case& c : cases) {
    TPrivat p;
    p.ClearAnswer();
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      p.AddAnswer(c.pieces[i]);
      EXPECT_EQ(p.AnswerComplete(), c.complete_after[i]) << c.what << " piece " << i;
    }
    EXPECT_EQ(p.GetAnswer(), c.text) << c.what;
  }
}

// Until content appears, pieces made only of NUL and blanks are dropped. The first piece with
// content is stored whole, leading blanks included, in _PosAnswer1, and every later piece is
// appended to _PosAnswer2.
TEST(PrivatMessages, FirstNonBlankPieceIsKeptApartFromTheRest) {
  TPrivat p;
  p.AddAnswer(" \0"s);
  p.AddAnswer("\r\n"s);
  EXPECT_EQ(p._PosAnswer1, "");
  EXPECT_EQ(p._PosAnswer2, "");
  p.AddAnswer("\r\n{\"a\":");
  p.AddAnswer("1}");
  p.AddAnswer("\0"s);
  EXPECT_EQ(p._PosAnswer1, "\r\n{\"a\":");
  EXPECT_EQ(p._PosAnswer2, "1}\0"s);
  // ClearAnswer must empty both halves and the completion flag, and WhileWork must read true again
  // even after being set false.
  p.WhileWork(false);
  p.ClearAnswer();
  EXPECT_EQ(p.GetAnswer(), "");
  EXPECT_FALSE(p.AnswerComplete());
  EXPECT_TRUE(p.WhileWork());
}

// Sends 4 MiB of filler inside an unfinished string. The stored text must stop at exactly 1 MiB,
// so the closing quote and brace are lost and the reply never completes.
TEST(PrivatMessages, ReplyTextDoesNotGrowWithoutBound) {
  TPrivat p;
  const std::string chunk(64 * 1024, 'x');
  p.AddAnswer("{\"a\":\"");
  for (int i = 0; i < 64; ++i) p.AddAnswer(chunk);
  p.AddAnswer("\"}");
  // 1 << 20 = 1048576 bytes across both halves; the rest of _PosAnswer2 must be filler only.
  EXPECT_EQ(p._PosAnswer1.size() + p._PosAnswer2.size(), size_t{1} << 20);
  EXPECT_EQ(p._PosAnswer2.find_first_not_of('x'), std::string::npos);
  EXPECT_FALSE(p.AnswerComplete());
}

}  // namespace
