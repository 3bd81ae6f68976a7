// Seeded random inputs for the reply reader and the purchase loop: no crash, no hang, and the
// reader's answer never depends on how the network cut the bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "TerminalEmulator.h"
#include "common/Ucommon.h"
#include "terminal/UPrivat.h"

using nlohmann::json;
using namespace std::string_literals;

namespace {

// Building blocks for the random inputs: JSON punctuation, escapes, literals, numbers, protocol
// keys and raw non-ASCII bytes. The "\0"s entry keeps its NUL byte, which a plain literal
// converted to std::string would lose at the terminator.
const std::vector<std::string> kAtoms = {"{",
                                         "}",
                                         "[",
                                         "]",
                                         "\"",
                                         ":",
                                         ",",
                                         "\\",
                                         "\\u",
                                         "\\\"",
                                         "\\u041f",
                                         "\0"s,
                                         "\r\n",
                                         " ",
                                         "\t",
                                         "true",
                                         "false",
                                         "null",
                                         "-",
                                         "1",
                                         "2.5e3",
                                         "1e999",
                                         "\"method\"",
                                         "\"Purchase\"",
                                         "\"params\"",
                                         "\"msgType\":\"getLastStatMsgCode\"",
                                         "Ж",
                                         "\xD0",
                                         "\x9F",
                                         "\xFF",
                                         "\xC0\x80",
                                         "\xED\xA0\x80",
                                         "\xF4\x90\x80\x80"};

// Appends `atoms` pieces. At each step rng() % 4 == 0 (one chance in four) adds a single arbitrary
// byte 0–255, and otherwise one kAtoms entry is added, so near-JSON text is mixed with noise. With
// atoms 0 the result is empty.
std::string RandomBytes(std::mt19937& rng, int atoms) {
  std::string raw;
  for (int k = 0; k < atoms; ++k) {
    if (rng() % 4 == 0)
      raw += static_cast<char>(rng() % 256);
    else
      raw += kAtoms[rng() % kAtoms.size()];
  }
  return raw;
}

// Cuts raw into consecutive pieces of 1 to 12 bytes; joined in order they give raw back. substr
// clamps the last piece, so for 20 bytes with draws 12 and 9 the pieces are 12 and 8 bytes long.
// An empty raw yields no pieces.
std::vector<std::string> RandomCuts(std::mt19937& rng, const std::string& raw) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < raw.size()) {
    size_t n = 1 + rng() % 12;
    pieces.push_back(raw.substr(at, n));
    at += n;
  }
  return pieces;
}

TEST(PrivatReplyFuzz, ReaderTakesAnyBytesAndIgnoresHowTheyWereCut) {
  // A fixed seed draws the same 20000 inputs on every run, so a failing index printed by << i can
  // be replayed.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 20000; ++i) {
    // rng() % 40 gives 0 to 39 atoms, so an input may be empty.
    const std::string raw = RandomBytes(rng, static_cast<int>(rng() % 40));
    json v;
    size_t end = 0;
    // When the input parses, the reported end must lie inside the input, and the value must
    // serialise without throwing even though its strings came from arbitrary bytes.
    if (ParseAnswer(raw, v, &end)) {
      EXPECT_LE(end, raw.size());
      EXPECT_NO_THROW((void)v.dump());
    }

    // Gathered in pieces, the reply reads as the bytes read whole.
    TPrivat p;
    // The same bytes reach a fresh client in random pieces. Parsing the two gathered halves must
    // agree with the whole-input parse on success and on the value, and AnswerComplete must report
    // the same.
    for (const std::string& piece : RandomCuts(rng, raw)) p.AddAnswer(piece);
    json w;
    // This parse overwrites v, and its result is the expected completion state for the gathered
    // text.
    const bool whole = ParseAnswer(raw, v);
    ASSERT_EQ(ParseAnswer(p._PosAnswer1 + p._PosAnswer2, w), whole) << i;
    ASSERT_EQ(p.AnswerComplete(), whole) << i;
    if (whole) {
      EXPECT_EQ(w, v) << i;
    }
  }
}

// Returns one of seven fixed texts that exercise escaping when they are built into replies: the
// empty string, quote, backslash and solidus, a tab, brace text that is not JSON, and non-ASCII
// letters.
json RandomText(std::mt19937& rng) {
  static const char* const kTexts[] = {
      "", "Visa", "ПриватБанк", "a\"b\\c/d", "tab\there", "{not json}", "EMV multi aid\u2019s"};
  return kTexts[rng() % std::size(kTexts)];
}

TEST(PrivatReplyFuzz, ReplyCompletesExactlyWhenItsLastByteArrives) {
  std::mt19937 rng(77);
  for (int i = 0; i < 3000; ++i) {
    json reply = {{"method", RandomText(rng)},
                  {"error", rng() % 2 == 0},
                  {"errorDescription", RandomText(rng)},
                  {"params", {{"issuerName", RandomText(rng)}, {"n", static_cast<int>(rng())}}}};
    const std::string body = reply.dump();
    // Frames the body the way the emulator does: 0 to 2 leading NULs and blanks, the body, the NUL
    // CR LF terminator, then 0 to 5 random atoms of trailing noise.
    const std::string raw = std::string(rng() % 3, '\0') + " \r\n" + body + "\0\r\n"s +
                            RandomBytes(rng, static_cast<int>(rng() % 6));
    // The prefix holds only NUL, space, CR and LF, so the first match is the body itself, and
    // body_end is the offset just past its last byte.
    const size_t body_end = raw.find(body) + body.size();

    TPrivat p;
    size_t received = 0;
    for (const std::string& piece : RandomCuts(rng, raw)) {
      p.AddAnswer(piece);
      received += piece.size();
      // Completion must switch on exactly with the piece that carries the body's last byte: not
      // earlier, while the JSON is partial, and not later, while waiting for the terminator or the
      // noise.
      ASSERT_EQ(p.AnswerComplete(), received >= body_end) << i << " " << received;
    }
    json v;
    ASSERT_TRUE(ParseAnswer(p._PosAnswer1 + p._PosAnswer2, v));
    EXPECT_EQ(v, reply);
  }
}

// One random scripted answer: a status code, a busy or other service message, a reply with a
// random method, raw unframed bytes, a purchase error, a purchase reply split into two pieces, a
// purchase reply cut short, an empty turn (silence), or a status and a purchase reply in one
// piece.
emu::Turn RandomTurn(std::mt19937& rng) {
  switch (rng() % 12) {
    case 0:
      // rng() % 20 - 2 spans -2 to 17, so codes outside the known 0–14 range also occur.
      return emu::Say(emu::StatusCode(static_cast<int>(rng() % 20) - 2));
    case 1:
      return emu::Say(emu::Service({{"msgType", "deviceBusy"}}));
    case 2:
      return emu::Say(emu::Service({{"msgType", "getLastResult"}, {"LastResult", rng() % 3}}));
    case 3:
      return emu::Say(emu::Service(
          {{"msgType", "getLastStatMsgDescription"}, {"LastStatMsgDescription", RandomText(rng)}}));
    case 4:
      return emu::Say(json{{"method", RandomText(rng)}});
    case 5:
      return {{RandomBytes(rng, static_cast<int>(rng() % 20))}};
    case 6:
      return emu::Say(emu::PurchaseError(rng() % 2 == 0, RandomText(rng).get<std::string>()));
    case 7: {
      std::string r = emu::Framed(emu::PurchaseOk(RandomText(rng).get<std::string>()));
      // cut lies in [0, r.size()), so the first piece may be empty but the second always holds at
      // least the final byte.
      size_t cut = rng() % r.size();
      return {{r.substr(0, cut)}, {r.substr(cut), 5}};
    }
    case 8: {
      std::string r = emu::Framed(emu::PurchaseOk());
      // The prefix is always shorter than the frame, so its terminator never arrives.
      return {{r.substr(0, rng() % r.size())}};  // never finished
    }
    case 9:
      return emu::Say(emu::Service({{"msgType", RandomText(rng)}}));
    case 10:
      return {};
    default:
      return {{emu::Framed(emu::StatusCode(3)) + emu::Framed(emu::PurchaseOk())}};
  }
}

TEST(PrivatReplyFuzz, PurchaseAgainstRandomTerminalsAlwaysEnds) {
  // mkdtemp fills in the XXXXXX in place and returns tmpl. SetExeFileNameForTesting points at a
  // name inside that fresh directory, and the directory is removed with its contents at the end.
  char tmpl[] = "/tmp/privat-fuzz-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  SetExeFileNameForTesting(dir + "/servanto");
  std::mt19937 rng(4242);
  for (int i = 0; i < 40; ++i) {
    emu::TerminalEmulator terminal;
    // WaitData on this clock moves virtual time forward while the emulator is quiescent, so
    // scripted silences take no real time.
    auto clock = std::make_shared<emu::VirtualClock>(terminal);
    terminal.Script("Purchase", RandomTurn(rng));
    // Six scripted answers for status polls. HandleFrame gives any later poll no reply, because no
    // default exists for that key.
    for (int k = 0; k < 6; ++k) terminal.Script("getLastStatMsgCode", RandomTurn(rng));
    TPrivat p;
    p.SetClock(clock);
    p.tcpip1("127.0.0.1");
    p.ipport1(terminal.Port());
    int passes = 0;
    // A waiter who gives up after a while.
    p.OnIdle([&] {
      // After twelve idle callbacks the client is told to stop; the test requires only that the
      // purchase returns.
      if (++passes >= 12) p.WhileWork(false);
    });
    std::string value;
    const bool ok = p._PosPurchas(1, 1, 0, 10, value);
    if (ok) {
      // A successful purchase must report a value that starts with "RRN ".
      EXPECT_EQ(value.rfind("RRN ", 0), 0u) << i;
    }
    // Twelve passes and the read after the stop (four waits), and a few replies held.
    EXPECT_LE(passes, 20) << i;
  }
  SetExeFileNameForTesting("");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
